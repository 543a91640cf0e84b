/*
 * Runs the chosen engines' checks at once and shows their progress on a stream. runChecks builds
 * one CheckRunInput and starts a jthread per engine. Each thread's EngineRunLink is both the run's
 * observer and its question-answerer, so checkRun's reports reach that engine's ReportBuilder and
 * the shared ProgressSink together. Each thread writes its finished EngineReport into its own slot
 * of the report. StreamProgress takes calls from every thread under one mutex. On a terminal it
 * rewrites a block of lines in place with ANSI escapes; otherwise it prints plain lines built by
 * questionLine and finishedState.
 */
#include "app/cli_run.h"

#include "engines/kept_pages.h"

#include "engines/engine_profile.h"
#include "checks/report_format.h"
#include "config/set_aside_settings.h"

#include <algorithm>
#include <thread>

namespace {

// One engine's run as the command line sees it: the run's reports go to its part of the report and
// to the progress stream; its questions are answered as --on-block says. Used by its run's thread
// only.
class EngineRunLink : public RunObserver, public RunQuestions {
public:
    // The key is copied but the sink is held by reference, so the sink must outlive the link; in
    // runChecks it is the caller's sink, which outlives the joined threads.
    EngineRunLink(const EngineProfile& profile, BlockAnswer answer, ProgressSink& progress)
        : key_(profile.key), builder_(profile), answer_(answer), progress_(progress) {}

    // The engine's report; the segment a run stopped at keeps the address it was asked about.
    EngineReport report() const {
        // The last segment is filled only if it is the row of the latest question and has no
        // address of its own. For example, a block asked about at row 3 with the run stopping
        // there leaves segment 3 showing the address the question gave.
        EngineReport report = builder_.report();
        if (!report.segments.empty() && report.segments.back().row == askedRow_ &&
            report.segments.back().queryAddress.empty()) {
            report.segments.back().queryAddress = askedAddress_;
        }
        return report;
    }

    void runStarted(int articleChars, int segmentTotal) override {
        builder_.runStarted(articleChars, segmentTotal);
        progress_.started(key_, segmentTotal);
    }
    void segmentStarted(int row, const GbkText& text) override {
        builder_.segmentStarted(row, text);
        progress_.segment(key_, row);
    }
    void segmentFinished(const SegmentResult& result) override { builder_.segmentFinished(result); }
    void runFinished(const RunSummary& summary) override { builder_.runFinished(summary); }

    void showMessage(const GbkText& text, const GbkText&) override { progress_.message(key_, text); }
    // The answer never depends on the question: Continue answers every question OK and Stop
    // answers every one Cancel. The row and address are kept for report() before progress hears of
    // the answer.
    bool ask(const RunQuestion& question) override {
        askedRow_ = question.row;
        askedAddress_ = question.queryAddress;
        const bool goOn = answer_ == BlockAnswer::Continue;
        progress_.question(key_, question, goOn);
        return goOn;
    }
    void openAddress(const GbkText& address) override {
        builder_.addressOpened(address);
        progress_.opened(key_, address);
    }

private:
    std::string key_;
    ReportBuilder builder_;
    BlockAnswer answer_;
    ProgressSink& progress_;
    // Row of the latest question; 0 until one is asked.
    int askedRow_ = 0;
    GbkText askedAddress_;
};

} // namespace

// Starts from the settings file; each option given replaces just its own rule.
SetAsideRules setAsideRules(const CliOptions& options, const std::string& settingsPath) {
    SetAsideRules rules = readSetAsideRules(settingsPath);
    rules.quotations = options.setAsideQuotations.value_or(rules.quotations);
    rules.references = options.setAsideReferences.value_or(rules.references);
    rules.phrases = options.setAsidePhrases.value_or(rules.phrases);
    // A --phrases file that cannot be read gives empty bytes instead of failing, and that replaces
    // the settings' list all the same.
    if (!options.phrasesFile.empty()) {
        rules.phraseList = phraseListFromBytes(readFileBytes(options.phrasesFile, nullptr).value_or(""));
    }
    // This comes after the --phrases step, so with phrases off even a list from the command line
    // is dropped.
    if (!rules.phrases) {
        rules.phraseList.clear();
    }
    return rules;
}

// Keys the table does not hold are skipped without an error. Profiles follow the order of
// options.engines.
std::vector<EngineProfile> chosenProfiles(const CliOptions& options) {
    std::vector<EngineProfile> profiles;
    for (const std::string& key : options.engines) {
        if (const EngineProfile* profile = findProfile(key, options.table)) {
            profiles.push_back(*profile);
            if (auto host = options.engineHosts.find(key); host != options.engineHosts.end()) {
                // An engineHosts entry switches to plain HTTP and replaces searchHost with the
                // given host[:port].
                profiles.back().scheme = "http";
                profiles.back().searchHost = host->second;
            }
        }
    }
    return profiles;
}

