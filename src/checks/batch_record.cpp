/*
 * Turns one article's check result or problem into a BatchRecord, writes that record as a single
 * JSON object and reads it back, and builds the batch summaries (CSV and JSON) from records.
 * recordOfReport and recordOfProblem make records, recordJson and parseRecord round-trip them
 * through the same keys, and summaryCsv and summaryJson lay several records out in the order they
 * are given. Names that are not UTF-8 keep their exact bytes as hex beside a readable display
 * form, so a record read back names the same file.
 */
#include "checks/batch_record.h"

#include "engines/engine_profile.h"
#include "checks/report_format.h"
#include "text/codepage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <limits>

using json = nlohmann::ordered_json;

std::string_view articleProblemName(ArticleProblem problem) {
    switch (problem) {
    case ArticleProblem::Unreadable:
        return "unreadable";
    case ArticleProblem::Empty:
        return "empty";
    case ArticleProblem::NotText:
        return "not-text";
    case ArticleProblem::Unwritable:
        return "unwritable";
    case ArticleProblem::Unsupported:
        return "unsupported";
    case ArticleProblem::Damaged:
        return "damaged";
    case ArticleProblem::Encrypted:
        return "encrypted";
    case ArticleProblem::Scanned:
        return "scanned";
    case ArticleProblem::None:
        break;
    }
    return "";
}

// None is in the list and its name is empty, so an empty text, which is what textOr gives for a
// missing or non-string "problem", parses as None; any other unknown name gives nullopt.
std::optional<ArticleProblem> parseArticleProblem(std::string_view name) {
    for (const ArticleProblem p : {ArticleProblem::None, ArticleProblem::Unreadable, ArticleProblem::Empty,
                                   ArticleProblem::NotText, ArticleProblem::Unwritable, ArticleProblem::Unsupported,
                                   ArticleProblem::Damaged, ArticleProblem::Encrypted, ArticleProblem::Scanned}) {
        if (articleProblemName(p) == name) {
            return p;
        }
    }
    return std::nullopt;
}

namespace {

// Whether the bytes are GBK: ASCII, or a lead byte 0x81..0xFE followed by a trail byte 0x40..0xFE
// other than 0x7F.
bool isGbk(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            continue;
        }
        // A lead byte also needs a byte after it: "\x81\x40" passes, while a trailing lone "\xC4"
        // fails here.
        if (lead == 0x80 || lead == 0xFF || i + 1 >= bytes.size()) {
            return false;
        }
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) {
            return false;
        }
    }
    return true;
}

} // namespace

ArticleProblem articleProblemOf(std::string_view bytes) {
    // An empty article also lands here, since all_of over no bytes is true.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
        return ArticleProblem::Empty;
    }
    // A zero byte makes it NotText even when the bytes are otherwise valid UTF-8 or GBK.
    if (bytes.find('\0') != std::string_view::npos || !(isValidUtf8(bytes) || isGbk(bytes))) {
        return ArticleProblem::NotText;
    }
    return ArticleProblem::None;
}

std::string contentHash(std::string_view bytes) {
    // FNV-1a over the raw bytes with the 64-bit offset basis and prime; the "fnv1a64:" prefix
    // names the scheme, and the 16 hex digits are zero-padded so every hash has the same length.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("fnv1a64:") + text;
}

BatchRecord recordOfReport(const std::string& article, const std::string& hash, const CheckReport& report) {
    BatchRecord record;
    record.article = article;
    record.hash = hash;
    record.characters = report.articleChars;
    record.exitStatus = exitStatus(report);
    for (const EngineReport& engine : report.engines) {
        BatchEngineRow row;
        row.engine = engine.key;
        row.value = toUtf8(engine.summary.caption);
        row.checked = engine.summary.checkedCount;
        row.total = engine.summary.segmentTotal;
        row.status = std::string(statusName(engine.summary.outcome));
        row.stopped = std::string(stopReasonName(engine.summary.stopReason));
        record.engines.push_back(std::move(row));
    }
    return record;
}

BatchRecord recordOfProblem(const std::string& article, const std::string& hash, ArticleProblem problem,
                            const std::string& problemText) {
    BatchRecord record;
    record.article = article;
    record.hash = hash;
    record.problem = problem;
    record.problemText = problemText;
    // A problem record keeps 0 characters and no engine rows; only its exit status is set.
    record.exitStatus = ExitUsage;
    return record;
}

namespace {

// A count of a record: absent is 0 (as records have always been read); anything but a whole number
// from 0 to `largest` is a damaged record.
std::optional<int> countOr(const json& object, const char* key, long long largest) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return 0;
    }
    // Only whole numbers pass: -1 fails the second test, 2.0 is a float and fails both, and
    // "exit": 300 exceeds LargestExit, so the caller refuses the record as "a number out of
    // range".
    if (it->is_number_unsigned() && it->get<unsigned long long>() <= static_cast<unsigned long long>(largest)) {
        return static_cast<int>(it->get<unsigned long long>());
    }
    if (it->is_number_integer() && !it->is_number_unsigned() && it->get<long long>() >= 0 &&
        it->get<long long>() <= largest) {
        return static_cast<int>(it->get<long long>());
    }
    return std::nullopt;
}

