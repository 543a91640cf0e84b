/*
 * Backs the history command and the checking run's link to the history store. CliHistory opens the
 * store once per run, hands out earlier segment readings for reuse and records each finished
 * check, printing only its first store fault. parseHistoryCommand turns arguments into a
 * HistoryCommand with action, ids and format. runHistoryCommand opens the store and dispatches to
 * list, show, compare or remove, each writing results to `out` and faults to `messages`. Store
 * faults end with ExitNetwork, and an absent check or a bad command line ends with ExitUsage.
 */
#include "app/cli_history.h"

#include "app/cli_run.h"
#include "checks/report_format.h"
#include "checks/report_html.h"
#include "config/check_settings.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>

namespace {

constexpr const char* Program = "originality-cli";
using Json = nlohmann::ordered_json;

// As the HTML report shows when a check started: local time, to the minute.
std::string localMinute(std::int64_t seconds) {
    // Seconds since the epoch to local time; if localtime_r fails the text stays empty.
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&t, &local)) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    }
    return text;
}

// Compact one-line JSON with a trailing newline. The replace handler substitutes invalid UTF-8
// instead of letting dump throw.
std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Every store fault is printed with its words, key and detail, and maps to ExitNetwork.
int historyFailure(std::FILE* messages, const HistoryError& error) {
    std::fprintf(messages, "%s: history: %s (%s): %s\n", Program, std::string(historyFaultWords(error.kind)).c_str(),
                 std::string(historyFaultKey(error.kind)).c_str(), error.detail.c_str());
    return ExitNetwork;
}

// An engine's value as a list shows it: "66.67%*", or its status without a value.
std::string valueText(const HistoryValue& value) {
    return value.caption.empty() ? std::string(statusName(value.outcome)) : toUtf8(value.caption);
}

// score is null when there is no caption, so a missing value stays distinct from any caption text.
Json valueJson(const HistoryValue& value) {
    Json out;
    out["engine"] = value.engine;
    out["status"] = std::string(statusName(value.outcome));
    out["score"] = value.caption.empty() ? Json(nullptr) : Json(toUtf8(value.caption));
    out["checked"] = value.checked;
    out["total"] = value.total;
    return out;
}

HistoryValue valueOf(const EngineReport& engine) {
    const RunSummary& summary = engine.summary;
    return {engine.key, summary.outcome, valueLabelText(summary), summary.checkedCount, summary.segmentTotal};
}

// The file with its journal, in bytes.
std::int64_t bytesOnDisk(const std::string& path) {
    std::int64_t bytes = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code error;
        const auto size = std::filesystem::file_size(path + suffix, error);
        bytes += error ? 0 : static_cast<std::int64_t>(size);
    }
    return bytes;
}

// A JSON string of UTF-8 text (the history's titles and keys are UTF-8 made by the program).
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// {"checks": [{"id", "title", "checked_at", "segment_length", "values": [{"engine", "status", "score",
// "checked", "total"}]}], "count", "bytes"}, written directly: a history of ten thousand checks lists
// at once.
std::string listJson(const std::vector<CheckListing>& checks, std::int64_t bytes) {
    std::string out = "{\"checks\": [";
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const CheckListing& check = checks[i];
        out += (i == 0 ? "{\"id\": " : ", {\"id\": ") + std::to_string(check.id) + ", \"title\": " + quoted(check.title) +
               ", \"checked_at\": \"" + readingTime(check.checkedAt) +
               "\", \"segment_length\": " + std::to_string(check.segmentLength) + ", \"values\": [";
        for (std::size_t v = 0; v < check.values.size(); ++v) {
            const HistoryValue& value = check.values[v];
            out += (v == 0 ? "{\"engine\": " : ", {\"engine\": ") + quoted(value.engine) + ", \"status\": \"" +
                   std::string(statusName(value.outcome)) + "\", \"score\": " +
                   (value.caption.empty() ? std::string("null") : quoted(toUtf8(value.caption))) +
                   ", \"checked\": " + std::to_string(value.checked) + ", \"total\": " + std::to_string(value.total) +
                   "}";
        }
        out += "]}";
    }
    return out + "], \"count\": " + std::to_string(checks.size()) + ", \"bytes\": " + std::to_string(bytes) + "}\n";
}