CheckReport runChecks(const CliOptions& options, const GbkText& article, const std::string& settingsPath,
                      ProgressSink& progress, std::stop_token stop, const RouteMaker& routes,
                      const std::vector<TextSpan>& blockQuotations, EarlierReadings* earlier) {
    const std::vector<EngineProfile> profiles = chosenProfiles(options);

    CheckRunInput input;
    input.article = article;
    // Set-aside passages are found once on the article and shared by every engine through the
    // copies below.
    input.setAside = findSetAside(article, setAsideRules(options, settingsPath), blockQuotations);
    input.settingsPath = settingsPath;
    input.segmentLength = options.segmentLength;
    input.keptPagesFolder = defaultKeptPagesFolder();
    input.earlier = earlier;

    CheckReport report;
    // Sized before any thread starts, so each thread writes only its own slot and the vector is
    // never resized while threads run; no lock is needed.
    report.engines.resize(profiles.size());
    report.setAside = setAsideEntries(article, input.setAside);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            // Everything but i is captured by reference. That holds only because the jthreads are
            // destroyed, and so joined, before this block ends. The stop each jthread's destructor
            // requests on its own token is never read here; runs end early only through `stop`.
            threads.emplace_back([&, i] {
                const EngineProfile& profile = profiles[i];
                EngineRunLink link(profile, options.onBlock, progress);
                const std::unique_ptr<PageRoute> route = routes(profile);
                // Each thread takes its own copy so that per-engine pace and back-off don't clash.
                CheckRunInput engineInput = input;
                engineInput.pace = options.paceMs ? std::chrono::milliseconds(*options.paceMs)
                                                  : engineNetworkSettings(profile, settingsPath).pace;
                // --back-off "0" arrives as {0, 0} and replaces the settings like any other pair.
                const BackOffSettings backOff =
                    options.backOffMs ? BackOffSettings{std::chrono::milliseconds(options.backOffMs->first),
                                                        std::chrono::milliseconds(options.backOffMs->second)}
                                      : readBackOffSettings(settingsPath);
                engineInput.minimumBackOff = backOff.minimum;
                engineInput.maximumBackOff = backOff.maximum;
                // The link is passed twice, as observer and as question-answerer.
                checkRun(profile, engineInput, *route, link, link, stop);
                report.engines[i] = link.report();
                progress.finished(report.engines[i]);
            });
        }
    } // joined here
    // The article length is the largest any engine reported. With no engines chosen it keeps
    // CheckReport's default.
    for (const EngineReport& engine : report.engines) {
        report.articleChars = std::max(report.articleChars, engine.articleChars);
    }
    return report;
}

// Builds a line such as "key: segment 3: <failure words> (<failure key>); going on".
std::string questionLine(const std::string& engine, const RunQuestion& question, bool goOn) {
    std::string line = engine + ": segment " + std::to_string(question.row) + ": " +
                       std::string(failureWords(question.failure)) + " (" + std::string(failureKey(question.failure)) +
                       ")";
    if (question.kind == RunQuestion::Kind::Blocked) {
        // The block message's first line says it all; the rest speaks of buttons.
        std::string first = toUtf8(question.text);
        // With no '\r' in the text, find gives npos and the whole message is kept.
        line += ", " + first.substr(0, first.find('\r'));
    }
    if (!question.keptPage.empty()) {
        line += ", page kept in " + question.keptPage;
    }
    return line + (goOn ? "; going on" : "; stopping");
}

// Turns a run's end into the short state shown on its progress line.
std::string finishedState(const EngineReport& report) {
    const RunSummary& summary = report.summary;
    const std::string counts =
        std::to_string(summary.checkedCount) + " of " + std::to_string(summary.segmentTotal) + " segments checked";
    switch (summary.outcome) {
    case RunOutcome::Scored:
        // Counts are added only when some segments went unchecked. For example, 3 of 4 checked
        // gives "done, <value>, 3 of 4 segments checked".
        return "done, " + toUtf8(valueLabelText(summary)) +
               (summary.checkedCount < summary.segmentTotal ? ", " + counts : std::string()) +
               (summary.suspended ? ", suspended after refusals" : "");
    case RunOutcome::Stopped:
        switch (summary.stopReason) {
        case StopReason::Network:
            return "stopped at a network failure (" + std::string(failureKey(summary.stopFailure)) + ")";
        case StopReason::User:
            return "stopped";
        case StopReason::Refused:
        // A Refused or None stop falls through to the block wording.
        case StopReason::None:
            break;
        }
        return "stopped at a block";
    case RunOutcome::Unchecked:
        return summary.suspended ? "no segment could be checked, suspended after refusals"
                                 : "no segment could be checked";
    case RunOutcome::EmptyArticle:
    case RunOutcome::NoText:
        return "no text to check";
    }
    // Reached only for an outcome value outside the cases above.
    return {};
}