constexpr long long LargestCount = std::numeric_limits<int>::max();
constexpr long long LargestExit = 255; // what a process can report

std::string hexOf(std::string_view bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += Digits[static_cast<unsigned char>(c) >> 4];
        out += Digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

// Accepts either letter case, although hexOf writes lower case; "e4" gives the byte 0xE4, and an
// odd length or a non-hex digit gives nullopt.
std::optional<std::string> bytesOfHex(std::string_view hex) {
    auto digit = [](char c) -> int {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// U+FFFD for every byte that does not begin a well-formed UTF-8 sequence.
std::string utf8Replacing(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t length = 1;
        // Tries the longest sequence first, so a valid multi-byte character is copied whole rather
        // than judged byte by byte; n counts down to 1, and after 1 the loop stops.
        for (std::size_t n = 4; n >= 1; --n) {
            if (i + n <= bytes.size() && isValidUtf8(bytes.substr(i, n))) {
                length = n;
                break;
            }
        }
        // For example "a\xC3" gives "a", then the lone 0xC3, which fits no length, becomes U+FFFD;
        // an ASCII byte of length 1 is copied as it is.
        if (length == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80) {
            out += "\xEF\xBF\xBD";
        } else {
            out += bytes.substr(i, length);
        }
        i += length;
    }
    return out;
}

json recordObject(const BatchRecord& record) {
    json engines = json::array();
    for (const BatchEngineRow& row : record.engines) {
        // Empty value and stopped become null, and textOr reads null back as an empty string, so
        // they round-trip.
        engines.push_back({{"engine", row.engine},
                           {"value", row.value.empty() ? json(nullptr) : json(row.value)},
                           {"checked", row.checked},
                           {"total", row.total},
                           {"status", row.status},
                           {"stopped", row.stopped.empty() ? json(nullptr) : json(row.stopped)}});
    }
    // ordered_json keeps keys in insertion order, so "article" always comes first and
    // "article_bytes", when present, right after it.
    json object = {{"article", articleDisplayName(record.article)}};
    if (!isValidUtf8(record.article)) {
        // The display name may be a GB18030 reading or carry U+FFFD, so the exact bytes are kept
        // as hex for parseRecord to restore.
        object["article_bytes"] = hexOf(record.article);
    }
    object.update(json{{"hash", record.hash.empty() ? json(nullptr) : json(record.hash)},
                       {"problem", record.problem == ArticleProblem::None
                                       ? json(nullptr)
                                       : json(std::string(articleProblemName(record.problem)))},
                       {"problem_text", record.problemText.empty() ? json(nullptr) : json(record.problemText)},
                       {"characters", record.characters},
                       {"exit", record.exitStatus},
                       {"engines", engines}});
    return object;
}

std::string textOr(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::string articleDisplayName(std::string_view name) {
    if (isValidUtf8(name)) {
        return std::string(name);
    }
    // An empty result of the strict conversion is taken as failure, and the name then falls back
    // to U+FFFD replacement.
    const Bytes decoded = convertStrict(name, "GB18030", "UTF-8");
    return decoded.empty() ? utf8Replacing(name) : std::string(decoded.begin(), decoded.end());
}

std::string recordJson(const BatchRecord& record) {
    // The replace handler puts U+FFFD in place of invalid UTF-8 in any string, such as a value or
    // problem text, instead of throwing; the trailing newline ends the record file, and
    // summaryJsonOfTexts strips it.
    return recordObject(record).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<BatchRecord> parseRecord(std::string_view text, std::string* why) {
    auto refused = [why](const char* reason) -> std::optional<BatchRecord> {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    // With exceptions off, text that is not JSON parses to a discarded value, which fails
    // is_object below and is refused as "not a record".
    const json object = json::parse(text.begin(), text.end(), nullptr, false);
    if (!object.is_object() || !object.contains("article") || !object["article"].is_string() ||
        !object.contains("engines") || !object["engines"].is_array()) {
        return refused("not a record");
    }
    BatchRecord record;
    record.article = textOr(object, "article");
    // article_bytes, when present, overrides the display name; a non-string or bad hex refuses the
    // whole record rather than keeping the possibly lossy display form.
    if (const auto bytes = object.find("article_bytes"); bytes != object.end()) {
        const auto name = bytes->is_string() ? bytesOfHex(bytes->get<std::string>()) : std::nullopt;
        if (!name) {
            return refused("the article's name is damaged");
        }
        record.article = *name;
    }
    record.hash = textOr(object, "hash");
    const auto problem = parseArticleProblem(textOr(object, "problem"));
    // Hex that decodes to nothing leaves an empty article and is refused here too.
    if (!problem || record.article.empty()) {
        return refused("not a record");
    }
    record.problem = *problem;
    record.problemText = textOr(object, "problem_text");
    const auto characters = countOr(object, "characters", LargestCount);
    const auto exit = countOr(object, "exit", LargestExit);
    if (!characters || !exit) {
        return refused("a number out of range");
    }
    record.characters = *characters;
    record.exitStatus = *exit;
    for (const json& engine : object["engines"]) {
        if (!engine.is_object()) {
            return refused("not a record");
        }
        const auto checked = countOr(engine, "checked", LargestCount);
        const auto total = countOr(engine, "total", LargestCount);
        // Each count must be a whole number in range, and checked may not exceed total; a missing
        // engine key is kept as an empty engine name.
        if (!checked || !total || *checked > *total) {
            return refused("a number out of range");
        }
        record.engines.push_back({textOr(engine, "engine"), textOr(engine, "value"), *checked, *total,
                                  textOr(engine, "status"), textOr(engine, "stopped")});
    }
    return record;
}

std::string coverageText(const BatchEngineRow& row) {
    // Empty when total is 0, so an engine with no segments shows a blank coverage cell rather than
    // "0/0".
    return row.total > 0 ? std::to_string(row.checked) + "/" + std::to_string(row.total) : std::string();
}

std::vector<std::string> summaryEngines(const std::vector<const BatchRecord*>& records) {
    std::vector<std::string> seen;
    for (const BatchRecord* record : records) {
        for (const BatchEngineRow& row : record->engines) {
            if (std::find(seen.begin(), seen.end(), row.engine) == seen.end()) {
                seen.push_back(row.engine);
            }
        }
    }
    std::vector<std::string> engines;
    // Engines known to allEngineProfiles come first in profile order, then the rest in the order
    // first met: records using "x", "b", "a" with profiles a, b give a, b, x.
    for (const EngineProfile& profile : allEngineProfiles()) {
        const auto found = std::find(seen.begin(), seen.end(), profile.key);
        if (found != seen.end()) {
            engines.push_back(profile.key);
            seen.erase(found);
        }
    }
    // Whatever is left in seen was not matched by any profile.
    engines.insert(engines.end(), seen.begin(), seen.end());
    return engines;
}

std::vector<std::string> summaryEngines(const std::vector<BatchRecord>& records) {
    std::vector<const BatchRecord*> pointers;
    for (const BatchRecord& record : records) {
        pointers.push_back(&record);
    }
    return summaryEngines(pointers);
}

std::string summaryCsvHeader(const std::vector<std::string>& engines) {
    std::string out = "\xEF\xBB\xBF"
                      "article,characters,problem,exit";
    for (const std::string& engine : engines) {
        // Three columns per engine, in the order summaryCsvLine writes its cells.
        out +=
            "," + csvCell(engine + " value") + "," + csvCell(engine + " coverage") + "," + csvCell(engine + " status");
    }
    return out + "\r\n";
}

std::string summaryCsvLine(const BatchRecord& record, const std::vector<std::string>& engines) {
    std::string out = csvCell(articleDisplayName(record.article)) + "," + csvCell(std::to_string(record.characters)) +
                      "," + csvCell(articleProblemName(record.problem)) + "," +
                      csvCell(std::to_string(record.exitStatus));
    for (const std::string& engine : engines) {
        const auto row = std::find_if(record.engines.begin(), record.engines.end(),
                                      [&](const BatchEngineRow& r) { return r.engine == engine; });
        // Three empty cells keep later columns aligned when this record lacks the engine.
        if (row == record.engines.end()) {
            out += ",,,";
            continue;
        }
        // A stopped engine shows as "status:stopped" in one cell.
        const std::string status = row->stopped.empty() ? row->status : row->status + ":" + row->stopped;
        out += "," + csvCell(row->value) + "," + csvCell(coverageText(*row)) + "," + csvCell(status);
    }
    return out + "\r\n";
}

std::string summaryCsv(const std::vector<BatchRecord>& records) {
    const std::vector<std::string> engines = summaryEngines(records);
    std::string out = summaryCsvHeader(engines);
    for (const BatchRecord& record : records) {
        out += summaryCsvLine(record, engines);
    }
    return out;
}

int summaryExitStatus(const std::vector<BatchRecord>& records) {
    int status = 0;
    for (const BatchRecord& record : records) {
        // The worst status wins, and an empty list gives 0.
        status = std::max(status, record.exitStatus);
    }
    return status;
}

// Joins record texts that are already made, so a caller holding them need not rebuild each record;
// every text is expected to be one JSON object as recordJson writes it.
std::string summaryJsonOfTexts(const std::vector<std::string_view>& recordTexts, int exitStatus) {
    std::string out = "{\"articles\":[";
    for (std::size_t i = 0; i < recordTexts.size(); ++i) {
        std::string_view text = recordTexts[i];
        if (text.ends_with('\n')) {
            text.remove_suffix(1);
        }
        out += i == 0 ? "" : ",";
        out += text;
    }
    return out + "],\"exit\":" + std::to_string(exitStatus) + "}\n";
}

std::string summaryJson(const std::vector<BatchRecord>& records) {
    std::vector<std::string> texts;
    for (const BatchRecord& record : records) {
        texts.push_back(recordJson(record));
    }
    // The views point into texts, which lives until the call returns.
    return summaryJsonOfTexts({texts.begin(), texts.end()}, summaryExitStatus(records));
}