// Lists every check in the store. The JSON form comes from listJson; the text form is one line per
// check with its engines' values, then a count line.
int listChecks(CheckHistory& history, const HistoryCommand& command, std::FILE* out, std::FILE* messages) {
    const HistoryResult<std::vector<CheckListing>> listed = history.list();
    if (!listed.error.ok()) {
        return historyFailure(messages, listed.error);
    }
    // Read after listing, from the store's file and its journal together.
    const std::int64_t bytes = bytesOnDisk(history.where());
    std::string text;
    if (command.format == OutputFormat::Json) {
        text = listJson(*listed.value, bytes);
    } else {
        for (const CheckListing& check : *listed.value) {
            text += std::to_string(check.id) + "  " + readingTime(check.checkedAt) + "  " + check.title;
            for (const HistoryValue& value : check.values) {
                text += "  " + value.engine + " " + valueText(value);
            }
            text += "\n";
        }
        // Example endings: "1 check, 4096 bytes" for one check, "3 checks, ..." otherwise.
        text += std::to_string(listed.value->size()) + (listed.value->size() == 1 ? " check, " : " checks, ") +
                std::to_string(bytes) + " bytes\n";
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return ExitDone;
}

// The check of that id, or a message and nullopt (`status` set) when it is not there or cannot be read.
std::optional<CheckRecord> pastCheck(CheckHistory& history, std::int64_t id, std::FILE* messages, int& status) {
    // A store fault gives ExitNetwork and an absent id gives ExitUsage. In both cases the message
    // is printed before nullopt is returned.
    HistoryResult<std::optional<CheckRecord>> found = history.check(id);
    if (!found.error.ok()) {
        status = historyFailure(messages, found.error);
        return std::nullopt;
    }
    if (!*found.value) {
        std::fprintf(messages, "%s: history: no check %lld\n", Program, static_cast<long long>(id));
        status = ExitUsage;
        return std::nullopt;
    }
    return std::move(*found.value);
}

int showCheck(CheckHistory& history, const HistoryCommand& command, std::FILE* out, std::FILE* messages) {
    int status = ExitDone;
    // The parser lets show through only with exactly one id, so front() has an element.
    const std::optional<CheckRecord> check = pastCheck(history, command.ids.front(), messages, status);
    if (!check) {
        return status;
    }
    std::string text;
    switch (command.format) {
    case OutputFormat::Json:
        text = formatJson(check->report);
        break;
    case OutputFormat::Csv:
        text = formatCsv(check->report);
        break;
    case OutputFormat::Html:
        // HTML also needs the article text and start time, so the record's own article, its time
        // in local minutes and its segment length are passed.
        text = formatHtml(check->report, {check->article, localMinute(check->checkedAt), check->segmentLength});
        break;
    case OutputFormat::Text:
        text = formatText(check->report);
        break;
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return ExitDone;
}

// An absent segment is null; hits is a number only in the Hits state and null otherwise.
Json readingJson(const SegmentResult* s) {
    if (!s) {
        return Json(nullptr);
    }
    Json out;
    out["row"] = s->row;
    out["state"] = std::string(segmentStateName(s->state));
    out["hits"] = s->state == SegmentState::Hits ? Json(s->hits) : Json(nullptr);
    return out;
}

// Text counterpart: "absent", or "row N" with the state name, plus the hit count in the Hits
// state.
std::string readingText(const SegmentResult* s) {
    if (!s) {
        return "absent";
    }
    std::string text = "row " + std::to_string(s->row) + " " + std::string(segmentStateName(s->state));
    return s->state == SegmentState::Hits ? text + " " + std::to_string(s->hits) : text;
}

// Equal only when both exist with the same state and, for Hits, the same hit count; a missing side
// never compares equal.
bool sameReading(const SegmentResult* a, const SegmentResult* b) {
    return a && b && a->state == b->state && (a->state != SegmentState::Hits || a->hits == b->hits);
}

// Two checks side by side: per engine of either, both values and the segments (matched by their
// text) whose state or hits differ, or that only one of them has.
int compareChecks(CheckHistory& history, const HistoryCommand& command, std::FILE* out, std::FILE* messages) {
    int status = ExitDone;
    const std::optional<CheckRecord> before = pastCheck(history, command.ids[0], messages, status);
    // The second id is looked up only when the first was found, so a missing first check gives one
    // message and its status.
    const std::optional<CheckRecord> after = before ? pastCheck(history, command.ids[1], messages, status) : std::nullopt;
    if (!before || !after) {
        return status;
    }
    // Engine keys in first-seen order: the earlier check's engines, then any only the later one
    // has.
    std::vector<std::string> engines;
    for (const CheckRecord* check : {&*before, &*after}) {
        for (const EngineReport& engine : check->report.engines) {
            if (std::find(engines.begin(), engines.end(), engine.key) == engines.end()) {
                engines.push_back(engine.key);
            }
        }
    }
    const auto engineOf = [](const CheckRecord& check, const std::string& key) -> const EngineReport* {
        for (const EngineReport& engine : check.report.engines) {
            if (engine.key == key) {
                return &engine;
            }
        }
        return nullptr;
    };
    Json document;
    document["checks"] = Json::array();
    std::string text;
    for (const CheckRecord* check : {&*before, &*after}) {
        document["checks"].push_back({{"id", check->id}, {"title", check->title}, {"checked_at", readingTime(check->checkedAt)}});
        text += "check " + std::to_string(check->id) + "  " + readingTime(check->checkedAt) + "  " + check->title + "\n";
    }
    document["engines"] = Json::array();
    for (const std::string& key : engines) {
        const EngineReport* sides[2] = {engineOf(*before, key), engineOf(*after, key)};
        Json engine;
        engine["engine"] = key;
        engine["values"] = Json::array();
        text += key + ":";
        for (const EngineReport* side : sides) {
            // A side whose check lacks this engine shows null in JSON and "-" in text.
            engine["values"].push_back(side ? valueJson(valueOf(*side)) : Json(nullptr));
            text += "  " + (side ? valueText(valueOf(*side)) : std::string("-"));
        }
        text += "\n";
        // The segments by text, in the later check's order, then those only the earlier one has.
        std::vector<std::pair<GbkText, std::pair<const SegmentResult*, const SegmentResult*>>> segments;
        std::map<GbkText, std::size_t> position;
        // Side 1 (the later check) goes first, so its segments fix the order, and emplace keeps
        // the first position of each text. Example: later A, B and earlier B, C give the order A,
        // B, C; A has only an after reading and C only a before one.
        for (int side = 1; side >= 0; --side) {
            if (!sides[side]) {
                continue;
            }
            for (const SegmentResult& s : sides[side]->segments) {
                auto [at, added] = position.emplace(s.text, segments.size());
                if (added) {
                    segments.push_back({s.text, {nullptr, nullptr}});
                }
                auto& pair = segments[at->second].second;
                (side == 0 ? pair.first : pair.second) = &s;
            }
        }
        engine["changed"] = Json::array();
        for (const auto& [segmentText, pair] : segments) {
            // Segments with the same reading on both sides are skipped; one found on a single side
            // always counts as changed.
            if (sameReading(pair.first, pair.second)) {
                continue;
            }
            engine["changed"].push_back(
                {{"text", toUtf8(segmentText)}, {"before", readingJson(pair.first)}, {"after", readingJson(pair.second)}});
            text += "  " + readingText(pair.first) + " -> " + readingText(pair.second) + ": " + toUtf8(segmentText) + "\n";
        }
        document["engines"].push_back(std::move(engine));
    }
    // Both forms are built together; the format only picks which one is written.
    const std::string output = command.format == OutputFormat::Json ? dump(document) : text;
    std::fwrite(output.data(), 1, output.size(), out);
    return ExitDone;
}

int removeChecks(CheckHistory& history, const HistoryCommand& command, std::FILE* out, std::FILE* messages) {
    int status = ExitDone;
    // Ids are removed one by one. An absent id is reported and sets ExitUsage while the rest are
    // still tried, but a store fault stops at once.
    for (const std::int64_t id : command.ids) {
        const HistoryResult<bool> removed = history.remove(id);
        if (!removed.error.ok()) {
            return historyFailure(messages, removed.error);
        }
        if (*removed.value) {
            std::fprintf(out, "removed check %lld\n", static_cast<long long>(id));
        } else {
            std::fprintf(messages, "%s: history: no check %lld\n", Program, static_cast<long long>(id));
            status = ExitUsage;
        }
    }
    return status;
}

// Accepts only a whole decimal positive id that fits in 64 bits: "12" gives 12, while "", "0",
// "12a" and an overflowing number give nullopt.
std::optional<std::int64_t> parseId(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || id < 1) {
        return std::nullopt;
    }
    return id;
}

} // namespace

