// The history of checks: what a check leaves in it comes back as it was, earlier readings answer a
// run's segments without a query (and only the readings that may), and a history that is damaged,
// locked or newer than the program fails with its kind.

#include "checks_test_support.h"

#include "checks/check_history.h"
#include "checks/check_report.h"
#include "checks/report_format.h"
#include "checks/report_html.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Seconds in a day, so that Now + 7 * Day lands exactly on a seven-day reuse bound and Now + 7 *
// Day + 1 lands one second past it.
constexpr std::int64_t Day = 86400;
// A fixed clock handed to both HistoryReadings and checkRun, so that the readAt of fresh rows and
// the checkedAt of kept checks can be compared exactly.
constexpr std::int64_t Now = 1797193800; // 2026-12-13T20:30:00Z

// Whether a query's segment has a hit: a fixed rule on its text, so that every run finds the same.
bool hasHit(const std::string& utf8) {
    // Depends only on the segment's bytes, so checking the same article twice gives every segment
    // the same state, and the reuse tests can compare the two runs row by row.
    return std::hash<std::string>()(utf8) % 3 == 0;
}

// Baidu on the local server, answering every segment; a segment whose text `refuse` accepts is
// refused.
class CountingEngine {
public:
    // FakeEngines calls this handler for every query it receives, and records the query before or
    // while answering it.
    CountingEngine()
        : engines_([this](const EngineQuery& q) {
              // Refusal is checked first, so a refused segment gets a 429 and never a results
              // page.
              if (refuse_ && refuse_(q.text)) {
                  return Reply{429, "text/plain", "too many requests", {}};
              }
              // The highlight's length is the only thing that differs between a text with a hit
              // and one without: six leading characters when hasHit accepts it, five otherwise.
              const std::vector<std::string> highlights = {leadingChars(q.text, hasHit(q.text) ? 6 : 5)};
              return Reply{200, "text/html; charset=utf-8", resultsPage(EngineId::Baidu, highlights), {}};
          }) {}
    // Every query goes to the Baidu profile of this engine's own FakeEngines.
    EngineProfile profile() const { return engines_.profile(EngineId::Baidu); }
    // A running total over the engine's whole life, refused queries included; checkAndKeep takes
    // the difference around one run.
    std::size_t requests() const { return engines_.queries().size(); }
    // An empty function clears the rule, because the handler tests refuse_ before calling it.
    void refuseWhen(std::function<bool(const std::string&)> refuse) { refuse_ = std::move(refuse); }

private:
    // Declared before engines_ so that it is constructed first; the handler that engines_ is built
    // with reads it through this.
    std::function<bool(const std::string&)> refuse_;
    FakeEngines engines_;
};

// What one checkAndKeep call produced, with requests holding only the queries made during that
// run.
struct Checked {
    RunSummary summary;
    EngineReport report;
    std::size_t requests = 0;
};

// One run of the engine over the article with the history's readings (reuseDays of them, counted
// back from `now`), then kept in the history as read at `now`.
Checked checkAndKeep(CountingEngine& engine, CheckHistory& history, const GbkText& article, int reuseDays,
                     std::int64_t now = Now) {
    // The engine may already have served earlier runs, so the count is taken before the run and
    // subtracted afterwards.
    const std::size_t before = engine.requests();
    // Built before the run and passed in through input.earlier; with reuseDays 0 it should lend
    // nothing, which the BoundsOfReuse case relies on.
    HistoryReadings readings(history, reuseDays, now);
    FakeWindow window(article);
    ReportBuilder builder(engine.profile());
    // Forwards every run event first to the window and then to the builder, so the window drives
    // the run while the builder collects the report that is kept.
    struct Both : RunObserver {
        FakeWindow& window;
        ReportBuilder& builder;
        Both(FakeWindow& w, ReportBuilder& b) : window(w), builder(b) {}
        // The comma operator runs both calls in order, left to right.
        void runStarted(int chars, int total) override { window.runStarted(chars, total), builder.runStarted(chars, total); }
        void segmentStarted(int row, const GbkText& text) override {
            window.segmentStarted(row, text), builder.segmentStarted(row, text);
        }
        void segmentFinished(const SegmentResult& r) override { window.segmentFinished(r), builder.segmentFinished(r); }
        void runFinished(const RunSummary& s) override { window.runFinished(s), builder.runFinished(s); }
    } both(window, builder);
    CheckRunInput input;
    input.article = article;
    // Matches TestArticle's ten-character pieces, so an article of 20 pieces is asked as 20
    // segments, as the request counts below expect.
    input.segmentLength = 10;
    // Short pauses keep the refused-segment case from stalling the test while still letting the
    // retry and back-off paths run.
    input.retryPause = std::chrono::milliseconds(10);
    input.minimumBackOff = std::chrono::milliseconds(20);
    input.maximumBackOff = std::chrono::milliseconds(40);
    input.earlier = &readings;
    // The run sees the same instant as the readings, so a freshly read row gets readAt equal to
    // now.
    input.now = [now] { return now; };
    const EngineProfile profile = engine.profile();
    const auto route = standardRoute(profile);
    Checked checked;
    checked.summary = checkRun(profile, input, *route, both, window);
    checked.report = builder.report();
    // Only this run's queries; zero means every segment was answered from the history.
    checked.requests = engine.requests() - before;
    CheckRecord record;
    record.title = checkTitle(article);
    record.article = article;
    // The time the kept rows count as read; a later check measures reuseDays back from its own now
    // against this value.
    record.checkedAt = now;
    record.segmentLength = 10;
    record.report.engines.push_back(checked.report);
    // Kept with the engine's rows; a second check through another FakeEngines is expected to ask
    // everything again, as the "another host" case shows.
    record.hosts[profile.key] = readingHost(profile);
    // EXPECT rather than ASSERT, because ASSERT cannot return from a function that yields a value;
    // a failed record is reported, but the run's result is still returned.
    EXPECT_TRUE(history.record(record).error.ok());
    return checked;
}

