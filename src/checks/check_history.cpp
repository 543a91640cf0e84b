// The history in a SQLite file: a check per row, its engines' values and its readings beside it,
// texts kept as the code page 936 bytes they were (so that a past check's reports come out as they
// did), WAL so that lookups read while another process records, and every write one IMMEDIATE
// transaction so that two processes recording at once wait for each other instead of failing.

#include "checks/check_history.h"

#include "library/library_store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int SchemaVersion = 1;
// Stored in the file header by createSchema; openHistory compares it to tell this program's
// history from another database.
constexpr int ApplicationId = 0x4F524849; // "ORHI": this program's history of checks

// The mask keeps the primary result code, so an extended code maps to the same fault as its
// primary one.
HistoryFault faultOfCode(int code) {
    switch (code & 0xFF) {
    case SQLITE_NOTADB: return HistoryFault::NotADatabase;
    case SQLITE_CORRUPT: return HistoryFault::Corrupt;
    case SQLITE_READONLY: return HistoryFault::ReadOnly;
    case SQLITE_PERM: return HistoryFault::ReadOnly;
    case SQLITE_CANTOPEN: return HistoryFault::CannotOpen;
    case SQLITE_BUSY: return HistoryFault::Busy;
    case SQLITE_LOCKED: return HistoryFault::Busy;
    case SQLITE_FULL: return HistoryFault::DiskFull;
    default: return HistoryFault::Other;
    }
}

