/*
 * Turns a finished check report into the three outputs a run can write (one-line JSON, CSV and a
 * plain-text table) and into the process exit status. segmentJson builds each segment's fields
 * once. The CSV reads its cells from that same object, so both formats agree on which fields are
 * empty. Each format computes the document-wide source list from articleSources(report), and
 * rowSources maps each engine's rows into it, so a segment's best source is named by its place in
 * that shared list. GbkText fields go out through toUtf8.
 */
#include "checks/report_format.h"

#include "checks/sources.h"
#include "text/codepage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>

// EmptyArticle and NoText share "no-text". A value outside the enum also lands there.
std::string_view statusName(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Scored:
        return "scored";
    case RunOutcome::Stopped:
        return "stopped";
    case RunOutcome::Unchecked:
        return "unchecked";
    case RunOutcome::EmptyArticle:
    case RunOutcome::NoText:
        return "no-text";
    }
    return "no-text";
}

// None gives an empty name, which nameOrNull turns into a JSON null.
std::string_view stopReasonName(StopReason reason) {
    switch (reason) {
    case StopReason::None:
        return "";
    case StopReason::Refused:
        return "refused";
    case StopReason::Network:
        return "network";
    case StopReason::User:
        return "user";
    }
    return "";
}

std::string_view segmentStateName(SegmentState state) {
    switch (state) {
    case SegmentState::Hits:
        return "hits";
    case SegmentState::NoHighlight:
        return "no-highlight";
    case SegmentState::Unchecked:
        return "unchecked";
    }
    return "unchecked";
}

// The wording for people. failureText pairs it with failureKey's short key.
std::string_view failureWords(FetchFailure failure) {
    switch (failure) {
    case FetchFailure::None:
        return "";
    case FetchFailure::HostNotFound:
        return "host not found";
    case FetchFailure::ConnectFailed:
        return "no connection to the server";
    case FetchFailure::TimedOut:
        return "no answer in time";
    case FetchFailure::TooLarge:
        return "page too large";
    case FetchFailure::Stopped:
        return "stopped";
    case FetchFailure::Undecodable:
        return "page not readable in its encoding";
    case FetchFailure::Refused:
        return "refused by the engine";
    case FetchFailure::EmptyPage:
        return "empty page";
    case FetchFailure::Unrecognised:
        return "page not recognised";
    case FetchFailure::Suspended:
        return "not queried: the engine kept refusing";
    case FetchFailure::Library:
        return "library cannot be used";
    }
    return "";
}

int uncheckedCount(const EngineReport& engine) {
    return static_cast<int>(std::count_if(engine.segments.begin(), engine.segments.end(),
                                          [](const SegmentResult& s) { return s.state == SegmentState::Unchecked; }));
}

// Every finished outcome exits as done. A stop maps its reason: Network and User get their own
// codes, while Refused and None both count as refused. An Unchecked run exits with the network
// code if any unchecked segment's failure passes isNetworkFailure, and with the refused code
// otherwise.
int exitStatus(const EngineReport& engine) {
    switch (engine.summary.outcome) {
    case RunOutcome::Scored:
    case RunOutcome::NoText:
    case RunOutcome::EmptyArticle:
        return ExitDone;
    case RunOutcome::Stopped:
        switch (engine.summary.stopReason) {
        case StopReason::Network:
            return ExitNetwork;
        case StopReason::User:
            return ExitInterrupted;
        case StopReason::Refused:
        case StopReason::None:
            return ExitRefused;
        }
        return ExitRefused;
    case RunOutcome::Unchecked:
        break;
    }
    const bool network = std::any_of(engine.segments.begin(), engine.segments.end(), [](const SegmentResult& s) {
        return s.state == SegmentState::Unchecked && isNetworkFailure(s.failure);
    });
    return network ? ExitNetwork : ExitRefused;
}

// The highest code across the engines wins, so the numeric order of the Exit constants decides
// which engine's state the process reports. With no engines the status is ExitDone.
int exitStatus(const CheckReport& report) {
    int status = ExitDone;
    for (const EngineReport& engine : report.engines) {
        status = std::max(status, exitStatus(engine));
    }
    return status;
}

std::string toUtf8(const GbkText& text) {
    return gbkToUtf8Replacing(text, "\xEF\xBF\xBD"); // U+FFFD for what is not code page 936
}