// ---- Progress on a stream -------------------------------------------------------------------

StreamProgress::StreamProgress(std::FILE* stream, bool terminal, std::vector<std::string> engines)
    : stream_(stream), terminal_(terminal) {
    // Lines keep the order the engines were given, each starting as "waiting".
    for (std::string& engine : engines) {
        lines_.push_back(Line{std::move(engine)});
    }
}

// Linear search. For an unknown engine it returns null; callers then skip the update but still
// draw or print.
StreamProgress::Line* StreamProgress::lineOf(const std::string& engine) {
    for (Line& line : lines_) {
        if (line.engine == engine) {
            return &line;
        }
    }
    return nullptr;
}

// On a terminal with the block shown, this moves up one row per engine (e.g. "\x1b[3A" for three),
// returns to column 0 and clears to the screen's end. The text then prints where the block was,
// and the block is redrawn beneath it.
void StreamProgress::printAbove(const std::string& text) {
    if (terminal_ && drawn_) {
        std::fprintf(stream_, "\x1b[%zuA\r\x1b[J", lines_.size());
        drawn_ = false;
    }
    std::fprintf(stream_, "%s\n", text.c_str());
    if (terminal_) {
        draw(true);
    }
    std::fflush(stream_);
}

// Unforced redraws come at most once per 50 ms, so fast segment updates don't flood the stream; a
// skipped update shows at the next draw.
void StreamProgress::draw(bool force) {
    if (!terminal_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!force && drawn_ && now - lastDraw_ < std::chrono::milliseconds(50)) {
        return;
    }
    lastDraw_ = now;
    // On later draws the cursor first climbs back over the previous block so its lines are
    // overwritten, each cleared with "\x1b[2K".
    if (drawn_) {
        std::fprintf(stream_, "\x1b[%zuA", lines_.size());
    }
    for (const Line& line : lines_) {
        std::string text = line.engine + ": ";
        if (line.state == "querying") {
            text += "segment " + std::to_string(line.row) + " of " + std::to_string(line.total);
        } else {
            text += line.state;
        }
        std::fprintf(stream_, "\r\x1b[2K%s\n", text.c_str());
    }
    drawn_ = true;
    std::fflush(stream_);
}

// Off a terminal this prints e.g. "key: 5 segments", or "1 segment" for one.
void StreamProgress::started(const std::string& engine, int segmentTotal) {
    std::lock_guard lock(mutex_);
    if (Line* line = lineOf(engine)) {
        line->total = segmentTotal;
        line->state = "starting";
    }
    if (terminal_) {
        draw(true);
    } else {
        std::fprintf(stream_, "%s: %d segment%s\n", engine.c_str(), segmentTotal, segmentTotal == 1 ? "" : "s");
        std::fflush(stream_);
    }
}

// Off a terminal draw returns at once, so single segments print nothing there.
void StreamProgress::segment(const std::string& engine, int row) {
    std::lock_guard lock(mutex_);
    if (Line* line = lineOf(engine)) {
        line->row = row;
        line->state = "querying";
    }
    draw(false);
}

void StreamProgress::message(const std::string& engine, const GbkText& text) {
    std::lock_guard lock(mutex_);
    printAbove(engine + ": " + toUtf8(text));
}

void StreamProgress::question(const std::string& engine, const RunQuestion& question, bool goOn) {
    std::lock_guard lock(mutex_);
    printAbove(questionLine(engine, question, goOn));
}

void StreamProgress::opened(const std::string& engine, const GbkText& address) {
    std::lock_guard lock(mutex_);
    printAbove(engine + ": open this address in a browser to pass the engine's check: " + toUtf8(address));
}

// A forced redraw, so the final state shows even within the 50 ms throttle.
void StreamProgress::finished(const EngineReport& report) {
    std::lock_guard lock(mutex_);
    const std::string state = finishedState(report);
    if (Line* line = lineOf(report.key)) {
        line->state = state;
    }
    if (terminal_) {
        draw(true);
    } else {
        std::fprintf(stream_, "%s: %s\n", report.key.c_str(), state.c_str());
        std::fflush(stream_);
    }
}
