#pragma once
// A batch's files. The articles come from a folder (its articles by their names' endings: .txt, .md,
// .docx, .pdf, and .doc and .wps to be named as not read; sorted by name) or from a list
// file (one path a line, relative to the list's folder; a byte order mark at its start, blank lines
// and lines starting with "#" skipped). The out folder holds, per article NAME (the file's name, as
// bytes):
//
//   reports/NAME.json   the check's JSON report; NAME.html when asked
//   records/NAME.json   the article's record (batch_record.h), written last: its presence with the
//                       article's current hash, beside whole reports, says the article is done
//   summary.csv, summary.json
//
// Earlier versions named reports STEM.json (NAME without ".txt"), which "a" and "a.txt" shared: such
// a report is taken over (renamed) for an article ending in ".txt" when no article STEM has a record
// beside it and the report counts the record's characters.
//
// Every file is written whole in one step (config/atomic_file.h), so a run killed at any moment
// leaves each file as it was or complete. The window and the command-line checker share this
// layout, so either can take over the other's folder.

#include "checks/batch_record.h"

#include <string>
#include <vector>

struct BatchArticle {
    std::string name; // the file's name, unique in the batch
    std::string path; // where to read it
};

struct ArticleListing {
    std::vector<BatchArticle> articles;
    // Why there is no list (a missing folder, two articles of one name, a line holding a zero byte);
    // empty when fine.
    std::string error;
};

// The articles of a folder or a list file. Never throws.
ArticleListing listBatchArticles(const std::string& folderOrList);

// The paths of an article's files in an out folder; ext "json" or "html".
std::string batchReportPath(const std::string& outDir, const std::string& article, const std::string& ext);
std::string batchRecordPath(const std::string& outDir, const std::string& article);

// Makes the out folder and its sub-folders; the error's words when that fails, else empty.
std::string prepareOutFolder(const std::string& outDir);

// The record of an article kept in the out folder, when it is complete: readable, for this
// content hash, with its JSON report (and the HTML one when `html`) beside it. nullopt otherwise.
std::optional<BatchRecord> completeRecord(const std::string& outDir, const std::string& article,
                                          const std::string& hash, bool html);

// Every readable record of an out folder, sorted by article name. A file of records/ that is not
// a whole record for its name is left out, with a line saying which and why added to `notes` when
// given.
std::vector<BatchRecord> readRecords(const std::string& outDir, std::vector<std::string>* notes = nullptr);

// A report; an article's record, after its reports. Each in one step, without waiting for the
// disk: a file that a power cut leaves empty only means that its article is checked again. The
// failure's words, empty when written (also for a name too long for the file system: the batch
// gives that article the problem Unwritable and goes on).
std::string writeBatchReport(const std::string& path, std::string_view content);
std::string writeBatchRecord(const std::string& outDir, const BatchRecord& record);
// Puts everything written into the out folder on disk (the end of a batch or a merge).
void flushOutFolder(const std::string& outDir);

// Writes summary.csv and summary.json of the records, in their order, each in one step. The
// failure's words, empty when both were written.
std::string writeSummaries(const std::string& outDir, const std::vector<BatchRecord>& records);

// A batch's summaries kept as each record's lines, so that rewriting them after every article costs
// the writing and not the making of every line again. Not thread-safe.
class BatchSummary {
public:
    explicit BatchSummary(std::size_t articles) : entries_(articles) {}
    // The record of the article at `index` of the batch.
    void set(std::size_t index, const BatchRecord& record);
    // Writes summary.csv and summary.json of the records set, in the batch's order, as
    // writeSummaries does; the failure's words, empty when both were written.
    std::string write(const std::string& outDir);

private:
    struct Entry {
        BatchRecord record;
        std::string json;
        std::string csv;                     // for the columns csvColumns
        std::vector<std::string> csvColumns; // the engine columns csv was made for
    };
    std::vector<std::optional<Entry>> entries_;
};

// Merges out folders into `outDir`: every article's record with its reports as one set (an article
// in several folders: the one from the folder given last, its reports replacing the earlier ones
// and an earlier report it lacks removed), then the summaries over all of them, sorted by article
// name. The merged records come back in `merged`; records left out (damaged, numbers out of range)
// are named in `notes`. The failure's words, empty when done.
std::string mergeOutFolders(const std::vector<std::string>& folders, const std::string& outDir,
                            std::vector<BatchRecord>& merged, std::vector<std::string>& notes);
