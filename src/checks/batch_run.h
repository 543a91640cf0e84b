#pragma once
// A batch's course, for every front end: the articles listed, those already done for their present
// content kept, the others read, checked one after another by the front end's own runs, and their
// reports, records and summaries written into the out folder (checks/batch_folder.h) as each one
// ends. Knows nothing of threads or windows: the front end checks an article when asked and hears of
// the batch's course through a BatchObserver, both on the batch's thread.

#include "checks/article_reading.h"
#include "checks/batch_folder.h"
#include "checks/report_html.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

struct BatchJob {
    std::string source; // a folder of articles or a list of them
    std::string outDir;
    bool html = false; // the HTML report beside the JSON one
    InputEncoding encoding = InputEncoding::Auto; // how text files are read (checks/article_reading.h)
};

// A checked article: its record of the check and what the HTML page shows besides it.
struct CheckedArticle {
    CheckReport report;
    HtmlReportInput html;
};

// Checks one article as it was read (its text in code page 936, its block quotations); nullopt when
// the check was stopped, so that nothing of the article is written and it is checked again next time.
using ArticleCheck = std::function<std::optional<CheckedArticle>(std::size_t index, const ArticleReading& article)>;

class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    // The articles, and for each its record when it was done before (skipped).
    virtual void batchListed(const std::vector<BatchArticle>& articles,
                             const std::vector<std::optional<BatchRecord>>& done) = 0;
    virtual void articleStarted(std::size_t index) = 0;
    // `elapsed` since the batch started; `left` estimated from the articles checked so far.
    virtual void articleFinished(std::size_t index, const BatchRecord& record, std::chrono::seconds elapsed,
                                 std::chrono::seconds left) = 0;
    // The batch cannot go on: the articles cannot be listed, or the out folder or its summaries
    // cannot be written. (An article whose own files cannot be written gets the problem Unwritable
    // in its record and the batch goes on.)
    virtual void batchFailed(const std::string& problem) = 0;
};

enum class BatchEnd {
    Done,    // every article has its record
    Stopped, // a stop was requested; the article under way was left unrecorded
    Failed,  // see BatchObserver::batchFailed
};

struct BatchOutcome {
    BatchEnd end = BatchEnd::Done;
    std::vector<BatchRecord> records; // of the articles done, in the batch's order
};

// Runs the batch. Each article is read as readArticleBytes reads it; one that cannot be read gets its
// problem in its record and the batch goes on. A stop requested on `stop` ends it after the check under way returns. Never
// throws.
BatchOutcome runBatchJob(const BatchJob& job, const ArticleCheck& check, BatchObserver& observer,
                         std::stop_token stop = {});