// Thirty seconds is the default wait for a locked file; the locked-history test passes 100 ms so
// that Busy comes back quickly.
std::unique_ptr<CheckHistory> openIn(const ScratchDir& dir, std::chrono::milliseconds busyWait = std::chrono::seconds(30)) {
    OpenedHistory opened = openHistory(dir.file("history.sqlite"), busyWait);
    EXPECT_TRUE(opened.error.ok()) << opened.error.detail;
    return std::move(opened.store);
}

// Counts the rows that were answered from earlier readings instead of a query.
int reusedRows(const EngineReport& report) {
    return static_cast<int>(std::count_if(report.segments.begin(), report.segments.end(),
                                          [](const SegmentResult& s) { return s.reused; }));
}

TEST(HistoryReuse, SameArticleAgainAsksNothingAndScoresTheSame) {
    ScratchDir dir;
    const auto history = openIn(dir);
    CountingEngine engine;
    const TestArticle article(20, 10);

    // Empty history: each of the 20 segments is asked once, and none is reused.
    const Checked first = checkAndKeep(engine, *history, article.text(), 7);
    EXPECT_EQ(first.requests, 20u);
    EXPECT_EQ(reusedRows(first.report), 0);

    // One day later is inside the 7-day bound, so all 20 rows should come from the first run.
    const Checked again = checkAndKeep(engine, *history, article.text(), 7, Now + Day);
    EXPECT_EQ(again.requests, 0u);
    EXPECT_EQ(again.summary.caption, first.summary.caption);
    EXPECT_EQ(again.summary.checkedCount, first.summary.checkedCount);
    EXPECT_EQ(reusedRows(again.report), 20);
    for (std::size_t i = 0; i < again.report.segments.size(); ++i) {
        const SegmentResult& fresh = first.report.segments[i];
        const SegmentResult& reused = again.report.segments[i];
        SCOPED_TRACE(i);
        // Not Now + Day: the reading keeps the time its page was first read.
        EXPECT_EQ(reused.readAt, Now) << "a reused row says when its page was read";
        EXPECT_EQ(reused.state, fresh.state);
        EXPECT_EQ(reused.hits, fresh.hits);
        EXPECT_EQ(reused.queryAddress, fresh.queryAddress);
        EXPECT_EQ(reused.sources.size(), fresh.sources.size());
    }
}

TEST(HistoryReuse, OnlyChangedSegmentsAreAskedAgain) {
    ScratchDir dir;
    const auto history = openIn(dir);
    CountingEngine engine;
    TestArticle article(20, 10);
    const Checked first = checkAndKeep(engine, *history, article.text(), 7);

    // Two segments of twenty (10 %) rewritten.
    article.segments[4] = poolText(5, 10);
    article.segments[15] = poolText(25, 10);
    const Checked edited = checkAndKeep(engine, *history, article.text(), 7, Now + 60);
    // With 2 of 20 asked, 2 × 100 = 200 ≤ 20 × 15 = 300, that is at most 15 % of the first run's
    // queries.
    EXPECT_LE(edited.requests * 100, first.requests * 15);
    EXPECT_EQ(edited.requests, 2u);
    for (const SegmentResult& s : edited.report.segments) {
        const bool changed = s.row == 5 || s.row == 16;
        EXPECT_EQ(s.reused, !changed) << "row " << s.row;
        // Rewritten rows are read at the second check's time; the others keep Now from the first
        // check.
        EXPECT_EQ(s.readAt, changed ? Now + 60 : Now) << "row " << s.row;
    }
}

