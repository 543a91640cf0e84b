#include "checks/batch_folder.h"

#include "checks/article_reading.h"
#include "config/atomic_file.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// The report of an earlier version's layout (reports/STEM.ext, STEM the name without ".txt") that
// may be this article's: only for a name ending in ".txt", and only when no article named STEM
// (whose report had the same name, and has it now) has a record there. nullopt when there is none.
std::optional<fs::path> legacyReport(const std::string& outDir, const std::string& article, const std::string& ext) {
    if (!article.ends_with(".txt") || article.size() <= 4) {
        return std::nullopt;
    }
    const std::string stem = article.substr(0, article.size() - 4);
    std::error_code error;
    const fs::path path = fs::path(outDir) / "reports" / (stem + "." + ext);
    if (!fs::is_regular_file(path, error)) {
        return std::nullopt;
    }
    if (!stem.ends_with(".txt") && fs::exists(fs::path(outDir) / "records" / (stem + ".json"), error)) {
        return std::nullopt;
    }
    return path;
}

// The article's report in an out folder: in this layout, else one of the earlier layout whose JSON
// report counts the record's characters (so that a report left by an article STEM whose record was
// never written is not taken for STEM.txt's).
std::optional<fs::path> existingReport(const std::string& outDir, const BatchRecord& record, const std::string& ext) {
    const fs::path path = batchReportPath(outDir, record.article, ext);
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        return path;
    }
    const auto legacy = legacyReport(outDir, record.article, ext);
    const auto legacyJson = legacyReport(outDir, record.article, "json");
    if (!legacy || !legacyJson) {
        return std::nullopt;
    }
    const auto text = readWhole(*legacyJson);
    const auto report = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    const auto chars = report.is_object() ? report.find("article_chars") : report.end();
    if (chars == report.end() || !chars->is_number_integer() || chars->get<long long>() != record.characters) {
        return std::nullopt;
    }
    return legacy;
}

// Every file of an out folder is checked when read (completeRecord) and made again by the next run
// when it is not whole, so each is written in one step without waiting for the disk: a flush per
// file, which on ext4 also flushes every other file written meanwhile, made a batch cost twice its
// single runs. flushOutFolder puts everything on disk once, at the end.
std::string writeStep(const std::string& path, std::string_view content) {
    const FileWriteResult written = writeFileAtomically(path, content, nullptr, FileSync::RenameOnly);
    return written.ok() ? std::string() : "cannot write '" + path + "': " + fileWriteCause(written);
}

} // namespace

ArticleListing listBatchArticles(const std::string& folderOrList) {
    ArticleListing listing;
    std::error_code error;
    if (fs::is_directory(folderOrList, error)) {
        fs::directory_iterator entries(folderOrList, error);
        if (error) {
            listing.error = "cannot read the folder '" + folderOrList + "': " + error.message();
            return listing;
        }
        for (const auto& entry : entries) {
            const std::string name = entry.path().filename().string();
            std::error_code ignored;
            if (isArticleFileName(name) && !entry.is_directory(ignored)) {
                listing.articles.push_back({name, entry.path().string()});
            }
        }
        std::sort(listing.articles.begin(), listing.articles.end(),
                  [](const BatchArticle& a, const BatchArticle& b) { return a.name < b.name; });
        return listing;
    }
    const auto list = readWhole(folderOrList);
    if (!list) {
        listing.error = "cannot read '" + folderOrList + "' (a folder of articles or a list of them)";
        return listing;
    }
    const fs::path base = fs::path(folderOrList).parent_path();
    std::set<std::string> seen;
    // Notepad begins a list saved as UTF-8 with a byte order mark.
    std::size_t start = list->starts_with("\xEF\xBB\xBF") ? 3 : 0;
    int lineNumber = 0;
    while (start < list->size()) {
        std::size_t end = list->find('\n', start);
        if (end == std::string::npos) {
            end = list->size();
        }
        std::string line = list->substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        // A file name ends at a zero byte: the rest of the line would name one file and read another.
        if (line.find('\0') != std::string::npos) {
            listing.error = "line " + std::to_string(lineNumber) + " of '" + folderOrList +
                            "' holds a zero byte: it is not a file's path";
            listing.articles.clear();
            return listing;
        }
        const fs::path path = fs::path(line).is_absolute() ? fs::path(line) : base / line;
        const std::string name = path.filename().string();
        if (!seen.insert(name).second) {
            listing.error = "two articles named '" + name + "' in '" + folderOrList + "'";
            listing.articles.clear();
            return listing;
        }
        listing.articles.push_back({name, path.string()});
    }
    return listing;
}

