// A batch's files on any content: the list file, the records and the merge of out folders.
// - A list read with a byte order mark reads as without it; every article listed has a name of its
//   own, without a zero byte or a slash, and a line holding a zero byte refuses the list.
// - A record that parses writes back to itself, with counts in their ranges; a record of any name
//   (bytes) and any texts reads back with that name, and its summary.csv line is fields of RFC 4180
//   (as many as the header has) none of which a spreadsheet program takes for a formula.
// - A merge of two folders of records (names shared, damaged records, reports present or not) holds
//   each valid article once, from the folder given last, with exactly that folder's reports, and
//   summaries that parse.

#include "checks/batch_folder.h"
#include "checks/report_format.h"
#include "fuzz_support.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

const fs::path& scratch();

void removeScratch() {
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
}

const fs::path& scratch() {
    // In memory where there is /dev/shm: a merge ends by putting its folder on disk (syncfs), which
    // on a disk shared with other work costs more than the rest of the run.
    static const fs::path path = [] {
        std::error_code error;
        const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "fuzz-batch-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return fs::path(pattern);
    }();
    // Registered after the path, so run before it goes.
    static const bool removedAtExit = std::atexit(removeScratch) == 0;
    (void)removedAtExit;
    return path;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows of a CSV text as RFC 4180 reads them; nullopt when a quote is left open or stray.
std::optional<std::vector<std::vector<std::string>>> csvRows(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            if (!field.empty() || wasQuoted) {
                return std::nullopt;
            }
            quoted = wasQuoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(std::move(field));
            rows.push_back(std::move(row));
            row.clear();
            field.clear();
            wasQuoted = false;
            ++i;
        } else if (c == '\r' || c == '\n' || wasQuoted) {
            return std::nullopt;
        } else {
            field += c;
        }
    }
    if (quoted || !field.empty() || !row.empty()) {
        return std::nullopt;
    }
    return rows;
}