// If the store cannot be opened, the fault is told and store_ stays empty, so readingsForCheck and
// record then do nothing. fresh sets the reuse days to 0, so no earlier reading is reused.
CliHistory::CliHistory(const std::string& path, const std::string& settingsPath, bool fresh, std::FILE* messages)
    : messages_(messages) {
    OpenedHistory opened = openHistory(path);
    if (!opened.error.ok()) {
        tell(opened.error);
        return;
    }
    store_ = std::move(opened.store);
    reuseDays_ = fresh ? 0 : readReuseDays(settingsPath);
}

// No readings without a store or with reuse days of 0 or less; otherwise they are built over the
// store with the reuse days and the current time.
std::unique_ptr<HistoryReadings> CliHistory::readingsForCheck() {
    if (!store_ || reuseDays_ <= 0) {
        return nullptr;
    }
    return std::make_unique<HistoryReadings>(*store_, reuseDays_, static_cast<std::int64_t>(std::time(nullptr)));
}

void CliHistory::record(const CliOptions& options, const GbkText& article, int segmentLength, const CheckReport& report,
                        std::int64_t checkedAt, const HistoryReadings* used) {
    // A problem met while using earlier readings is told even when the check is then not recorded.
    if (used && !used->problem().ok()) {
        tell(used->problem());
    }
    const bool anySegment = std::any_of(report.engines.begin(), report.engines.end(),
                                        [](const EngineReport& engine) { return !engine.segments.empty(); });
    // A check in which no engine has any segment is not kept.
    if (!store_ || !anySegment) {
        return;
    }
    CheckRecord check;
    check.title = checkTitle(article);
    check.article = article;
    check.checkedAt = checkedAt;
    check.segmentLength = segmentLength;
    check.report = report;
    // Each chosen engine's host is kept with the record, keyed by the engine's key.
    for (const EngineProfile& profile : chosenProfiles(options)) {
        check.hosts[profile.key] = readingHost(profile);
    }
    const HistoryResult<std::int64_t> recorded = store_->record(check);
    if (!recorded.error.ok()) {
        tell(recorded.error);
    }
}

