/*
 * Runs the batch and merge commands on top of the shared batch machinery. runBatch wires a
 * decoder, a per-article check and a progress observer into runBatchJob. The check runs the
 * engines with a route maker that swaps in a library route for segment-search engines, then may
 * add the article to the library. StreamBatchProgress must see batchListed before any per-article
 * call, since it keeps the names and paths that later lines and the library step look up by index.
 * The exit status combines the batch's end, library faults and the records' summary.
 */
#include "app/cli_batch.h"

#include "app/cli_library.h"
#include "checks/article_files.h"
#include "checks/batch_run.h"
#include "checks/library_route.h"
#include "checks/report_format.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr const char* Program = "originality-cli";

// Local time to the minute, for the HTML report; if localtime_r fails the buffer stays empty and
// "" is returned.
std::string nowText() {
    const std::time_t now = std::time(nullptr);
    char when[32] = "";
    std::tm local{};
    if (localtime_r(&now, &local)) {
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    }
    return when;
}

// One article's outcome on one line: the problem name with its text in parentheses, or each engine
// as its value with coverage in parentheses, or its status when it has no value, joined by ", ".
std::string valuesLine(const BatchRecord& record) {
    if (record.problem != ArticleProblem::None) {
        std::string line(articleProblemName(record.problem));
        return record.problemText.empty() ? line : line + " (" + record.problemText + ")";
    }
    std::string line;
    for (const BatchEngineRow& row : record.engines) {
        line += (line.empty() ? "" : ", ") + row.engine + " " +
                (row.value.empty() ? row.status : row.value + " (" + coverageText(row) + ")");
    }
    return line;
}

// The batch's course as lines on the progress stream.
class StreamBatchProgress : public BatchObserver {
public:
    StreamBatchProgress(std::FILE* stream, std::function<void()> afterArticle)
        : stream_(stream), afterArticle_(std::move(afterArticle)) {}

    // Resets and refills the per-index names and paths. `done` is read in step with `articles`,
    // and its filled entries count as done before. Example: 5 articles with 2 recorded prints "5
    // articles, 2 done before, 3 to check".
    void batchListed(const std::vector<BatchArticle>& articles,
                     const std::vector<std::optional<BatchRecord>>& done) override {
        total_ = articles.size();
        names_.clear();
        paths_.clear();
        std::size_t before = 0;
        for (std::size_t i = 0; i < articles.size(); ++i) {
            names_.push_back(articleDisplayName(articles[i].name));
            paths_.push_back(articles[i].path);
            before += done[i] ? 1 : 0;
        }
        say(std::to_string(total_) + " article" + (total_ == 1 ? "" : "s") + ", " + std::to_string(before) +
            " done before, " + std::to_string(total_ - before) + " to check");
    }
    void articleStarted(std::size_t index) override { say(position(index) + ": " + names_[index]); }
    void articleFinished(std::size_t index, const BatchRecord& record, std::chrono::seconds elapsed,
                         std::chrono::seconds left) override {
        // The hook runs before this article's progress line is printed.
        if (afterArticle_) {
            afterArticle_();
        }
        say(position(index) + ": " + valuesLine(record) + "; " + clockText(elapsed.count()) + " so far, about " +
            clockText(left.count()) + " left");
    }
    void batchFailed(const std::string& problem) override {
        std::fprintf(stream_, "%s: %s\n", Program, problem.c_str());
        std::fflush(stream_);
    }
    // at() throws for an index that batchListed did not list.
    const std::string& path(std::size_t index) const { return paths_.at(index); }
    std::string position(std::size_t index) const {
        return "article " + std::to_string(index + 1) + " of " + std::to_string(total_);
    }
    // Each line is flushed at once, so progress shows while the batch is still running.
    void say(const std::string& line) {
        std::fprintf(stream_, "%s\n", line.c_str());
        std::fflush(stream_);
    }

private:
    std::FILE* stream_;
    std::function<void()> afterArticle_;
    std::size_t total_ = 0;
    std::vector<std::string> names_;
    std::vector<std::string> paths_;
};

} // namespace