namespace {

using Json = nlohmann::ordered_json;

// Empty text becomes null rather than "", so a reader can tell an absent value from an empty one.
Json textOrNull(const GbkText& text) {
    return text.empty() ? Json(nullptr) : Json(toUtf8(text));
}

Json nameOrNull(std::string_view name) {
    return name.empty() ? Json(nullptr) : Json(std::string(name));
}

} // namespace

// Formats seconds since the epoch as UTC in ISO form: 0 gives "1970-01-01T00:00:00Z". If gmtime_r
// fails, the buffer stays empty and so does the result.
std::string readingTime(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[32] = "";
    if (gmtime_r(&time, &utc)) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    }
    return text;
}

namespace {

// A segment's rewording: {"similarity", "title", "address", "passage"}; null without one.
Json rewordedJson(const std::optional<RewordedFind>& reworded) {
    if (!reworded) {
        return Json(nullptr);
    }
    Json out;
    // Rounded to four decimals: 0.123456 becomes 0.1235.
    out["similarity"] = std::round(reworded->similarity * 10000.0) / 10000.0;
    out["title"] = toUtf8(reworded->title);
    out["address"] = textOrNull(reworded->address);
    out["passage"] = toUtf8(reworded->passage);
    return out;
}

// A segment's fields as the grid shows them: hits only for a searched page, the address for a
// searched page and for an unchecked segment.
Json segmentJson(const SegmentResult& s) {
    const bool unchecked = s.state == SegmentState::Unchecked;
    Json out;
    out["row"] = s.row;
    out["text"] = toUtf8(s.text);
    out["state"] = std::string(segmentStateName(s.state));
    // Hits is a number only for a searched page with highlights. For NoHighlight and Unchecked it
    // is null, so zero never stands in for "not known".
    out["hits"] = s.state == SegmentState::Hits ? Json(s.hits) : Json(nullptr);
    out["address"] = s.state == SegmentState::NoHighlight ? Json(nullptr) : textOrNull(s.queryAddress);
    // A failure is reported only for an unchecked segment. A checked one carries null even if its
    // failure field is set.
    out["failure"] = unchecked ? nameOrNull(failureKey(s.failure)) : Json(nullptr);
    out["sources"] = Json::array();
    for (const SearchResult& source : s.sources) {
        Json item;
        item["title"] = toUtf8(source.title);
        item["link"] = textOrNull(source.link);
        item["address"] = textOrNull(resultAddress(source));
        item["displayed"] = textOrNull(source.displayedAddress);
        item["snippet"] = toUtf8(source.snippet);
        out["sources"].push_back(std::move(item));
    }
    out["reworded"] = rewordedJson(s.reworded);
    // A readAt of zero or less means the segment was never read, so it is null rather than the
    // epoch.
    out["read_at"] = s.readAt > 0 ? Json(readingTime(s.readAt)) : Json(nullptr);
    out["reused"] = s.reused;
    return out;
}

Json sourcesJson(const std::vector<ArticleSource>& sources) {
    Json out = Json::array();
    for (const ArticleSource& source : sources) {
        Json item;
        item["title"] = toUtf8(source.result.title);
        item["address"] = textOrNull(source.address);
        item["site"] = textOrNull(source.site);
        // The share is rounded to four decimals, like the rewording similarity.
        item["share"] = std::round(source.share * 10000.0) / 10000.0;
        item["chars"] = source.chars;
        item["rows"] = source.rows;
        item["engines"] = source.engines;
        out.push_back(std::move(item));
    }
    return out;
}

// "title address" of a row's best source; empty without one.
std::string sourceCell(const std::vector<ArticleSource>& sources, const std::vector<int>& best, int row) {
    // best holds, per row, an index into sources, with a negative value for none. Rows outside
    // best also give an empty cell.
    if (row < 0 || static_cast<std::size_t>(row) >= best.size() || best[static_cast<std::size_t>(row)] < 0)
        return {};
    const ArticleSource& source = sources[static_cast<std::size_t>(best[static_cast<std::size_t>(row)])];
    std::string out = toUtf8(source.result.title);
    if (!source.address.empty())
        out += (out.empty() ? "" : " ") + toUtf8(source.address);
    return out;
}

// A row's best source (rowSources) as the JSON names it: its title, its address and its place in
// the document's "sources" (from 1); null without one.
Json bestSourceJson(const std::vector<ArticleSource>& sources, const std::vector<int>& best, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= best.size() || best[static_cast<std::size_t>(row)] < 0)
        return Json(nullptr);
    const int index = best[static_cast<std::size_t>(row)];
    const ArticleSource& source = sources[static_cast<std::size_t>(index)];
    Json out;
    out["title"] = toUtf8(source.result.title);
    out["address"] = textOrNull(source.address);
    // The rank counts from 1, so index 0 in the shared list is rank 1 in the top-level "sources"
    // array.
    out["rank"] = index + 1;
    return out;
}