std::string batchReportPath(const std::string& outDir, const std::string& article, const std::string& ext) {
    return (fs::path(outDir) / "reports" / (article + "." + ext)).string();
}

std::string batchRecordPath(const std::string& outDir, const std::string& article) {
    return (fs::path(outDir) / "records" / (article + ".json")).string();
}

std::string prepareOutFolder(const std::string& outDir) {
    std::error_code error;
    for (const char* sub : {"reports", "records"}) {
        fs::create_directories(fs::path(outDir) / sub, error);
        if (error) {
            return "cannot make the folder '" + (fs::path(outDir) / sub).string() + "': " + error.message();
        }
    }
    return {};
}

std::optional<BatchRecord> completeRecord(const std::string& outDir, const std::string& article,
                                          const std::string& hash, bool html) {
    const auto text = readWhole(batchRecordPath(outDir, article));
    if (!text) {
        return std::nullopt;
    }
    auto record = parseRecord(*text);
    if (!record || record->article != article || record->hash != hash || hash.empty() ||
        record->problem != ArticleProblem::None) {
        return std::nullopt;
    }
    // The reports as the batch wrote them: a JSON report that parses, an HTML page that ends.
    const auto reportPath = existingReport(outDir, *record, "json");
    const auto report = reportPath ? readWhole(*reportPath) : std::nullopt;
    if (!report || !nlohmann::json::accept(*report)) {
        return std::nullopt;
    }
    const auto pagePath = existingReport(outDir, *record, "html");
    if (html) {
        const auto page = pagePath ? readWhole(*pagePath) : std::nullopt;
        if (!page || page->find("</html>") == std::string::npos) {
            return std::nullopt;
        }
    }
    // Reports of the earlier layout take this layout's names, where the window and a merge look.
    std::error_code error;
    for (const auto& [path, ext] : {std::pair{reportPath, "json"}, std::pair{pagePath, "html"}}) {
        if (path && *path != fs::path(batchReportPath(outDir, article, ext))) {
            fs::rename(*path, batchReportPath(outDir, article, ext), error);
            if (error) {
                return std::nullopt;
            }
        }
    }
    return record;
}

std::vector<BatchRecord> readRecords(const std::string& outDir, std::vector<std::string>* notes) {
    std::vector<BatchRecord> records;
    std::error_code error;
    fs::directory_iterator entries(fs::path(outDir) / "records", error);
    if (error) {
        return records;
    }
    for (const auto& entry : entries) {
        const std::string file = entry.path().filename().string();
        if (!file.ends_with(".json")) {
            continue; // a temporary file of a write under way
        }
        std::string why = "it cannot be read";
        if (const auto text = readWhole(entry.path())) {
            auto record = parseRecord(*text, &why);
            if (record && record->article + ".json" == file) {
                records.push_back(std::move(*record));
                continue;
            }
            if (record) {
                why = "it is the record of another file";
            }
        }
        if (notes) {
            notes->push_back("left out '" + articleDisplayName(entry.path().string()) + "': " + why);
        }
    }
    std::sort(records.begin(), records.end(),
              [](const BatchRecord& a, const BatchRecord& b) { return a.article < b.article; });
    return records;
}