// Only the first fault is printed; the message already says the history is not used, so later ones
// are dropped.
void CliHistory::tell(const HistoryError& error) {
    if (told_) {
        return;
    }
    told_ = true;
    std::fprintf(messages_, "%s: history not used: %s (%s): %s; every segment is queried and the check is not kept\n",
                 Program, std::string(historyFaultWords(error.kind)).c_str(),
                 std::string(historyFaultKey(error.kind)).c_str(), error.detail.c_str());
}

bool isHistoryCommand(const std::vector<std::string>& args) {
    return !args.empty() && args.front() == "history";
}

ParsedHistoryCommand parseHistoryCommand(const std::vector<std::string>& args) {
    ParsedHistoryCommand parsed;
    HistoryCommand command;
    std::vector<std::string> operands;
    // Help wins as soon as it is seen, options may come anywhere among the operands, and a later
    // --format overrides an earlier one.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            command.help = true;
            parsed.command = command;
            return parsed;
        }
        std::string format;
        if (arg == "--format") {
            // "--format" as the last argument has no value to take.
            if (i + 1 == args.size()) {
                parsed.error = "--format needs a value";
                return parsed;
            }
            format = args[++i];
        } else if (arg.starts_with("--format=")) {
            format = arg.substr(9);
        } else if (arg.starts_with("-")) {
            parsed.error = "unknown option '" + arg + "'";
            return parsed;
        } else {
            operands.push_back(arg);
            continue;
        }
        static const std::map<std::string, OutputFormat> formats{
            {"text", OutputFormat::Text}, {"json", OutputFormat::Json}, {"csv", OutputFormat::Csv}, {"html", OutputFormat::Html}};
        const auto known = formats.find(format);
        if (known == formats.end()) {
            parsed.error = "unknown format '" + format + "'";
            return parsed;
        }
        command.format = known->second;
    }
    if (operands.empty()) {
        parsed.error = "a history command is needed: list, show, compare or remove";
        return parsed;
    }
    // Each action maps to the least and most ids it takes after it; remove has no upper limit (the
    // largest size_t).
    static const std::map<std::string, std::pair<HistoryAction, std::pair<std::size_t, std::size_t>>> actions{
        {"list", {HistoryAction::List, {0, 0}}},
        {"show", {HistoryAction::Show, {1, 1}}},
        {"compare", {HistoryAction::Compare, {2, 2}}},
        {"remove", {HistoryAction::Remove, {1, static_cast<std::size_t>(-1)}}}};
    const auto action = actions.find(operands.front());
    if (action == actions.end()) {
        parsed.error = "unknown history command '" + operands.front() + "'";
        return parsed;
    }
    command.action = action->second.first;
    const auto [least, most] = action->second.second;
    const std::size_t count = operands.size() - 1;
    // Example: "show" alone gives "history show takes 1 check id", "compare 4" gives "history
    // compare takes 2 check ids", and "remove" alone gives "history remove takes at least 1 check
    // id".
    if (count < least || count > most) {
        parsed.error = "history " + operands.front() + " takes " +
                       (least == most ? std::to_string(least) : "at least " + std::to_string(least)) + " check id" +
                       (least == 1 ? "" : "s");
        return parsed;
    }
    for (std::size_t i = 1; i < operands.size(); ++i) {
        const std::optional<std::int64_t> id = parseId(operands[i]);
        if (!id) {
            parsed.error = "'" + operands[i] + "' is not a check id";
            return parsed;
        }
        command.ids.push_back(*id);
    }
    // Only show accepts csv or html; the other actions take text or json.
    if ((command.action == HistoryAction::List || command.action == HistoryAction::Compare ||
         command.action == HistoryAction::Remove) &&
        (command.format == OutputFormat::Csv || command.format == OutputFormat::Html)) {
        parsed.error = "history " + operands.front() + " writes text or json";
        return parsed;
    }
    parsed.command = command;
    return parsed;
}