// `across`: the document's sources across the engines, which name each segment's best source.
Json engineJson(const EngineReport& engine, int articleChars, const std::vector<ArticleSource>& across) {
    const RunSummary& summary = engine.summary;
    const bool scored = summary.outcome == RunOutcome::Scored;
    Json out;
    out["engine"] = engine.key;
    out["status"] = std::string(statusName(summary.outcome));
    out["stopped"] =
        summary.outcome == RunOutcome::Stopped ? nameOrNull(stopReasonName(summary.stopReason)) : Json(nullptr);
    out["score"] = scored ? Json(toUtf8(summary.caption)) : Json(nullptr);
    out["grade"] = scored ? Json(toUtf8(summary.grade)) : Json(nullptr);
    out["reworded_score"] = scored ? Json(toUtf8(summary.rewordedCaption)) : Json(nullptr);
    out["checked"] = summary.checkedCount;
    out["unchecked"] = uncheckedCount(engine);
    out["total"] = summary.segmentTotal;
    out["segments"] = Json::array();
    // best indexes the document-wide list `across`, while the engine's own "sources" below come
    // from articleSources(engine, ...). A segment's rank therefore points into the top-level
    // array, not this engine's.
    const std::vector<int> best = rowSources(across, engine.key);
    for (const SegmentResult& s : engine.segments) {
        Json segment = segmentJson(s);
        segment["source"] = bestSourceJson(across, best, s.row);
        out["segments"].push_back(std::move(segment));
    }
    out["sources"] = sourcesJson(articleSources(engine, articleChars));
    return out;
}

