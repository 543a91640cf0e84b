#include "app/cli_batch.h"

#include "checks/batch_folder.h"
#include "checks/report_format.h"
#include "checks/report_html.h"
#include "config/atomic_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

namespace {

constexpr const char* Program = "originality-cli";

// The whole file; nullopt with errno's words in `cause` when it cannot be read.
std::optional<std::string> readArticle(const std::string& path, std::string& cause) {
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
    const int error = errno;
    std::fclose(file);
    if (failed) {
        cause = std::strerror(error);
        return std::nullopt;
    }
    return bytes;
}

std::string nowText() {
    const std::time_t now = std::time(nullptr);
    char when[32] = "";
    std::tm local{};
    if (localtime_r(&now, &local)) {
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    }
    return when;
}

std::string valuesLine(const BatchRecord& record) {
    if (record.problem != ArticleProblem::None) {
        std::string line(articleProblemName(record.problem));
        return record.problemText.empty() ? line : line + " (" + record.problemText + ")";
    }
    std::string line;
    for (const BatchEngineRow& row : record.engines) {
        line += (line.empty() ? "" : ", ") + row.engine + " " +
                (row.value.empty() ? row.status : row.value + " (" + coverageText(row) + ")");
    }
    return line;
}

class Batch {
public:
    Batch(const CliOptions& options, const BatchContext& context) : options_(options), context_(context) {}

    int run() {
        const ArticleListing listing = listBatchArticles(options_.batch);
        if (!listing.error.empty()) {
            return fail(listing.error);
        }
        if (std::string problem = prepareOutFolder(options_.outDir); !problem.empty()) {
            return fail(problem);
        }
        articles_ = listing.articles;
        records_.resize(articles_.size());
        std::size_t pending = 0;
        for (std::size_t i = 0; i < articles_.size(); ++i) {
            std::string cause;
            if (const auto bytes = readArticle(articles_[i].path, cause);
                bytes && articleProblemOf(*bytes) == ArticleProblem::None) {
                records_[i] =
                    completeRecord(options_.outDir, articles_[i].name, contentHash(*bytes), options_.batchHtml);
            }
            pending += records_[i] ? 0 : 1;
        }
        say(std::to_string(articles_.size()) + " article" + (articles_.size() == 1 ? "" : "s") + ", " +
            std::to_string(articles_.size() - pending) + " done before, " + std::to_string(pending) + " to check");
        if (!writeSummary()) {
            return ExitUsage;
        }

        const auto start = std::chrono::steady_clock::now();
        std::size_t checked = 0;
        for (std::size_t i = 0; i < articles_.size(); ++i) {
            if (records_[i]) {
                continue;
            }
            if (context_.stop.stop_requested()) {
                return interrupted();
            }
            say("article " + std::to_string(i + 1) + " of " + std::to_string(articles_.size()) + ": " +
                articles_[i].name);
            std::optional<BatchRecord> record = checkArticle(articles_[i]);
            if (!record) {
                return context_.stop.stop_requested() ? interrupted() : ExitUsage;
            }
            records_[i] = std::move(record);
            if (!writeSummary()) {
                return ExitUsage;
            }
            if (context_.afterArticle) {
                context_.afterArticle();
            }
            ++checked;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
            const long left =
                static_cast<long>(elapsed * static_cast<long>(pending - checked) / static_cast<long>(checked));
            say("article " + std::to_string(i + 1) + " of " + std::to_string(articles_.size()) + ": " +
                valuesLine(*records_[i]) + "; " + clockText(elapsed) + " so far, about " + clockText(left) + " left");
        }
        return summaryExitStatus(doneRecords());
    }

private:
    int fail(const std::string& problem) {
        std::fprintf(context_.progress, "%s: %s\n", Program, problem.c_str());
        return ExitUsage;
    }
    int interrupted() {
        say("stopped; the article under way will be checked again when the batch is run again");
        return std::max(ExitInterrupted, summaryExitStatus(doneRecords()));
    }
    void say(const std::string& line) {
        std::fprintf(context_.progress, "%s\n", line.c_str());
        std::fflush(context_.progress);
    }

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
        if (std::string problem = writeSummaries(options_.outDir, doneRecords()); !problem.empty()) {
            fail(problem);
            return false;
        }
        return true;
    }

    bool write(const std::string& path, std::string_view content) {
        const FileWriteResult written = writeFileAtomically(path, content);
        if (!written.ok()) {
            fail("cannot write '" + path + "': " + fileWriteCause(written));
        }
        return written.ok();
    }

    // The article checked and its files written: reports first, the record last. nullopt when
    // stopped (nothing of the article written) or a file could not be written.
    std::optional<BatchRecord> checkArticle(const BatchArticle& article) {
        std::string cause;
        const auto bytes = readArticle(article.path, cause);
        BatchRecord record;
        if (!bytes) {
            record = recordOfProblem(article.name, {}, ArticleProblem::Unreadable, cause);
        } else if (const ArticleProblem problem = articleProblemOf(*bytes); problem != ArticleProblem::None) {
            record = recordOfProblem(article.name, contentHash(*bytes), problem);
        } else {
            const GbkText text = articleFromBytes(*bytes, options_.encoding);
            const std::string checkedAt = nowText();
            StreamProgress progress(context_.progress, context_.terminal, options_.engines);
            const CheckReport report =
                runChecks(options_, text, context_.settingsPath, progress, context_.stop, context_.routes);
            if (context_.stop.stop_requested()) {
                return std::nullopt;
            }
            if (!write(batchReportPath(options_.outDir, article.name, "json"), formatJson(report))) {
                return std::nullopt;
            }
            if (options_.batchHtml && !write(batchReportPath(options_.outDir, article.name, "html"),
                                             formatHtml(report, {text, checkedAt, context_.segmentLength}))) {
                return std::nullopt;
            }
            record = recordOfReport(article.name, contentHash(*bytes), report);
        }
        if (!write(batchRecordPath(options_.outDir, article.name), recordJson(record))) {
            return std::nullopt;
        }
        return record;
    }

    const CliOptions& options_;
    const BatchContext& context_;
    std::vector<BatchArticle> articles_;
    std::vector<std::optional<BatchRecord>> records_; // per article: its record once done
};

} // namespace

std::string clockText(long seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    return text;
}

int runBatch(const CliOptions& options, const BatchContext& context) {
    return Batch(options, context).run();
}

int runMerge(const CliOptions& options, std::FILE* messages) {
    std::vector<BatchRecord> merged;
    const std::string problem = mergeOutFolders(options.mergeDirs, options.outDir, merged);
    if (!problem.empty()) {
        std::fprintf(messages, "%s: %s\n", Program, problem.c_str());
        return ExitUsage;
    }
    std::fprintf(messages, "%zu article%s from %zu folder%s in %s\n", merged.size(), merged.size() == 1 ? "" : "s",
                 options.mergeDirs.size(), options.mergeDirs.size() == 1 ? "" : "s", options.outDir.c_str());
    return 0;
}