bool formulaLike(const std::string& field) {
    return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

void checkList(const std::string& list) {
    const fs::path plain = scratch() / "list";
    const fs::path marked = scratch() / "list-marked";
    writeFile(plain, list);
    // One byte-order mark is dropped; a second one belongs to the first line, so a list that
    // already starts with one is compared with itself.
    writeFile(marked, list.starts_with("\xEF\xBB\xBF") ? list : "\xEF\xBB\xBF" + list);
    const ArticleListing listing = listBatchArticles(plain.string());
    const ArticleListing markedListing = listBatchArticles(marked.string());
    FUZZ_CHECK(listing.error.empty() == markedListing.error.empty());
    FUZZ_CHECK(listing.articles.size() == markedListing.articles.size());
    std::set<std::string> names;
    for (std::size_t i = 0; i < listing.articles.size(); ++i) {
        const BatchArticle& article = listing.articles[i];
        FUZZ_CHECK(article.path == markedListing.articles[i].path);
        FUZZ_CHECK(!fuzz::holdsByte(article.path, '\0') && !fuzz::holdsByte(article.name, '/'));
        FUZZ_CHECK(names.insert(article.name).second);
    }
    if (fuzz::holdsByte(list, '\0')) {
        // A zero byte on a line that is not blank or a comment refuses the list.
        std::size_t start = list.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        bool counted = false;
        while (start < list.size()) {
            const std::size_t end = std::min(list.find('\n', start), list.size());
            const std::string_view line = std::string_view(list).substr(start, end - start);
            counted = counted || (fuzz::holdsByte(line, '\0') && !line.starts_with('#'));
            start = end + 1;
        }
        FUZZ_CHECK(!counted || (listing.articles.empty() && !listing.error.empty()));
    }
}

void checkRecordText(const std::string& text) {
    const auto record = parseRecord(text);
    if (!record) {
        return;
    }
    FUZZ_CHECK(!record->article.empty() && record->characters >= 0 && record->exitStatus >= 0 &&
               record->exitStatus <= 255);
    for (const BatchEngineRow& row : record->engines) {
        FUZZ_CHECK(row.checked >= 0 && row.checked <= row.total);
    }
    const std::string written = recordJson(*record);
    const auto again = parseRecord(written);
    FUZZ_CHECK(again && again->article == record->article && recordJson(*again) == written);
}

void checkRecordOf(FuzzedDataProvider& input) {
    BatchRecord record;
    record.article = fuzz::text(input, 48);
    record.hash = fuzz::text(input, 24);
    record.problemText = fuzz::text(input, 24);
    record.characters = input.ConsumeIntegralInRange(0, 1 << 20);
    record.exitStatus = input.ConsumeIntegralInRange(0, 255);
    const int engines = input.ConsumeIntegralInRange(0, 2);
    for (int e = 0; e < engines; ++e) {
        const int total = input.ConsumeIntegralInRange(0, 100);
        record.engines.push_back({e == 0 ? "baidu" : "sogou", fuzz::text(input, 16),
                                  input.ConsumeIntegralInRange(0, total), total, fuzz::text(input, 16),
                                  fuzz::text(input, 8)});
    }
    const auto back = parseRecord(recordJson(record));
    FUZZ_CHECK(back.has_value() == !record.article.empty());
    if (back) {
        FUZZ_CHECK(back->article == record.article);
    }
    const std::vector<std::string> columns = summaryEngines({record});
    const auto rows = csvRows(summaryCsv({record}).substr(3));
    FUZZ_CHECK(rows && rows->size() == 2);
    for (const auto& row : *rows) {
        FUZZ_CHECK(row.size() == 4 + 3 * columns.size());
        for (const std::string& field : row) {
            FUZZ_CHECK(!formulaLike(field));
        }
    }
}

// A file name a batch can have: no slash or zero byte, not "." or "..", not empty.
std::string usableName(std::string name) {
    std::erase_if(name, [](char c) { return c == '/' || c == '\0'; });
    return name.empty() || name == "." || name == ".." ? "a" : name;
}

void checkMerge(FuzzedDataProvider& input) {
    const fs::path folders[] = {scratch() / "out-1", scratch() / "out-2"};
    const fs::path merged = scratch() / "merged";
    const std::string names[] = {"a.txt", "a", "\xD6\xD0\xCE\xC4.txt", usableName(fuzz::text(input, 32))};
    // Per folder and article name: whether its record there is valid, and which reports it has.
    struct Kept {
        bool valid = false;
        bool json = false;
        bool html = false;
    };
    std::map<std::string, Kept> kept[2];
    for (int f = 0; f < 2; ++f) {
        const std::string folder = folders[f].string();
        if (prepareOutFolder(folder) != "") {
            std::abort();
        }
        const int records = input.ConsumeIntegralInRange(0, 3);
        for (int r = 0; r < records; ++r) {
            BatchRecord record;
            record.article = names[input.ConsumeIntegralInRange(0, 3)];
            record.hash = contentHash(record.article);
            record.characters = input.ConsumeIntegralInRange(0, 1000);
            Kept& state = kept[f][record.article];
            if (input.ConsumeBool()) {
                writeFile(batchReportPath(folder, record.article, "json"), "{}");
                state.json = true;
            }
            if (input.ConsumeBool()) {
                writeFile(batchReportPath(folder, record.article, "html"), "<html></html>");
                state.html = true;
            }
            if (input.ConsumeBool()) {
                // A damaged record in the record's place.
                const std::string damaged = fuzz::text(input, 96);
                writeFile(batchRecordPath(folder, record.article), damaged);
                const auto parsed = parseRecord(damaged);
                state.valid = parsed && parsed->article == record.article;
                continue;
            }
            FUZZ_CHECK(writeBatchRecord(folder, record).empty());
            state.valid = true;
        }
    }
    std::map<std::string, Kept> expected;
    for (const auto& folder : kept) {
        for (const auto& [name, state] : folder) {
            if (state.valid) {
                expected[name] = state;
            }
        }
    }
    std::vector<BatchRecord> result;
    std::vector<std::string> notes;
    FUZZ_CHECK(mergeOutFolders({folders[0].string(), folders[1].string()}, merged.string(), result, notes).empty());
    FUZZ_CHECK(result.size() == expected.size());
    for (const BatchRecord& record : result) {
        const auto it = expected.find(record.article);
        FUZZ_CHECK(it != expected.end());
        FUZZ_CHECK(fs::exists(batchReportPath(merged.string(), record.article, "json")) == it->second.json);
        FUZZ_CHECK(fs::exists(batchReportPath(merged.string(), record.article, "html")) == it->second.html);
    }
    const auto summary = nlohmann::json::parse(readFile(merged / "summary.json"), nullptr, false);
    FUZZ_CHECK(summary.is_object() && summary["articles"].size() == result.size());
    const auto rows = csvRows(readFile(merged / "summary.csv").substr(3));
    FUZZ_CHECK(rows && rows->size() == result.size() + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::error_code ignored;
    for (const char* sub : {"out-1", "out-2", "merged"}) {
        fs::remove_all(scratch() / sub, ignored);
    }
    checkList(fuzz::text(input, 512));
    checkRecordText(fuzz::text(input, 512));
    checkRecordOf(input);
    checkMerge(input);
    return 0;
}
