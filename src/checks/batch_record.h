#pragma once
// What a batch keeps of each article: a small record (its name, content hash, size and each
// engine's value, coverage and status) from which the batch's summaries are made, and the summary
// formats themselves. Pure functions over plain values.

#include "checks/check_report.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Why an article could not be checked at all; None for an article that was checked.
enum class ArticleProblem {
    None,
    Unreadable,  // the file could not be read
    Empty,       // no bytes, or only white space
    NotText,     // a zero byte, or neither valid UTF-8 nor GBK
    Unwritable,  // checked, but its report or record could not be written (a name too long, ...)
    Unsupported, // a kind of file that is not read: an old Word (.doc) or WPS file, a picture, ...
    Damaged,     // a .docx or .pdf that cannot be opened as one
    Encrypted,   // a document locked by a password
    Scanned,     // a PDF of page images without a text layer
};

// "unreadable", "empty", "not-text", "unwritable", "unsupported", "damaged", "encrypted", "scanned";
// "" for None.
std::string_view articleProblemName(ArticleProblem problem);
std::optional<ArticleProblem> parseArticleProblem(std::string_view name);

// The problem with a file's bytes as an article, None when they can be checked.
ArticleProblem articleProblemOf(std::string_view bytes);

struct BatchEngineRow {
    std::string engine;  // profile key
    std::string value;   // e.g. "66.67%"; empty without a value
    int checked = 0;     // segments checked
    int total = 0;       // segments of the article
    std::string status;  // statusName, e.g. "scored"
    std::string stopped; // stopReasonName; empty unless stopped
};

struct BatchRecord {
    std::string article; // the file's name as the file system holds it (bytes), unique in the batch
    std::string hash;    // contentHash of the file's bytes; empty when unreadable
    ArticleProblem problem = ArticleProblem::None;
    std::string problemText; // for Unreadable and Unwritable: the system's words for the cause
    int characters = 0;      // the article's characters as the runs counted them
    int exitStatus = 0;      // the checker's exit status for this article alone
    std::vector<BatchEngineRow> engines;
};

// A hash of the content that tells a changed article from the one checked: "fnv1a64:" and 16 hex
// digits.
std::string contentHash(std::string_view bytes);

// The record of a checked article.
BatchRecord recordOfReport(const std::string& article, const std::string& hash, const CheckReport& report);
// The record of an article that could not be checked; exit status ExitUsage.
BatchRecord recordOfProblem(const std::string& article, const std::string& hash, ArticleProblem problem,
                            const std::string& problemText = {});

// A file name as people read it (UTF-8): as it is when it is UTF-8, else read as GB18030 (the
// names of a zip made on Chinese Windows), else with U+FFFD for each byte that reads as neither.
std::string articleDisplayName(std::string_view name);

// One JSON object, one line. "article" is the name as articleDisplayName shows it; a name that is
// not UTF-8 also goes into "article_bytes" as hex digits, from which parseRecord takes it back
// byte for byte. parseRecord reads a record back; nullopt for anything else, also for a number out
// of its range (a damaged file), with the reason in `why` when given. Never throws.
std::string recordJson(const BatchRecord& record);
std::optional<BatchRecord> parseRecord(std::string_view json, std::string* why = nullptr);

// "3/4": checked of total segments; empty for an engine that had no segment.
std::string coverageText(const BatchEngineRow& row);

// The engines that appear in the records: those of the engine table in its order, then any other
// (a record written with another table) in the order they first appear.
std::vector<std::string> summaryEngines(const std::vector<const BatchRecord*>& records);
std::vector<std::string> summaryEngines(const std::vector<BatchRecord>& records);

// UTF-8 with a byte order mark, CR LF line ends, every field as csvCell writes it: a header line
// article,characters,problem,exit,<engine> value,<engine> coverage,<engine> status,... for every
// engine of summaryEngines, then one line per record in the given order, the article named as
// articleDisplayName shows it. The status of a stopped run says why, e.g. "stopped:refused".
std::string summaryCsv(const std::vector<BatchRecord>& records);
// The parts of summaryCsv: its header line for the engine columns, and a record's line.
std::string summaryCsvHeader(const std::vector<std::string>& engines);
std::string summaryCsvLine(const BatchRecord& record, const std::vector<std::string>& engines);
// {"articles": [record, ...], "exit": largest exit status} on one line.
std::string summaryJson(const std::vector<BatchRecord>& records);
// The same from the records' recordJson texts, for a front end that keeps them.
std::string summaryJsonOfTexts(const std::vector<std::string_view>& recordTexts, int exitStatus);
// The largest exit status of the records (0 for none).
int summaryExitStatus(const std::vector<BatchRecord>& records);
