#include "checks/batch_folder.h"

#include "config/atomic_file.h"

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

std::string stemOf(const std::string& article) {
    return article.ends_with(".txt") && article.size() > 4 ? article.substr(0, article.size() - 4) : article;
}

std::string writeStep(const std::string& path, std::string_view content) {
    const FileWriteResult written = writeFileAtomically(path, content);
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
            if (name.ends_with(".txt") && !entry.is_directory(ignored)) {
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
    std::size_t start = 0;
    while (start < list->size()) {
        std::size_t end = list->find('\n', start);
        if (end == std::string::npos) {
            end = list->size();
        }
        std::string line = list->substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (line.empty() || line.starts_with('#')) {
            continue;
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
    return (fs::path(outDir) / "reports" / (stemOf(article) + "." + ext)).string();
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
    std::error_code error;
    if (!fs::is_regular_file(batchReportPath(outDir, article, "json"), error) ||
        (html && !fs::is_regular_file(batchReportPath(outDir, article, "html"), error))) {
        return std::nullopt;
    }
    return record;
}

std::vector<BatchRecord> readRecords(const std::string& outDir) {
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
        if (const auto text = readWhole(entry.path())) {
            if (auto record = parseRecord(*text); record && record->article + ".json" == file) {
                records.push_back(std::move(*record));
            }
        }
    }
    std::sort(records.begin(), records.end(),
              [](const BatchRecord& a, const BatchRecord& b) { return a.article < b.article; });
    return records;
}

std::string writeSummaries(const std::string& outDir, const std::vector<BatchRecord>& records) {
    std::string failure = writeStep((fs::path(outDir) / "summary.csv").string(), summaryCsv(records));
    if (failure.empty()) {
        failure = writeStep((fs::path(outDir) / "summary.json").string(), summaryJson(records));
    }
    return failure;
}

std::string mergeOutFolders(const std::vector<std::string>& folders, const std::string& outDir,
                            std::vector<BatchRecord>& merged) {
    merged.clear();
    if (std::string failure = prepareOutFolder(outDir); !failure.empty()) {
        return failure;
    }
    std::map<std::string, BatchRecord> byName;
    for (const std::string& folder : folders) {
        std::error_code error;
        if (!fs::is_directory(fs::path(folder) / "records", error)) {
            return "'" + folder + "' is not a batch's out folder (it has no records folder)";
        }
        for (BatchRecord& record : readRecords(folder)) {
            // Reports first, the record last, as a batch writes them.
            for (const char* ext : {"json", "html"}) {
                const std::string from = batchReportPath(folder, record.article, ext);
                const std::string to = batchReportPath(outDir, record.article, ext);
                if (fs::equivalent(from, to, error)) {
                    continue;
                }
                if (const auto bytes = readWhole(from)) {
                    if (std::string failure = writeStep(to, *bytes); !failure.empty()) {
                        return failure;
                    }
                }
            }
            if (std::string failure = writeStep(batchRecordPath(outDir, record.article), recordJson(record));
                !failure.empty()) {
                return failure;
            }
            byName[record.article] = std::move(record);
        }
    }
    // Records already in the out folder from an earlier merge stay, unless replaced above.
    for (BatchRecord& record : readRecords(outDir)) {
        byName.try_emplace(record.article, std::move(record));
    }
    for (auto& [name, record] : byName) {
        merged.push_back(std::move(record));
    }
    return writeSummaries(outDir, merged);
}