// The document on one line with ", " between items and ": " after keys, as a person would type it;
// strings and numbers as the library writes them (no exception on any content).
void writeJson(const Json& value, std::string& out) {
    // The library's own compact dump puts no spaces after commas and colons, so the layout is
    // written here. ordered_json keeps the keys in the order they were set.
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            out += first ? "" : ", ";
            first = false;
            out += Json(key).dump() + ": ";
            writeJson(item, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json& item : value) {
            out += first ? "" : ", ";
            first = false;
            writeJson(item, out);
        }
        out += ']';
    } else {
        // With the replace handler, bytes that are not valid UTF-8 become a replacement character
        // instead of throwing.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// The CSV's three rewording fields: the similarity, "title address" of the result, the passage;
// empty without a rewording.
std::string rewordedCells(const std::optional<RewordedFind>& reworded) {
    if (!reworded) {
        // The three empty fields keep the CSV columns aligned when a segment has no rewording.
        return ",,";
    }
    std::string source = toUtf8(reworded->title);
    if (!reworded->address.empty()) {
        source += (source.empty() ? "" : " ") + toUtf8(reworded->address);
    }
    return toUtf8(similarityText(reworded->similarity)) + "," + csvCell(source) + "," +
           csvCell(toUtf8(reworded->passage));
}

// A segment on one line of the text table: line breaks shown as a visible mark.
std::string oneLine(const GbkText& text) {
    std::string out;
    for (const char ch : toUtf8(text)) {
        if (ch == '\n') {
            out += "\xE2\x86\xB5"; // ↵
        } else if (ch == '\r') {
            continue;
        } else if (ch == '\t') {
            out += ' ';
        } else {
            out += ch;
        }
    }
    return out;
}

// The text table lists this many of the article's sources.
constexpr std::size_t TextSources = 5;

// Width is counted in bytes, not characters.
std::string padLeft(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// "3 of 4 segments checked, 1 unchecked"
std::string coverage(const EngineReport& engine) {
    const int unchecked = uncheckedCount(engine);
    std::string out = std::to_string(engine.summary.checkedCount) + " of " +
                      std::to_string(engine.summary.segmentTotal) + " segments checked";
    if (unchecked > 0) {
        out += ", " + std::to_string(unchecked) + " unchecked";
    }
    return out;
}

// "host not found (dns)"
std::string failureText(FetchFailure failure) {
    return std::string(failureWords(failure)) + " (" + std::string(failureKey(failure)) + ")";
}

std::string valueLine(const EngineReport& engine) {
    const RunSummary& summary = engine.summary;
    // `at` names the row of the last segment in the list, the point where a stopped run ended. It
    // is empty when no segment was reached.
    const std::string at =
        engine.segments.empty() ? std::string() : " at segment " + std::to_string(engine.segments.back().row);
    switch (summary.outcome) {
    case RunOutcome::Scored:
        return "Originality: " + toUtf8(valueLabelText(summary)) + "  " + toUtf8(summary.grade) + "  (" +
               coverage(engine) + ")\nOriginality counting rewordings: " + toUtf8(summary.rewordedCaption) + "  (" +
               std::to_string(summary.rewordedCount) + (summary.rewordedCount == 1 ? " segment" : " segments") +
               " reworded)\n";
    case RunOutcome::Stopped: {
        std::string out = "Originality: none, stopped";
        switch (summary.stopReason) {
        case StopReason::Refused:
        case StopReason::None:
            out += at + " by a block";
            break;
        case StopReason::Network:
            out += at + " by a network failure";
            break;
        case StopReason::User:
            // A user stop reads "by the user at segment N"; the other reasons read "at segment N
            // by ...".
            out += " by the user" + at;
            break;
        }
        // A Stopped failure is left out because the line already says the run stopped.
        if (summary.stopFailure != FetchFailure::None && summary.stopFailure != FetchFailure::Stopped) {
            out += ": " + failureText(summary.stopFailure);
        }
        out += "; " + coverage(engine) + "\n";
        // Shown only when the stop left an address to open, so the user can clear the engine's
        // check by hand.
        if (!engine.openedAddress.empty()) {
            out += "Open this address in a browser to pass the engine's check: " + toUtf8(engine.openedAddress) + "\n";
        }
        return out;
    }
    case RunOutcome::Unchecked:
        return "Originality: none, no segment could be checked (" + coverage(engine) + ")\n";
    case RunOutcome::EmptyArticle:
    case RunOutcome::NoText:
        return "Originality: none, no Chinese text to check\n";
    }
    return {};
}

} // namespace

std::string formatJson(const CheckReport& report) {
    Json document;
    document["article_chars"] = report.articleChars;
    document["engines"] = Json::array();
    const std::vector<ArticleSource> across = articleSources(report);
    for (const EngineReport& engine : report.engines) {
        document["engines"].push_back(engineJson(engine, report.articleChars, across));
    }
    document["sources"] = sourcesJson(across);
    // The set_aside key is written only when there are entries, so its absence means none.
    if (!report.setAside.empty()) {
        Json setAside = Json::array();
        for (const SetAsideEntry& entry : report.setAside) {
            Json item;
            item["reason"] = std::string(setAsideReasonName(entry.reason));
            item["text"] = toUtf8(entry.text);
            setAside.push_back(std::move(item));
        }
        document["set_aside"] = std::move(setAside);
    }
    std::string out;
    writeJson(document, out);
    return out + "\n";
}

std::string csvCell(std::string_view utf8) {
    std::string cell;
    // A cell starting with = + - @, a tab or a carriage return gets a leading apostrophe, so a
    // spreadsheet shows it as text instead of reading it as a formula.
    if (!utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos) {
        cell = "'";
    }
    cell += utf8;
    // Quoted only when a comma, quote or line break needs it, with inner quotes doubled. For
    // example, -3,"x" becomes '-3,"x" and then "'-3,""x""".
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char ch : cell) {
        quoted += ch;
        if (ch == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string formatCsvFile(const CheckReport& report) {
    // The UTF-8 byte order mark lets spreadsheet programs detect the encoding. formatCsv leaves it
    // out for callers that add text to the stream.
    return "\xEF\xBB\xBF" + formatCsv(report);
}

std::string formatCsv(const CheckReport& report) {
    // Rows end in CRLF, the usual CSV line ending.
    std::string out = "engine,row,text,state,hits,address,failure,source,reworded_similarity,reworded_source,"
                      "reworded_passage\r\n";
    const std::vector<ArticleSource> sources = articleSources(report);
    for (const EngineReport& engine : report.engines) {
        const std::vector<int> best = rowSources(sources, engine.key);
        for (const SegmentResult& s : engine.segments) {
            const Json fields = segmentJson(s);
            // Null gives an empty cell. A string goes through csvCell as it stands. Other values,
            // such as hits, go in as their JSON text (3 becomes "3").
            auto field = [&fields](const char* key) {
                const Json& value = fields[key];
                return value.is_null()     ? std::string()
                       : value.is_string() ? csvCell(value.get<std::string>())
                                           : csvCell(value.dump());
            };
            out += csvCell(engine.key) + "," + std::to_string(s.row) + "," + field("text") + "," + field("state") +
                   "," + field("hits") + "," + field("address") + "," + field("failure") + "," +
                   csvCell(sourceCell(sources, best, s.row)) + "," + rewordedCells(s.reworded) + "\r\n";
        }
    }
    return out;
}

std::string formatText(const CheckReport& report) {
    std::string out = "Article: " + std::to_string(report.articleChars) + " characters\n";
    for (const EngineReport& engine : report.engines) {
        out += "\n" + toUtf8(engine.tabText) + " (" + engine.key + ")\n";
        if (!engine.segments.empty()) {
            out += "   row  hits  text\n";
        }
        for (const SegmentResult& s : engine.segments) {
            // In the hits column, "-" marks a searched page without highlights and "?" marks an
            // unchecked segment.
            const std::string hits = s.state == SegmentState::Hits          ? std::to_string(s.hits)
                                     : s.state == SegmentState::NoHighlight ? "-"
                                                                            : "?";
            out += padLeft(std::to_string(s.row), 6) + padLeft(hits, 6) + "  " + oneLine(s.text) + "\n";
            if (s.reused) {
                out += "              reused: read " + readingTime(s.readAt) + "\n";
            }
            if (s.state == SegmentState::Unchecked) {
                out += "              unchecked: " + failureText(s.failure) + "\n";
            }
            if (s.reworded) {
                out += "              reworded (similarity " + toUtf8(similarityText(s.reworded->similarity)) +
                       "): " + oneLine(s.reworded->passage) + "\n              in " + oneLine(s.reworded->title) +
                       (s.reworded->address.empty() ? "" : " " + toUtf8(s.reworded->address)) + "\n";
            }
            // The query address is printed for hits and unchecked segments, matching the address
            // field the JSON keeps.
            if (s.state != SegmentState::NoHighlight && !s.queryAddress.empty()) {
                out += "              " + toUtf8(s.queryAddress) + "\n";
            }
        }
        out += valueLine(engine);
    }
    const std::vector<ArticleSource> sources = articleSources(report);
    // The heading counts the sources shown against all of them: with 8 sources it reads "top 5 of
    // 8".
    if (!sources.empty()) {
        out += "\nSources (pages that repeat the article, across the engines; top " +
               std::to_string(std::min<std::size_t>(sources.size(), TextSources)) + " of " +
               std::to_string(sources.size()) + ")\n";
    }
    for (std::size_t i = 0; i < sources.size() && i < TextSources; ++i) {
        const ArticleSource& source = sources[i];
        std::string engines;
        for (const std::string& key : source.engines)
            engines += (engines.empty() ? "" : ",") + key;
        // Each line gives the rank, the share, how many segments the source covers, the engines
        // that found it and its title, with the address on its own line below.
        out += padLeft(std::to_string(i + 1) + ".", 4) + padLeft(shareText(source.share), 7) + "  " +
               std::to_string(source.rows.size()) + (source.rows.size() == 1 ? " segment  " : " segments  ") + engines +
               "  " + oneLine(source.result.title) + "\n";
        if (!source.address.empty())
            out += "              " + toUtf8(source.address) + "\n";
    }
    if (!report.setAside.empty()) {
        out += "\nSet aside, not counted\n";
    }
    for (const SetAsideEntry& entry : report.setAside) {
        out += "  " + std::string(setAsideReasonName(entry.reason)) + ": " + oneLine(entry.text) + "\n";
    }
    return out;
}