// Example: 3725 seconds is 1 h 2 min 5 s, giving "1:02:05"; 65 seconds gives "1:05", with minutes
// unpadded below an hour.
std::string clockText(long seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    return text;
}

int runBatch(const CliOptions& options, const BatchContext& context) {
    StreamBatchProgress progress(context.progress, context.afterArticle);
    const BatchJob job{options.batch, options.outDir, options.batchHtml};
    const ArticleDecoder decode = [&options](std::string_view bytes) {
        return articleFromBytes(bytes, options.encoding);
    };
    BatchLibraryAdder library(context.libraryLocation);
    int libraryStatus = ExitDone;
    // Runs once per article. `index` refers to the listing given to batchListed, which is how the
    // library route and the library add find the article's file.
    const ArticleCheck check = [&](std::size_t index, const GbkText& article) -> std::optional<CheckedArticle> {
        const std::string checkedAt = nowText();
        StreamProgress engines(context.progress, context.terminal, options.engines);
        CheckedArticle checked;
        // The library leaves out the article's own entry, the one added from its file, and no other.
        const RouteMaker routes = [&](const EngineProfile& profile) -> std::unique_ptr<PageRoute> {
            if (profile.fetchRoute == FetchRoute::SegmentSearch) {
                return std::make_unique<LibraryRoute>(context.libraryLocation, articleSourcePath(progress.path(index)));
            }
            return context.routes(profile);
        };
        checked.report = runChecks(options, article, context.settingsPath, engines, context.stop, routes);
        // A stop during the checks returns no result, so the batch leaves this article unrecorded.
        if (context.stop.stop_requested()) {
            return std::nullopt;
        }
        checked.html = {article, checkedAt, context.segmentLength};
        // The agency's routine: a submission checked is kept, so that the next one is checked
        // against it too. After the check, so that the article is not its own source.
        if (options.addToLibrary) {
            // A library fault only raises the exit status to ExitNetwork; the article's checked
            // result is still returned.
            const LibraryAddResult added = library.add(article, progress.path(index));
            progress.say(progress.position(index) + ": " + libraryAddLine(added));
            if (added.kind == LibraryAddResult::Kind::Fault) {
                libraryStatus = ExitNetwork;
            }
        }
        return checked;
    };
    const BatchOutcome outcome = runBatchJob(job, decode, check, progress, context.stop);
    // The library adder is finished once, after the whole batch; a failure there is reported and
    // also counts as ExitNetwork.
    if (const LibraryError tidied = library.finish(); !tidied.ok()) {
        progress.batchFailed("library: " + libraryFaultLine(tidied));
        libraryStatus = ExitNetwork;
    }
    switch (outcome.end) {
    case BatchEnd::Failed:
        return ExitUsage;
    case BatchEnd::Stopped:
        progress.say("stopped; the article under way will be checked again when the batch is run again");
        // A stopped batch still returns the largest of the interrupt, library and records'
        // statuses.
        return std::max({ExitInterrupted, libraryStatus, summaryExitStatus(outcome.records)});
    case BatchEnd::Done:
        break;
    }
    return std::max(libraryStatus, summaryExitStatus(outcome.records));
}

// Notes are printed before any problem, and the closing count line also goes to `messages`, not to
// standard output.
int runMerge(const CliOptions& options, std::FILE* messages) {
    std::vector<BatchRecord> merged;
    std::vector<std::string> notes;
    const std::string problem = mergeOutFolders(options.mergeDirs, options.outDir, merged, notes);
    for (const std::string& note : notes) {
        std::fprintf(messages, "%s: %s\n", Program, note.c_str());
    }
    if (!problem.empty()) {
        std::fprintf(messages, "%s: %s\n", Program, problem.c_str());
        return ExitUsage;
    }
    std::fprintf(messages, "%zu article%s from %zu folder%s in %s\n", merged.size(), merged.size() == 1 ? "" : "s",
                 options.mergeDirs.size(), options.mergeDirs.size() == 1 ? "" : "s", options.outDir.c_str());
    return 0;
}
