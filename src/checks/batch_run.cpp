/*
 * Runs one batch on the calling thread. It lists the articles and prepares the out folder. Each
 * article whose present bytes already have a complete record in the out folder is taken as done;
 * the others are checked one by one through the front end's ArticleCheck. After each check, the
 * article's reports, its record and the summaries are written before the next article starts.
 * Batch holds the job, the callbacks and one optional record per article; records_ and summary_
 * are always set together, so each summary written matches the records known. Every return from
 * run goes through outcome, which calls flushOutFolder and hands back the records done so far.
 */
#include "checks/batch_run.h"

#include "checks/report_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The whole file; nullopt with errno's words in `cause` when it cannot be read.
std::optional<std::string> readArticle(const std::string& path, std::string& cause) {
    // Binary mode, so the bytes reach contentHash and readArticleBytes exactly as stored, with no
    // line-end translation.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        cause = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, n);
    }
    const bool failed = std::ferror(file);
    // errno is saved before fclose, which may overwrite it.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        cause = std::strerror(error);
        return std::nullopt;
    }
    return bytes;
}

class Batch {
public:
    Batch(const BatchJob& job, const ArticleCheck& check, BatchObserver& observer, std::stop_token stop)
        : job_(job), check_(check), observer_(observer), stop_(std::move(stop)) {}

    BatchOutcome run() {
        const ArticleListing listing = listBatchArticles(job_.source);
        if (!listing.error.empty()) {
            return fail(listing.error);
        }
        if (std::string problem = prepareOutFolder(job_.outDir); !problem.empty()) {
            return fail(problem);
        }
        articles_ = listing.articles;
        // One slot per listed article, so the index i names the same article in articles_,
        // records_, the summary and every observer call.
        records_.resize(articles_.size());
        summary_ = BatchSummary(articles_.size());
        std::size_t pending = 0;
        for (std::size_t i = 0; i < articles_.size(); ++i) {
            std::string cause;
            // A record made for these bytes is done, whatever their format; a file that cannot be
            // read is tried again.
            if (const auto bytes = readArticle(articles_[i].path, cause); bytes && !bytes->empty()) {
                records_[i] = completeRecord(job_.outDir, articles_[i].name, contentHash(*bytes), job_.html);
            }
            if (records_[i]) {
                summary_.set(i, *records_[i]);
            }
            // pending counts the articles still to check; it is the base of the time estimate
            // below.
            pending += records_[i] ? 0 : 1;
        }
        observer_.batchListed(articles_, records_);
        // The summary is written once before any check, so a batch stopped at its first article
        // still leaves summaries of the articles skipped as done.
        if (!writeSummary()) {
            return outcome(BatchEnd::Failed);
        }

        const auto start = std::chrono::steady_clock::now();
        std::size_t checked = 0;
        for (std::size_t i = 0; i < articles_.size(); ++i) {
            if (records_[i]) {
                continue;
            }
            // A stop is looked at before each article, so a batch stopped between articles starts
            // none.
            if (stop_.stop_requested()) {
                return outcome(BatchEnd::Stopped);
            }
            observer_.articleStarted(i);
            std::optional<BatchRecord> record = checkArticle(i);
            if (!record) {
                return outcome(BatchEnd::Stopped);
            }
            records_[i] = std::move(record);
            summary_.set(i, *records_[i]);
            if (!writeSummary()) {
                return outcome(BatchEnd::Failed);
            }
            ++checked;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
            // checked is at least 1 here, so there is no division by zero. Worked example: pending
            // 10, checked 2, elapsed 60 s gives left = 60 × 8 / 2 = 240 s. Elapsed is whole
            // seconds, so the first articles of a fast batch can give 0.
            const auto left = elapsed * static_cast<long>(pending - checked) / static_cast<long>(checked);
            observer_.articleFinished(i, *records_[i], elapsed, left);
        }
        return outcome(BatchEnd::Done);
    }

private:
    BatchOutcome fail(const std::string& problem) {
        observer_.batchFailed(problem);
        return outcome(BatchEnd::Failed);
    }
    BatchOutcome outcome(BatchEnd end) const {
        flushOutFolder(job_.outDir);
        return {end, doneRecords()};
    }