// One prepared statement, finalized when it goes.
class Statement {
public:
    // The prepare result is kept in code_, so ok() and code() report a failed prepare. After that,
    // step() overwrites it.
    Statement(sqlite3* db, const char* sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return code_ == SQLITE_OK; }
    int code() const { return code_; }
    void text(int i, const std::string& s) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so s may go away before step.
        sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    // Bytes kept as they are (code page 936 texts).
    void bytes(int i, const std::string& s) {
        sqlite3_bind_blob(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    void integer(int i, std::int64_t n) { sqlite3_bind_int64(stmt_, i, n); }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return code_ = sqlite3_step(stmt_); }
    // Ready for the next row's values.
    void reset() {
        sqlite3_reset(stmt_);
        // Clearing the bindings as well means a value left unbound in the next row goes in as NULL
        // rather than the previous row's value.
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t integer(int i) { return sqlite3_column_int64(stmt_, i); }
    bool isNull(int i) { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    std::string column(int i) {
        // Read as a blob for text columns too, so the bytes come back unconverted; a NULL column
        // gives an empty string.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int code_ = SQLITE_OK;
};

// A segment's sources as one value: every text as its length, ":" and its bytes.
void putField(std::string& out, const std::string& field) {
    // Worked example: the field "abc" becomes "3:abc". The length prefix lets a field hold any
    // byte, ":" included.
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

std::string packSources(const std::vector<SearchResult>& sources) {
    std::string out;
    for (const SearchResult& source : sources) {
        putField(out, source.title);
        putField(out, source.link);
        putField(out, source.displayedAddress);
        putField(out, source.snippet);
        // The number of highlights is written as a field of its own, so unpackSources knows how
        // many fields follow.
        putField(out, std::to_string(source.highlights.size()));
        for (const GbkText& highlight : source.highlights) {
            putField(out, highlight);
        }
    }
    return out;
}

// The next field at `at`; false when the value is damaged.
bool takeField(const std::string& in, std::size_t& at, std::string& field) {
    const std::size_t colon = in.find(':', at);
    // At most 9 digits, so size stays below 10^9 and the decimal sum below cannot overflow; an
    // empty length (":" at at) is refused.
    if (colon == std::string::npos || colon == at || colon - at > 9) {
        return false;
    }
    std::size_t size = 0;
    for (std::size_t i = at; i < colon; ++i) {
        if (in[i] < '0' || in[i] > '9') {
            return false;
        }
        size = size * 10 + static_cast<std::size_t>(in[i] - '0');
    }
    // The field must fit in what follows the colon. The check subtracts on the right-hand side, so
    // it cannot wrap around.
    if (size > in.size() - colon - 1) {
        return false;
    }
    field = in.substr(colon + 1, size);
    at = colon + 1 + size;
    return true;
}

// The sources packed; as many as could be read when the value is damaged.
std::vector<SearchResult> unpackSources(const std::string& in) {
    std::vector<SearchResult> sources;
    std::size_t at = 0;
    // Stops at the first damaged source, so the sources before it are kept.
    while (at < in.size()) {
        SearchResult source;
        std::string count;
        if (!takeField(in, at, source.title) || !takeField(in, at, source.link) ||
            !takeField(in, at, source.displayedAddress) || !takeField(in, at, source.snippet) ||
            !takeField(in, at, count) || count.empty() || count.size() > 6 ||
            count.find_first_not_of("0123456789") != std::string::npos) {
            break;
        }
        bool whole = true;
        for (int n = std::atoi(count.c_str()); n > 0 && whole; --n) {
            std::string highlight;
            whole = takeField(in, at, highlight);
            source.highlights.push_back(std::move(highlight));
        }
        // A source with a missing highlight is dropped whole, along with everything after it.
        if (!whole) {
            break;
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

// A segment's rewording packed as the sources are (similarity, title, address, passage); empty
// without one.
std::string packReworded(const std::optional<RewordedFind>& reworded) {
    std::string out;
    if (reworded) {
        char similarity[32];
        // %.17g prints enough significant digits for strtod to give back the same double.
        std::snprintf(similarity, sizeof similarity, "%.17g", reworded->similarity);
        putField(out, similarity);
        putField(out, reworded->title);
        putField(out, reworded->address);
        putField(out, reworded->passage);
    }
    return out;
}

// None when the value is empty or damaged.
std::optional<RewordedFind> unpackReworded(const std::string& in) {
    RewordedFind reworded;
    std::string similarity;
    std::size_t at = 0;
    // An empty value is the packed form of no rewording, so it gives nullopt without counting as
    // damage.
    if (in.empty() || !takeField(in, at, similarity) || !takeField(in, at, reworded.title) ||
        !takeField(in, at, reworded.address) || !takeField(in, at, reworded.passage)) {
        return std::nullopt;
    }
    reworded.similarity = std::strtod(similarity.c_str(), nullptr);
    return reworded;
}

// Each engine's value as a list shows it, packed as the sources are: key, outcome, caption (with
// "*" where segments went unchecked), checked and total.
std::string packValues(const CheckReport& report) {
    std::string out;
    for (const EngineReport& engine : report.engines) {
        putField(out, engine.key);
        // The outcome is stored as its enum's integer; unpackValues casts it back.
        putField(out, std::to_string(static_cast<int>(engine.summary.outcome)));
        putField(out, valueLabelText(engine.summary));
        putField(out, std::to_string(engine.summary.checkedCount));
        putField(out, std::to_string(engine.summary.segmentTotal));
    }
    return out;
}

std::vector<HistoryValue> unpackValues(const std::string& in) {
    std::vector<HistoryValue> values;
    std::size_t at = 0;
    while (at < in.size()) {
        HistoryValue value;
        std::string outcome;
        std::string checked;
        std::string total;
        // A damaged entry ends the list; the values read before it are kept.
        if (!takeField(in, at, value.engine) || !takeField(in, at, outcome) || !takeField(in, at, value.caption) ||
            !takeField(in, at, checked) || !takeField(in, at, total)) {
            break;
        }
        value.outcome = static_cast<RunOutcome>(std::atoi(outcome.c_str()));
        value.checked = std::atoi(checked.c_str());
        value.total = std::atoi(total.c_str());
        values.push_back(std::move(value));
    }
    return values;
}

class SqliteHistory final : public CheckHistory {
public:
    SqliteHistory(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    ~SqliteHistory() override { sqlite3_close_v2(db_); }

    HistoryResult<std::int64_t> record(const CheckRecord& check) override {
        HistoryResult<std::int64_t> result;
        // IMMEDIATE takes the write lock at the start, so a second process waits through the busy
        // timeout here rather than failing half-way through its inserts.
        if (!exec("BEGIN IMMEDIATE", result.error, "recording a check")) {
            return result;
        }
        const int code = recordInside(check);
        if (code != SQLITE_OK) {
            result.error = failure(code, "recording a check");
            // On any failing insert, the whole check is rolled back, so no check is left without
            // its engines or readings.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return result;
        }
        // lastId_ was set by recordInside inside this transaction; it is copied before COMMIT and
        // returned only if COMMIT succeeds.
        const std::int64_t id = lastId_;
        if (exec("COMMIT", result.error, "recording a check")) {
            result.value = id;
        } else {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return result;
    }

    HistoryResult<std::vector<CheckListing>> list() override {
        HistoryResult<std::vector<CheckListing>> result;
        // The values are kept beside each check (packValues), so that a list of many checks reads one
        // table in the order of its index.
        Statement select(db_, "SELECT id, title, checked_at, segment_length, listing FROM checks "
                              "ORDER BY checked_at DESC, id DESC");
        if (!select.ok()) {
            result.error = failure(select.code(), "listing the checks");
            return result;
        }
        std::vector<CheckListing> checks;
        while (select.step() == SQLITE_ROW) {
            // Each listing's engine values come from the packed listing column, so listing many
            // checks never reads check_engines.
            checks.push_back({select.integer(0), select.column(1), select.integer(2),
                              static_cast<int>(select.integer(3)), unpackValues(select.column(4))});
        }
        if (select.code() != SQLITE_DONE) {
            result.error = failure(select.code(), "listing the checks");
            return result;
        }
        result.value = std::move(checks);
        return result;
    }

    HistoryResult<std::optional<CheckRecord>> check(std::int64_t id) override {
        HistoryResult<std::optional<CheckRecord>> result;
        // One transaction: a check removed meanwhile by another process is read whole or not at all.
        if (!exec("BEGIN", result.error, "reading a check")) {
            return result;
        }
        std::optional<CheckRecord> check;
        const int code = readInside(id, check);
        // The transaction only reads, so it ends with COMMIT even when reading failed.
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            result.error = failure(code, "reading a check");
            return result;
        }
        result.value = std::move(check);
        return result;
    }

    HistoryResult<bool> remove(std::int64_t id) override {
        HistoryResult<bool> result;
        if (!exec("BEGIN IMMEDIATE", result.error, "removing a check")) {
            return result;
        }
        int code = SQLITE_OK;
        int removed = 0;
        // Children are deleted before the check row. All three DELETEs share one transaction, so a
        // failure rolls the whole removal back.
        for (const char* sql : {"DELETE FROM readings WHERE check_id = ?1", "DELETE FROM check_engines WHERE check_id = ?1",
                                "DELETE FROM checks WHERE id = ?1"}) {
            Statement remove(db_, sql);
            if (!remove.ok()) {
                code = remove.code();
                break;
            }
            remove.integer(1, id);
            if (remove.step() != SQLITE_DONE) {
                code = remove.code();
                break;
            }
            // Only the last DELETE's change count survives the loop, so the result tells whether
            // the checks row itself existed.
            removed = sqlite3_changes(db_);
        }
        if (code != SQLITE_OK) {
            result.error = failure(code, "removing a check");
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return result;
        }
        if (exec("COMMIT", result.error, "removing a check")) {
            result.value = removed > 0;
        } else {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return result;
    }

    HistoryResult<HistoryStats> stats() override {
        HistoryResult<HistoryStats> result;
        // Both counts come from one statement, so they describe the same moment.
        Statement select(db_, "SELECT (SELECT count(*) FROM checks), (SELECT count(*) FROM readings)");
        if (!select.ok() || select.step() != SQLITE_ROW) {
            result.error = failure(select.code(), "counting the checks");
            return result;
        }
        HistoryStats stats;
        stats.checks = select.integer(0);
        stats.readings = select.integer(1);
        // The database file and its WAL file are summed; a missing WAL file adds nothing instead
        // of failing.
        for (const char* suffix : {"", "-wal"}) {
            std::error_code error;
            const auto size = fs::file_size(path_ + suffix, error);
            if (!error) {
                stats.bytesOnDisk += static_cast<std::int64_t>(size);
            }
        }
        result.value = stats;
        return result;
    }

    HistoryResult<std::optional<SegmentResult>> reading(const std::string& engine, const std::string& host,
                                                        const GbkText& segment, std::int64_t notBefore) override {
        HistoryResult<std::optional<SegmentResult>> result;
        // Only readings marked reusable and read at or after notBefore qualify; the newest is
        // taken. The partial index readings_reuse covers this filter.
        Statement select(db_, "SELECT state, hits, address, sources, read_at, reworded FROM readings "
                              "WHERE engine = ?1 AND host = ?2 AND text = ?3 AND reusable = 1 AND read_at >= ?4 "
                              "ORDER BY read_at DESC LIMIT 1");
        if (!select.ok()) {
            result.error = failure(select.code(), "looking a reading up");
            return result;
        }
        select.text(1, engine);
        select.text(2, host);
        select.bytes(3, segment);
        select.integer(4, notBefore);
        const int code = select.step();
        // No matching row is not an error: the result holds a value with no reading in it, so the
        // caller queries afresh.
        if (code == SQLITE_DONE) {
            result.value.emplace();
            return result;
        }
        if (code != SQLITE_ROW) {
            result.error = failure(code, "looking a reading up");
            return result;
        }
        SegmentResult reading;
        // The text is taken from the argument, which already equals the stored text by the WHERE
        // clause.
        reading.text = segment;
        reading.state = static_cast<SegmentState>(select.integer(0));
        reading.hits = static_cast<int>(select.integer(1));
        reading.queryAddress = select.column(2);
        reading.sources = unpackSources(select.column(3));
        reading.readAt = select.integer(4);
        reading.reworded = unpackReworded(select.column(5));
        result.value = std::optional<SegmentResult>(std::move(reading));
        return result;
    }

    std::string where() const override { return path_; }

private:
    HistoryError failure(int code, const std::string& doing) const {
        // Both SQLite's generic words for the code and the connection's last message go in, with
        // the path and the step that failed.
        return {faultOfCode(code), doing + " in '" + path_ + "': " + sqlite3_errstr(code) + " (" + sqlite3_errmsg(db_) + ")"};
    }

    bool exec(const char* sql, HistoryError& error, const std::string& doing) {
        const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            error = failure(code, doing);
        }
        return code == SQLITE_OK;
    }

    // The check's rows inside the open transaction; sets lastId_.
    int recordInside(const CheckRecord& check) {
        // The check row goes in first, because its rowid is the check_id of every engine and
        // reading row.
        Statement insert(db_, "INSERT INTO checks(title, article, checked_at, segment_length, article_chars, listing) "
                              "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        if (!insert.ok()) {
            return insert.code();
        }
        insert.text(1, check.title);
        insert.bytes(2, check.article);
        insert.integer(3, check.checkedAt);
        insert.integer(4, check.segmentLength);
        insert.integer(5, check.report.articleChars);
        insert.bytes(6, packValues(check.report));
        if (insert.step() != SQLITE_DONE) {
            return insert.code();
        }
        lastId_ = sqlite3_last_insert_rowid(db_);
        Statement engine(db_, "INSERT INTO check_engines(check_id, position, engine, host, tab_text, started, "
                              "finished, article_chars, outcome, stop_reason, stop_failure, original, checked, total, "
                              "caption, grade, suspended, opened_address, reworded, reworded_caption) "
                              "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
                              "?19, ?20)");
        // Both statements are prepared once and reset for every row, so a check with many readings
        // is not prepared again per row.
        Statement segment(db_, "INSERT INTO readings(check_id, position, row, engine, host, text, state, hits, "
                               "address, failure, sources, read_at, reused, reusable, reworded) "
                               "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
        if (!engine.ok() || !segment.ok()) {
            return engine.ok() ? segment.code() : engine.code();
        }
        for (std::size_t position = 0; position < check.report.engines.size(); ++position) {
            const EngineReport& report = check.report.engines[position];
            const auto host = check.hosts.find(report.key);
            // An engine with no host in check.hosts is stored with an empty host; the NOT NULL
            // column needs some text.
            const std::string hostText = host == check.hosts.end() ? std::string() : host->second;
            const RunSummary& summary = report.summary;
            engine.reset();
            engine.integer(1, lastId_);
            engine.integer(2, static_cast<std::int64_t>(position));
            engine.text(3, report.key);
            engine.text(4, hostText);
            engine.bytes(5, report.tabText);
            engine.integer(6, report.started);
            engine.integer(7, report.finished);
            engine.integer(8, report.articleChars);
            engine.integer(9, static_cast<int>(summary.outcome));
            engine.integer(10, static_cast<int>(summary.stopReason));
            engine.integer(11, static_cast<int>(summary.stopFailure));
            engine.integer(12, summary.originalCount);
            engine.integer(13, summary.checkedCount);
            engine.integer(14, summary.segmentTotal);
            engine.bytes(15, summary.caption);
            engine.bytes(16, summary.grade);
            engine.integer(17, summary.suspended);
            engine.bytes(18, report.openedAddress);
            engine.integer(19, summary.rewordedCount);
            engine.bytes(20, summary.rewordedCaption);
            if (engine.step() != SQLITE_DONE) {
                return engine.code();
            }
            for (const SegmentResult& s : report.segments) {
                segment.reset();
                segment.integer(1, lastId_);
                segment.integer(2, static_cast<std::int64_t>(position));
                segment.integer(3, s.row);
                segment.text(4, report.key);
                segment.text(5, hostText);
                segment.bytes(6, s.text);
                segment.integer(7, static_cast<int>(s.state));
                segment.integer(8, s.hits);
                segment.bytes(9, s.queryAddress);
                segment.integer(10, static_cast<int>(s.failure));
                segment.bytes(11, packSources(s.sources));
                segment.integer(12, s.readAt);
                segment.integer(13, s.reused);
                // A reading may serve later checks only when it was really checked, not partial
                // and has a read time; this matches the reusable = 1 filter in reading().
                segment.integer(14, s.state != SegmentState::Unchecked && !s.partial && s.readAt > 0);
                segment.bytes(15, packReworded(s.reworded));
                if (segment.step() != SQLITE_DONE) {
                    return segment.code();
                }
            }
        }
        return SQLITE_OK;
    }

    // The check of that id inside the open transaction; `check` stays empty when there is none.
    int readInside(std::int64_t id, std::optional<CheckRecord>& check) {
        // A check that is not there leaves the optional empty and returns SQLITE_OK, so a missing
        // id is not reported as an error.
        Statement head(db_, "SELECT title, article, checked_at, segment_length, article_chars FROM checks WHERE id = ?1");
        if (!head.ok()) {
            return head.code();
        }
        head.integer(1, id);
        const int found = head.step();
        if (found == SQLITE_DONE) {
            return SQLITE_OK;
        }
        if (found != SQLITE_ROW) {
            return found;
        }
        CheckRecord record;
        record.id = id;
        record.title = head.column(0);
        record.article = head.column(1);
        record.checkedAt = head.integer(2);
        record.segmentLength = static_cast<int>(head.integer(3));
        record.report.articleChars = static_cast<int>(head.integer(4));
        Statement engines(db_, "SELECT engine, host, tab_text, started, finished, article_chars, outcome, stop_reason, "
                               "stop_failure, original, checked, total, caption, grade, suspended, opened_address, "
                               "reworded, reworded_caption FROM check_engines WHERE check_id = ?1 ORDER BY position");
        if (!engines.ok()) {
            return engines.code();
        }
        engines.integer(1, id);
        while (engines.step() == SQLITE_ROW) {
            EngineReport report;
            report.key = engines.column(0);
            record.hosts[report.key] = engines.column(1);
            report.tabText = engines.column(2);
            report.started = engines.integer(3) != 0;
            report.finished = engines.integer(4) != 0;
            report.articleChars = static_cast<int>(engines.integer(5));
            RunSummary& summary = report.summary;
            summary.outcome = static_cast<RunOutcome>(engines.integer(6));
            summary.stopReason = static_cast<StopReason>(engines.integer(7));
            summary.stopFailure = static_cast<FetchFailure>(engines.integer(8));
            summary.originalCount = static_cast<int>(engines.integer(9));
            summary.checkedCount = static_cast<int>(engines.integer(10));
            summary.segmentTotal = static_cast<int>(engines.integer(11));
            summary.caption = engines.column(12);
            summary.grade = engines.column(13);
            summary.suspended = engines.integer(14) != 0;
            report.openedAddress = engines.column(15);
            summary.rewordedCount = static_cast<int>(engines.integer(16));
            summary.rewordedCaption = engines.column(17);
            record.report.engines.push_back(std::move(report));
        }
        if (engines.code() != SQLITE_DONE) {
            return engines.code();
        }
        Statement segments(db_, "SELECT position, row, text, state, hits, address, failure, sources, read_at, reused, reworded "
                                "FROM readings WHERE check_id = ?1 ORDER BY position, rowid");
        if (!segments.ok()) {
            return segments.code();
        }
        segments.integer(1, id);
        while (segments.step() == SQLITE_ROW) {
            const auto position = static_cast<std::size_t>(segments.integer(0));
            // A reading whose position has no engine row is skipped, so a damaged file cannot
            // index past the engines read.
            if (position >= record.report.engines.size()) {
                continue;
            }
            SegmentResult s;
            s.row = static_cast<int>(segments.integer(1));
            s.text = segments.column(2);
            s.state = static_cast<SegmentState>(segments.integer(3));
            s.hits = static_cast<int>(segments.integer(4));
            s.queryAddress = segments.column(5);
            s.failure = static_cast<FetchFailure>(segments.integer(6));
            s.sources = unpackSources(segments.column(7));
            s.readAt = segments.integer(8);
            s.reused = segments.integer(9) != 0;
            s.reworded = unpackReworded(segments.column(10));
            record.report.engines[position].segments.push_back(std::move(s));
        }
        if (segments.code() != SQLITE_DONE) {
            return segments.code();
        }
        check = std::move(record);
        return SQLITE_OK;
    }

    sqlite3* db_;
    std::string path_;
    std::int64_t lastId_ = 0;
};

struct Opened {
    sqlite3* db = nullptr;
    int code = SQLITE_OK;
    std::string message;
};

// One integer that a query gives (a pragma, a count); the query's error code otherwise.
int queryInteger(sqlite3* db, const char* sql, std::int64_t& value) {
    Statement statement(db, sql);
    if (!statement.ok()) {
        return statement.code();
    }
    if (statement.step() != SQLITE_ROW) {
        return statement.code();
    }
    value = statement.integer(0);
    return SQLITE_OK;
}

// What the file holds, read in one transaction so that another process making the history
// meanwhile is seen before or after, never half-way.
struct Header {
    int code = SQLITE_OK;
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
    std::int64_t objects = 0;
};

Header readHeader(sqlite3* db) {
    Header header;
    // A deferred BEGIN: all three values are read from one snapshot of the file.
    if ((header.code = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK) {
        return header;
    }
    if ((header.code = queryInteger(db, "PRAGMA application_id", header.applicationId)) == SQLITE_OK &&
        (header.code = queryInteger(db, "PRAGMA user_version", header.version)) == SQLITE_OK) {
        // Any object in sqlite_master counts, so an unversioned file that holds tables is not
        // taken as empty.
        header.code = queryInteger(db, "SELECT count(*) FROM sqlite_master", header.objects);
    }
    sqlite3_exec(db, header.code == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return header;
}

// Makes the tables in an empty file, once: a second process making them at the same time finds them
// made when its transaction starts.
int createSchema(sqlite3* db, std::chrono::milliseconds busyWait) {
    // Switching a new file to WAL needs it to itself, and SQLite does not wait for that.
    int code = SQLITE_BUSY;
    // The loop tries every 10 ms until busyWait has passed. Worked example: a busyWait of 100 ms
    // allows about 11 tries. Any code other than SQLITE_BUSY ends it at once.
    for (auto waited = std::chrono::milliseconds(0); code == SQLITE_BUSY && waited <= busyWait;
         waited += std::chrono::milliseconds(10)) {
        code = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (code == SQLITE_BUSY) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // BEGIN IMMEDIATE waits through the connection's busy timeout. Once it succeeds, no other
    // process can make the tables until COMMIT.
    if (code != SQLITE_OK || (code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) != SQLITE_OK) {
        return code;
    }
    std::int64_t version = 0;
    code = queryInteger(db, "PRAGMA user_version", version);
    // user_version is read again under the write lock; a process that lost the race finds it set
    // and creates nothing.
    if (code == SQLITE_OK && version == 0) {
        const std::string sql =
            "CREATE TABLE checks(id INTEGER PRIMARY KEY, title TEXT NOT NULL, article BLOB NOT NULL, "
            "checked_at INTEGER NOT NULL, segment_length INTEGER NOT NULL, article_chars INTEGER NOT NULL, "
            "listing BLOB NOT NULL);"
            "CREATE INDEX checks_newest ON checks(checked_at DESC, id DESC);"
            "CREATE TABLE check_engines(check_id INTEGER NOT NULL, position INTEGER NOT NULL, engine TEXT NOT NULL, "
            "host TEXT NOT NULL, tab_text BLOB NOT NULL, started INTEGER NOT NULL, finished INTEGER NOT NULL, "
            "article_chars INTEGER NOT NULL, outcome INTEGER NOT NULL, stop_reason INTEGER NOT NULL, "
            "stop_failure INTEGER NOT NULL, original INTEGER NOT NULL, checked INTEGER NOT NULL, "
            "total INTEGER NOT NULL, caption BLOB NOT NULL, grade BLOB NOT NULL, suspended INTEGER NOT NULL, "
            "opened_address BLOB NOT NULL, reworded INTEGER NOT NULL, reworded_caption BLOB NOT NULL, PRIMARY KEY(check_id, position)) WITHOUT ROWID;"
            "CREATE TABLE readings(check_id INTEGER NOT NULL, position INTEGER NOT NULL, row INTEGER NOT NULL, "
            "engine TEXT NOT NULL, host TEXT NOT NULL, text BLOB NOT NULL, state INTEGER NOT NULL, "
            "hits INTEGER NOT NULL, address BLOB NOT NULL, failure INTEGER NOT NULL, sources BLOB NOT NULL, "
            "read_at INTEGER NOT NULL, reused INTEGER NOT NULL, reusable INTEGER NOT NULL, reworded BLOB NOT NULL);"
            "CREATE INDEX readings_check ON readings(check_id, position);"
            "CREATE INDEX readings_reuse ON readings(engine, host, text, read_at) WHERE reusable = 1;"
            "PRAGMA application_id=" + std::to_string(ApplicationId) + ";"
            "PRAGMA user_version=" + std::to_string(SchemaVersion) + ";";
        code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    if (code == SQLITE_OK) {
        code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (code != SQLITE_OK) {
        // Any failure after BEGIN IMMEDIATE rolls back, so no half-made schema stays in the file.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return code;
}

OpenedHistory fault(HistoryFault kind, const std::string& path, const std::string& what) {
    OpenedHistory opened;
    opened.error = {kind, "'" + path + "': " + what};
    return opened;
}

} // namespace

std::string_view historyFaultKey(HistoryFault fault) {
    switch (fault) {
    // The keys are fixed ASCII names, apart from the empty key for None; historyFaultWords gives
    // the text shown to people.
    case HistoryFault::None: return "";
    case HistoryFault::NotADatabase: return "not-a-database";
    case HistoryFault::Corrupt: return "corrupt";
    case HistoryFault::NewerSchema: return "newer-schema";
    case HistoryFault::ReadOnly: return "read-only";
    case HistoryFault::CannotOpen: return "cannot-open";
    case HistoryFault::Busy: return "busy";
    case HistoryFault::DiskFull: return "disk-full";
    case HistoryFault::Other: return "other";
    }
    return "";
}

std::string_view historyFaultWords(HistoryFault fault) {
    switch (fault) {
    case HistoryFault::None: return "";
    case HistoryFault::NotADatabase: return "历史记录文件不是本程序的数据库";
    case HistoryFault::Corrupt: return "历史记录文件已损坏";
    case HistoryFault::NewerSchema: return "历史记录由更新版本的程序写入，本版本无法使用";
    case HistoryFault::ReadOnly: return "历史记录或其所在文件夹无法写入";
    case HistoryFault::CannotOpen: return "历史记录文件无法打开或创建";
    case HistoryFault::Busy: return "历史记录被另一个程序长时间占用";
    case HistoryFault::DiskFull: return "磁盘已满，历史记录无法写入";
    case HistoryFault::Other: return "历史记录出错";
    }
    return "";
}

std::string defaultHistoryPath(const std::string& dataFolder) {
    // An empty data folder gives an empty path, which openHistory reports as CannotOpen.
    return dataFolder.empty() ? std::string() : dataFolder + "/history.sqlite";
}

OpenedHistory openHistory(const std::string& path, std::chrono::milliseconds busyWait) {
    if (path.empty()) {
        return fault(HistoryFault::CannotOpen, path, "there is no data folder");
    }
    std::error_code error;
    const fs::path file(path);
    if (file.has_parent_path()) {
        // The error here is ignored: a parent that cannot be made surfaces as the open failing
        // below.
        fs::create_directories(file.parent_path(), error);
    }
    if (fs::is_directory(file, error)) {
        return fault(HistoryFault::CannotOpen, path, "is a folder");
    }
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        // The message is taken before sqlite3_close_v2, because db may be non-null after a failed
        // open and holds the reason.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
        sqlite3_close_v2(db);
        const HistoryFault kind = faultOfCode(opened);
        // Faults with no specific kind become CannotOpen, since the file was never opened.
        return fault(kind == HistoryFault::Other ? HistoryFault::CannotOpen : kind, path, message);
    }
    // Extended codes are turned off, so every step result can be compared with plain SQLITE_DONE
    // and SQLITE_ROW.
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, static_cast<int>(busyWait.count()));
    // The store owns db from here, so each early fault return below closes the connection when
    // store goes out of scope.
    auto store = std::make_unique<SqliteHistory>(db, path);
    const Header header = readHeader(db);
    if (header.code != SQLITE_OK) {
        return fault(faultOfCode(header.code), path, sqlite3_errmsg(db));
    }
    // Worked example: the file's version 2 with this program's id gives NewerSchema, since this
    // program knows version 1.
    if (header.version > SchemaVersion && header.applicationId == ApplicationId) {
        return fault(HistoryFault::NewerSchema, path,
                     "its schema is version " + std::to_string(header.version) + ", this program knows " +
                         std::to_string(SchemaVersion));
    }
    // Version 0 with objects is an unversioned database with content. A version above 0 without
    // this program's id belongs to something else. Only a file with version 0 and no objects is
    // made into a history.
    if ((header.version == 0 && header.objects > 0) || (header.version > 0 && header.applicationId != ApplicationId)) {
        return fault(HistoryFault::NotADatabase, path, "a database of another program");
    }
    if (header.version == 0) {
        const int code = createSchema(db, busyWait);
        if (code != SQLITE_OK) {
            return fault(faultOfCode(code), path, std::string("making the history: ") + sqlite3_errmsg(db));
        }
    } else {
        // The result is ignored here: an existing history keeps working, only without WAL, if the
        // switch fails.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    // With WAL, NORMAL syncs less often than FULL while the database stays consistent.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    OpenedHistory result;
    result.store = std::move(store);
    return result;
}

std::string readingHost(const EngineProfile& profile) {
    return profile.scheme + "://" + profile.searchHost;
}

std::string checkTitle(const GbkText& article) {
    return libraryEntry(article, {}).title;
}

HistoryReadings::HistoryReadings(CheckHistory& history, int reuseDays, std::int64_t now)
    : history_(history), off_(reuseDays <= 0), notBefore_(now - static_cast<std::int64_t>(reuseDays) * 86400) {}

std::optional<SegmentResult> HistoryReadings::reading(const EngineProfile& profile, const GbkText& segment) {
    // The mutex serializes lookups and the off_ and problem_ they share, since several runs may
    // ask at once.
    std::lock_guard lock(mutex_);
    if (off_) {
        return std::nullopt;
    }
    HistoryResult<std::optional<SegmentResult>> found =
        history_.reading(profile.key, readingHost(profile), segment, notBefore_);
    if (!found.error.ok()) {
        // A history that fails once fails again: the rest of the check queries without asking it.
        problem_ = found.error;
        off_ = true;
        return std::nullopt;
    }
    // found.value holds an optional reading, and an empty one means nothing reusable was found.
    return std::move(*found.value);
}

HistoryError HistoryReadings::problem() const {
    // The first error that turned lookups off, or none while the history works.
    std::lock_guard lock(mutex_);
    return problem_;
}