std::string writeBatchReport(const std::string& path, std::string_view content) {
    return writeStep(path, content);
}

void flushOutFolder(const std::string& outDir) {
    const int fd = ::open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

std::string writeBatchRecord(const std::string& outDir, const BatchRecord& record) {
    return writeStep(batchRecordPath(outDir, record.article), recordJson(record));
}

std::string writeSummaries(const std::string& outDir, const std::vector<BatchRecord>& records) {
    std::string failure = writeStep((fs::path(outDir) / "summary.csv").string(), summaryCsv(records));
    if (failure.empty()) {
        failure = writeStep((fs::path(outDir) / "summary.json").string(), summaryJson(records));
    }
    return failure;
}

void BatchSummary::set(std::size_t index, const BatchRecord& record) {
    Entry entry;
    entry.record = record;
    entry.json = recordJson(record);
    entries_.at(index) = std::move(entry);
}

std::string BatchSummary::write(const std::string& outDir) {
    std::vector<const BatchRecord*> records;
    for (const std::optional<Entry>& entry : entries_) {
        if (entry) {
            records.push_back(&entry->record);
        }
    }
    const std::vector<std::string> columns = summaryEngines(records);
    std::string csv = summaryCsvHeader(columns);
    std::vector<std::string_view> texts;
    int exit = 0;
    for (std::optional<Entry>& entry : entries_) {
        if (!entry) {
            continue;
        }
        if (entry->csvColumns != columns || entry->csv.empty()) {
            entry->csv = summaryCsvLine(entry->record, columns);
            entry->csvColumns = columns;
        }
        csv += entry->csv;
        texts.push_back(entry->json);
        exit = std::max(exit, entry->record.exitStatus);
    }
    std::string failure = writeStep((fs::path(outDir) / "summary.csv").string(), csv);
    if (failure.empty()) {
        failure = writeStep((fs::path(outDir) / "summary.json").string(), summaryJsonOfTexts(texts, exit));
    }
    return failure;
}

std::string mergeOutFolders(const std::vector<std::string>& folders, const std::string& outDir,
                            std::vector<BatchRecord>& merged, std::vector<std::string>& notes) {
    merged.clear();
    notes.clear();
    if (std::string failure = prepareOutFolder(outDir); !failure.empty()) {
        return failure;
    }
    std::map<std::string, BatchRecord> byName;
    for (const std::string& folder : folders) {
        std::error_code error;
        if (!fs::is_directory(fs::path(folder) / "records", error)) {
            return "'" + folder + "' is not a batch's out folder (it has no records folder)";
        }
        for (BatchRecord& record : readRecords(folder, &notes)) {
            // Reports first, the record last, as a batch writes them; the article's reports as one
            // set: one this folder lacks goes, so that no report of an older check stays beside it.
            for (const char* ext : {"json", "html"}) {
                const std::string to = batchReportPath(outDir, record.article, ext);
                const auto from = existingReport(folder, record, ext);
                if (from && fs::equivalent(*from, to, error)) {
                    continue;
                }
                const auto bytes = from ? readWhole(*from) : std::nullopt;
                if (bytes) {
                    if (std::string failure = writeStep(to, *bytes); !failure.empty()) {
                        return failure;
                    }
                } else {
                    fs::remove(to, error);
                }
                if (const auto stale = legacyReport(outDir, record.article, ext)) {
                    fs::remove(*stale, error);
                }
            }
            if (std::string failure = writeBatchRecord(outDir, record); !failure.empty()) {
                return failure;
            }
            byName[record.article] = std::move(record);
        }
    }
    // Records already in the out folder from an earlier merge stay, unless replaced above.
    for (BatchRecord& record : readRecords(outDir, &notes)) {
        byName.try_emplace(record.article, std::move(record));
    }
    for (auto& [name, record] : byName) {
        merged.push_back(std::move(record));
    }
    std::string failure = writeSummaries(outDir, merged);
    flushOutFolder(outDir);
    return failure;
}