    // Copies the filled slots in the batch's order and skips the articles not yet done.
    std::vector<BatchRecord> doneRecords() const {
        std::vector<BatchRecord> done;
        for (const auto& record : records_) {
            if (record) {
                done.push_back(*record);
            }
        }
        return done;
    }

    bool writeSummary() {
        if (std::string problem = summary_.write(job_.outDir); !problem.empty()) {
            observer_.batchFailed(problem);
            return false;
        }
        return true;
    }

    // The article checked and its files written: reports first, the record last. nullopt when
    // stopped (nothing of the article written). An article whose files cannot be written (a name
    // too long for the file system, ...) comes back with the problem Unwritable, so that the batch
    // goes on with the next one and checks this one again next time.
    std::optional<BatchRecord> checkArticle(std::size_t index) {
        const BatchArticle& article = articles_[index];
        std::string cause;
        const auto bytes = readArticle(article.path, cause);
        BatchRecord record;
        std::string unwritten;
        if (!bytes) {
            record = recordOfProblem(article.name, {}, ArticleProblem::Unreadable, cause);
        } else if (const ArticleReading reading = readArticleBytes(*bytes, article.path, job_.encoding);
                   reading.problem != ArticleProblem::None) {
            record = recordOfProblem(article.name, contentHash(*bytes), reading.problem,
                                     articleProblemNote(reading.problem, reading.cause));
        } else {
            const std::optional<CheckedArticle> checked = check_(index, reading);
            // A stop seen after the check returns also yields nullopt, so a finished check is
            // discarded rather than written while stopping.
            if (!checked || stop_.stop_requested()) {
                return std::nullopt;
            }
            record = recordOfReport(article.name, contentHash(*bytes), checked->report);
            // The HTML report is tried only once the JSON report is written, so unwritten holds
            // the first failure.
            unwritten =
                writeBatchReport(batchReportPath(job_.outDir, article.name, "json"), formatJson(checked->report));
            if (unwritten.empty() && job_.html) {
                unwritten = writeBatchReport(batchReportPath(job_.outDir, article.name, "html"),
                                             formatHtml(checked->report, checked->html));
            }
        }
        if (unwritten.empty()) {
            unwritten = writeBatchRecord(job_.outDir, record);
        } else {
            // The record says what went wrong; that it may not be written either changes nothing.
            markUnwritable(record, unwritten);
            writeBatchRecord(job_.outDir, record);
        }
        // This is reached only when the reports were written but the record was not; an article
        // already recorded with its own problem (Empty, Damaged, ...) keeps that problem.
        if (!unwritten.empty() && record.problem == ArticleProblem::None) {
            markUnwritable(record, unwritten);
        }
        return record;
    }

    static void markUnwritable(BatchRecord& record, const std::string& cause) {
        record.problem = ArticleProblem::Unwritable;
        record.problemText = cause;
        // std::max keeps a larger exit status already in the record.
        record.exitStatus = std::max(record.exitStatus, ExitUsage);
    }

    const BatchJob& job_;
    const ArticleCheck& check_;
    BatchObserver& observer_;
    std::stop_token stop_;
    std::vector<BatchArticle> articles_;
    std::vector<std::optional<BatchRecord>> records_; // per article: its record once done
    BatchSummary summary_{0};
};

} // namespace

// The Batch lives only for this call, so the references it keeps to job, check and observer stay
// valid throughout run.
BatchOutcome runBatchJob(const BatchJob& job, const ArticleCheck& check, BatchObserver& observer,
                         std::stop_token stop) {
    return Batch(job, check, observer, std::move(stop)).run();
}