TEST(HistoryReuse, BoundsOfReuse) {
    struct Case {
        const char* name;
        int reuseDays;
        std::int64_t secondCheckAt;
        bool otherHost; // the second check asks the same engine at another host
        std::size_t requests;
    };
    // Every case keeps a first check of 5 segments at Now; a second check either reuses all of
    // them (0 queries) or asks all 5. The bound is inclusive: exactly 7 days old is still reused.
    const Case cases[] = {
        {"within the bound", 7, Now + 7 * Day, false, 0},
        {"older than the bound", 7, Now + 7 * Day + 1, false, 5},
        {"reuse turned off (0, as --fresh makes it)", 0, Now + 1, false, 5},
        {"another host of the engine", 7, Now + 1, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const auto history = openIn(dir);
        CountingEngine engine;
        // Used only by the otherHost case; it is a separate FakeEngines, so it is a separate host
        // of the same engine.
        CountingEngine other;
        const TestArticle article(5, 10);
        checkAndKeep(engine, *history, article.text(), 7);
        const Checked second = checkAndKeep(c.otherHost ? other : engine, *history, article.text(), c.reuseDays, c.secondCheckAt);
        EXPECT_EQ(second.requests, c.requests);
    }
}

TEST(HistoryReuse, UncheckedAndRefusedSegmentsAreAskedAgain) {
    ScratchDir dir;
    const auto history = openIn(dir);
    CountingEngine engine;
    const TestArticle article(6, 10);
    // The engine refuses the third segment; the window goes on (OK), so the segment stays unchecked.
    engine.refuseWhen([&](const std::string& text) { return text == article.segments[2]; });
    const Checked first = checkAndKeep(engine, *history, article.text(), 7);
    ASSERT_EQ(first.report.segments[2].state, SegmentState::Unchecked);
    // A readAt of 0 marks a row that was never read, so the second check must ask it again.
    EXPECT_EQ(first.report.segments[2].readAt, 0);

    engine.refuseWhen(nullptr);
    const Checked second = checkAndKeep(engine, *history, article.text(), 7, Now + 60);
    // Only the formerly refused segment is asked; the other five come from the history.
    EXPECT_EQ(second.requests, 1u);
    EXPECT_FALSE(second.report.segments[2].reused);
    EXPECT_EQ(second.report.segments[2].state, SegmentState::Hits);
    // All six rows are now checked, five reused and one fresh.
    EXPECT_EQ(second.summary.checkedCount, 6);
}

// A report with what a check can hold: sources with highlights, an unchecked row, texts that are
// code page 936 bytes (and a quote and a line break), a stopped engine with its opened address.
CheckReport sampleReport() {
    CheckReport report;
    report.articleChars = 12;
    EngineReport baidu;
    baidu.key = "baidu";
    baidu.tabText = gbk("百度");
    baidu.started = baidu.finished = true;
    baidu.articleChars = 12;
    SegmentResult hit;
    hit.row = 1;
    hit.text = gbk("春眠\"不觉\r\n晓");
    hit.state = SegmentState::Hits;
    hit.hits = 1;
    hit.queryAddress = "http://h/s?wd=%B4%BA";
    // The second source has empty fields, so the test also covers empty strings coming back as
    // empty and not as missing.
    hit.sources = {{gbk("标题：一"), "http://h/link?url=1", "h.example/1", gbk("春眠不觉晓，处处闻啼鸟"), {gbk("春眠不觉"), gbk("晓")}},
                   {gbk("二"), "", "", gbk(""), {}}};
    hit.readAt = Now - Day;
    // A reused row with a readAt one day back, so both fields have to survive storage.
    hit.reused = true;
    SegmentResult unchecked;
    unchecked.row = 2;
    unchecked.text = gbk("夜来风雨声");
    unchecked.queryAddress = "http://h/s?wd=%D2%B9";
    // The state is left at its default, and the row carries only a failure, as a row that was
    // never answered does.
    unchecked.failure = FetchFailure::TimedOut;
    baidu.segments = {hit, unchecked};
    baidu.summary = {RunOutcome::Scored, StopReason::None, FetchFailure::None, 0, 1, 2, gbk("0%"), scoreGrade(0), false};
    report.engines.push_back(baidu);
    EngineReport sogou;
    sogou.key = "sogou";
    sogou.tabText = gbk("搜狗");
    sogou.started = sogou.finished = true;
    // Stopped by refusal with no segments, so a report with an empty engine and its openedAddress
    // is stored too.
    sogou.summary.outcome = RunOutcome::Stopped;
    sogou.summary.stopReason = StopReason::Refused;
    sogou.summary.stopFailure = FetchFailure::Refused;
    sogou.openedAddress = "http://h/web?query=x";
    report.engines.push_back(sogou);
    return report;
}

TEST(HistoryStore, PastCheckComesBackAsItWasReported) {
    ScratchDir dir;
    const auto history = openIn(dir);
    CheckRecord record;
    record.title = "春眠";
    record.article = gbk("春眠\"不觉\r\n晓夜来风雨声");
    record.checkedAt = Now;
    record.segmentLength = 10;
    record.report = sampleReport();
    const HistoryResult<std::int64_t> id = history->record(record);
    ASSERT_TRUE(id.error.ok()) << id.error.detail;

    const HistoryResult<std::optional<CheckRecord>> back = history->check(*id.value);
    ASSERT_TRUE(back.error.ok()) << back.error.detail;
    ASSERT_TRUE(*back.value);
    const CheckRecord& past = **back.value;
    EXPECT_EQ(past.article, record.article);
    EXPECT_EQ(past.title, record.title);
    // The outputs are compared through every report format rather than field by field, so any
    // field that a format prints has to come back identical.
    EXPECT_EQ(formatJson(past.report), formatJson(record.report));
    EXPECT_EQ(formatText(past.report), formatText(record.report));
    EXPECT_EQ(formatCsv(past.report), formatCsv(record.report));
    // The same page input on both sides, so only the reports can make the HTML differ.
    const HtmlReportInput page{record.article, "2026-12-13 20:30", 10};
    EXPECT_EQ(formatHtml(past.report, page), formatHtml(record.report, page));

    // Only one check exists, so the next id finds nothing: the error stays ok and the optional is
    // empty.
    const HistoryResult<std::optional<CheckRecord>> missing = history->check(*id.value + 1);
    ASSERT_TRUE(missing.error.ok());
    EXPECT_FALSE(*missing.value);
}

TEST(HistoryStore, ListsNewestFirstAndRemoves) {
    ScratchDir dir;
    const auto history = openIn(dir);
    CheckRecord record;
    record.report = sampleReport();
    // The times are out of insertion order, so the listing must sort by checkedAt, newest first,
    // not by id.
    for (const auto& [title, at] : std::vector<std::pair<std::string, std::int64_t>>{{"a", Now}, {"b", Now + 5}, {"c", Now - 5}}) {
        record.title = title;
        record.checkedAt = at;
        ASSERT_TRUE(history->record(record).error.ok());
    }
    const HistoryResult<std::vector<CheckListing>> listed = history->list();
    ASSERT_TRUE(listed.error.ok());
    ASSERT_EQ(listed.value->size(), 3u);
    EXPECT_EQ((*listed.value)[0].title, "b");
    EXPECT_EQ((*listed.value)[1].title, "a");
    EXPECT_EQ((*listed.value)[2].title, "c");
    // One value per engine of the sample report: baidu, then sogou.
    ASSERT_EQ((*listed.value)[0].values.size(), 2u);
    EXPECT_EQ((*listed.value)[0].values[0].engine, "baidu");
    EXPECT_EQ((*listed.value)[0].values[0].caption, gbk("0%*")) << "the value as the window's label shows it";
    EXPECT_EQ((*listed.value)[0].values[1].outcome, RunOutcome::Stopped);

    const std::int64_t b = (*listed.value)[0].id;
    // True while the check exists, false once it is gone; neither call is an error.
    EXPECT_EQ(history->remove(b).value, std::optional<bool>(true));
    EXPECT_EQ(history->remove(b).value, std::optional<bool>(false));
    const HistoryResult<HistoryStats> stats = history->stats();
    ASSERT_TRUE(stats.error.ok());
    EXPECT_EQ(stats.value->checks, 2);
    // The test expects each sampleReport record to leave two readings, so two remaining checks
    // leave four.
    EXPECT_EQ(stats.value->readings, 4);
    EXPECT_GT(stats.value->bytesOnDisk, 0);
}

// Two processes recording at once (two connections here): every check is kept.
TEST(HistoryStore, TwoWritersAtOnceLoseNothing) {
    ScratchDir dir;
    // Creates the file and its tables before the writers start, so the two threads only contend
    // for writes, not for creating the file.
    openIn(dir); // made before, as a first check makes it
    constexpr int EachWrites = 40;
    std::vector<std::thread> writers;
    // Both threads add to it, and the main thread reads it after the joins.
    std::atomic<int> failures{0};
    for (int w = 0; w < 2; ++w) {
        // w is captured by value, so each thread keeps its own index; each thread opens its own
        // connection to the same file.
        writers.emplace_back([&, w] {
            OpenedHistory opened = openHistory(dir.file("history.sqlite"));
            if (!opened.error.ok()) {
                ++failures;
                return;
            }
            CheckRecord record;
            record.report = sampleReport();
            for (int i = 0; i < EachWrites; ++i) {
                record.title = std::to_string(w) + "-" + std::to_string(i);
                failures += opened.store->record(record).error.ok() ? 0 : 1;
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failures.load(), 0);
    const auto history = openIn(dir);
    // 2 writers × 40 records, none lost to the other writer's lock.
    EXPECT_EQ(history->list().value->size(), 2u * EachWrites);
    EXPECT_EQ(history->stats().value->readings, 2 * EachWrites * 2);
}

// Uses its own raw SQLite connection, outside CheckHistory; a failing ASSERT leaves only this
// helper, not the test.
void runSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(HistoryStore, FilesThatAreNoHistoryAreRefusedWithTheirKind) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        HistoryFault fault;
    };
    const Case cases[] = {
        {"written by a newer version",
         [](const std::string& path) {
             openHistory(path);
             // Raising user_version after openHistory has written the file makes it look newer
             // than the program.
             runSql(path, "PRAGMA user_version=2");
         },
         HistoryFault::NewerSchema},
        {"another program's database",
         [](const std::string& path) { runSql(path, "CREATE TABLE notes(x); PRAGMA user_version=1"); },
         HistoryFault::NotADatabase},
        {"not a database at all",
         [](const std::string& path) { testsupport::writeFile(path, std::string(4096, 'x')); },
         HistoryFault::NotADatabase},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         HistoryFault::CannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.file("history.sqlite");
        c.make(path);
        const OpenedHistory opened = openHistory(path);
        EXPECT_EQ(opened.error.kind, c.fault) << opened.error.detail;
        // Every kind of fault leaves no store to use.
        EXPECT_FALSE(opened.store);
    }
}

TEST(HistoryStore, LockedHistoryStillLendsItsReadingsAndFailsToRecordAsBusy) {
    ScratchDir dir;
    const std::string path = dir.file("history.sqlite");
    // A 100 ms busy wait, so record gives up with Busy soon after the other connection takes the
    // lock.
    const auto history = openIn(dir, std::chrono::milliseconds(100));
    CountingEngine engine;
    const TestArticle article(3, 10);
    checkAndKeep(engine, *history, article.text(), 7);

    // Another process in the middle of a long write.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once; the DELETE matches no rows but keeps the
    // transaction open.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM checks WHERE id < 0", nullptr, nullptr, nullptr), SQLITE_OK);

    HistoryReadings readings(*history, 7, Now + 60);
    // Lookups still succeed while the other connection holds its open write transaction.
    EXPECT_TRUE(readings.reading(engine.profile(), gbk(article.segments[0]))) << "readers are not held up by a writer";
    EXPECT_TRUE(readings.problem().ok());
    CheckRecord record;
    record.report = sampleReport();
    // The write waits up to 100 ms and then reports Busy instead of blocking.
    EXPECT_EQ(history->record(record).error.kind, HistoryFault::Busy);

    // Rolling back releases the lock, so the same record must now be kept whole.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(history->record(record).error.ok()) << "nothing left half-done";
}

TEST(HistoryStore, DamagedHistoryGivesNoReadingAndSaysSoOnce) {
    ScratchDir dir;
    const std::string path = dir.file("history.sqlite");
    auto history = openIn(dir);
    CountingEngine engine;
    const TestArticle article(3, 10);
    checkAndKeep(engine, *history, article.text(), 7);
    // The readings' table gone from under the open history, as a damaged file would lose it.
    runSql(path, "DROP TABLE readings");

    HistoryReadings readings(*history, 7, Now + 60);
    // A failed lookup yields no reading, so the segment would be asked, and the fault is kept in
    // problem().
    EXPECT_FALSE(readings.reading(engine.profile(), gbk(article.segments[0])));
    EXPECT_FALSE(readings.problem().ok());
    const std::string first = readings.problem().detail;
    EXPECT_FALSE(readings.reading(engine.profile(), gbk(article.segments[1])));
    // Later failures do not overwrite the first detail, so a caller reading problem() once sees
    // the original cause.
    EXPECT_EQ(readings.problem().detail, first) << "the first failure is the one told";
}

} // namespace