std::string historyUsageText() {
    return "Usage: originality-cli history list [--format json]\n"
           "       originality-cli history show ID [--format text|json|csv|html]\n"
           "       originality-cli history compare ID ID [--format json]\n"
           "       originality-cli history remove ID...\n"
           "\n"
           "Every check is kept in history.sqlite in the data folder until it is removed. A segment that an\n"
           "engine read within the settings' 复用天数 (default 7; 0: never) is not queried again; --fresh\n"
           "queries every segment once. 'show' writes a past check's report as it was written at the time;\n"
           "'compare' shows two checks' values side by side and the segments whose state changed.\n"
           "Exit status: 0 done, 2 a wrong command line or a check that is not there, 4 the history cannot\n"
           "be used.\n";
}

// Opens the store afresh for this one command; an open fault ends at once with ExitNetwork.
int runHistoryCommand(const HistoryCommand& command, const std::string& path, std::FILE* out, std::FILE* messages) {
    OpenedHistory opened = openHistory(path);
    if (!opened.error.ok()) {
        return historyFailure(messages, opened.error);
    }
    CheckHistory& history = *opened.store;
    switch (command.action) {
    case HistoryAction::List:
        return listChecks(history, command, out, messages);
    case HistoryAction::Show:
        return showCheck(history, command, out, messages);
    case HistoryAction::Compare:
        return compareChecks(history, command, out, messages);
    case HistoryAction::Remove:
        return removeChecks(history, command, out, messages);
    }
    // Reached only for an action value outside the enumerated ones.
    return ExitUsage;
}
