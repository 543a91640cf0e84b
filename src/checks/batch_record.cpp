#include "checks/batch_record.h"

#include "engines/engine_profile.h"
#include "checks/report_format.h"
#include "text/codepage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

using json = nlohmann::ordered_json;

std::string_view articleProblemName(ArticleProblem problem) {
    switch (problem) {
    case ArticleProblem::Unreadable:
        return "unreadable";
    case ArticleProblem::Empty:
        return "empty";
    case ArticleProblem::NotText:
        return "not-text";
    case ArticleProblem::None:
        break;
    }
    return "";
}

std::optional<ArticleProblem> parseArticleProblem(std::string_view name) {
    for (const ArticleProblem p :
         {ArticleProblem::None, ArticleProblem::Unreadable, ArticleProblem::Empty, ArticleProblem::NotText}) {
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
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
        return ArticleProblem::Empty;
    }
    if (bytes.find('\0') != std::string_view::npos || !(isValidUtf8(bytes) || isGbk(bytes))) {
        return ArticleProblem::NotText;
    }
    return ArticleProblem::None;
}

std::string contentHash(std::string_view bytes) {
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
    record.exitStatus = ExitUsage;
    return record;
}

namespace {

json recordObject(const BatchRecord& record) {
    json engines = json::array();
    for (const BatchEngineRow& row : record.engines) {
        engines.push_back({{"engine", row.engine},
                           {"value", row.value.empty() ? json(nullptr) : json(row.value)},
                           {"checked", row.checked},
                           {"total", row.total},
                           {"status", row.status},
                           {"stopped", row.stopped.empty() ? json(nullptr) : json(row.stopped)}});
    }
    return {{"article", record.article},
            {"hash", record.hash.empty() ? json(nullptr) : json(record.hash)},
            {"problem", record.problem == ArticleProblem::None ? json(nullptr)
                                                               : json(std::string(articleProblemName(record.problem)))},
            {"problem_text", record.problemText.empty() ? json(nullptr) : json(record.problemText)},
            {"characters", record.characters},
            {"exit", record.exitStatus},
            {"engines", engines}};
}

std::string textOr(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int numberOr(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int>() : 0;
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

} // namespace

std::string recordJson(const BatchRecord& record) {
    return recordObject(record).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<BatchRecord> parseRecord(std::string_view text) {
    const json object = json::parse(text.begin(), text.end(), nullptr, false);
    if (!object.is_object() || !object.contains("article") || !object["article"].is_string() ||
        !object.contains("engines") || !object["engines"].is_array()) {
        return std::nullopt;
    }
    BatchRecord record;
    record.article = textOr(object, "article");
    record.hash = textOr(object, "hash");
    const auto problem = parseArticleProblem(textOr(object, "problem"));
    if (!problem || record.article.empty()) {
        return std::nullopt;
    }
    record.problem = *problem;
    record.problemText = textOr(object, "problem_text");
    record.characters = numberOr(object, "characters");
    record.exitStatus = numberOr(object, "exit");
    for (const json& engine : object["engines"]) {
        if (!engine.is_object()) {
            return std::nullopt;
        }
        record.engines.push_back({textOr(engine, "engine"), textOr(engine, "value"), numberOr(engine, "checked"),
                                  numberOr(engine, "total"), textOr(engine, "status"), textOr(engine, "stopped")});
    }
    return record;
}

std::string coverageText(const BatchEngineRow& row) {
    return row.total > 0 ? std::to_string(row.checked) + "/" + std::to_string(row.total) : std::string();
}

std::vector<std::string> summaryEngines(const std::vector<BatchRecord>& records) {
    std::vector<std::string> engines;
    for (const EngineProfile& profile : engineProfiles()) {
        const bool used = std::any_of(records.begin(), records.end(), [&](const BatchRecord& record) {
            return std::any_of(record.engines.begin(), record.engines.end(),
                               [&](const BatchEngineRow& row) { return row.engine == profile.key; });
        });
        if (used) {
            engines.push_back(profile.key);
        }
    }
    return engines;
}

std::string summaryCsvHeader(const std::vector<std::string>& engines) {
    std::string out = "\xEF\xBB\xBF"
                      "article,characters,problem,exit";
    for (const std::string& engine : engines) {
        out += "," + engine + " value," + engine + " coverage," + engine + " status";
    }
    return out + "\r\n";
}

std::string summaryCsvLine(const BatchRecord& record, const std::vector<std::string>& engines) {
    std::string out = csvField(record.article) + "," + std::to_string(record.characters) + "," +
                      std::string(articleProblemName(record.problem)) + "," + std::to_string(record.exitStatus);
    for (const std::string& engine : engines) {
        const auto row = std::find_if(record.engines.begin(), record.engines.end(),
                                      [&](const BatchEngineRow& r) { return r.engine == engine; });
        if (row == record.engines.end()) {
            out += ",,,";
            continue;
        }
        const std::string status = row->stopped.empty() ? row->status : row->status + ":" + row->stopped;
        out += "," + csvField(row->value) + "," + coverageText(*row) + "," + status;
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
        status = std::max(status, record.exitStatus);
    }
    return status;
}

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
    return summaryJsonOfTexts({texts.begin(), texts.end()}, summaryExitStatus(records));
}
