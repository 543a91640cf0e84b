#pragma once
// The history of checks: every check's article, time, segment length, engines, each segment's
// reading per engine and the values, kept in history.sqlite in the data folder (WAL, so that a
// check reads earlier readings while another process records its own) until the user removes them.
// A reading younger than the reuse bound answers the same segment of a later check by the same
// engine (the same host) without a query.
//
// Nothing here throws: every failure is a HistoryError whose kind says what the user can do. A
// failed write leaves the history as it was (every write is one transaction). A store object is
// used by one thread at a time (HistoryReadings shares one between runs); several processes may
// use one history at once.

#include "checks/check_report.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class HistoryFault {
    None,
    NotADatabase, // the file is something else than a history
    Corrupt,      // the file is a damaged database
    NewerSchema,  // made by a newer version of the program
    ReadOnly,     // the history or its folder cannot be written
    CannotOpen,   // the file or its folder cannot be opened or made
    Busy,         // another process held the history too long
    DiskFull,     // no room left to write
    Other,        // any other error the database reported
};

// "not-a-database", "corrupt", "newer-schema", "read-only", "cannot-open", "busy", "disk-full",
// "other"; "" for None.
std::string_view historyFaultKey(HistoryFault fault);
// The user's words for the fault, in Chinese (UTF-8).
std::string_view historyFaultWords(HistoryFault fault);

struct HistoryError {
    HistoryFault kind = HistoryFault::None;
    std::string detail; // what was being done and what the database said (UTF-8)
    bool ok() const { return kind == HistoryFault::None; }
};

template <typename T>
struct HistoryResult {
    std::optional<T> value; // set when error.ok()
    HistoryError error;
};

// A check as the history keeps it: enough to show its grids, marks and reports again as they were.
struct CheckRecord {
    std::int64_t id = 0;        // given by the history
    std::string title;          // the article's first line that holds anything, UTF-8
    GbkText article;            // as checked (code page 936)
    std::int64_t checkedAt = 0; // seconds since 1970 (UTC)
    int segmentLength = 0;      // characters per segment, as the runs used it
    CheckReport report;
    // Engine key -> the host its pages came from; readings are reused only from the same host.
    std::map<std::string, std::string> hosts;
};

// One engine's value as a list of checks shows it.
struct HistoryValue {
    std::string engine;
    RunOutcome outcome = RunOutcome::NoText;
    GbkText caption; // valueLabelText: "66.67%", "*" when segments went unchecked; empty without a value
    int checked = 0;
    int total = 0;
};

struct CheckListing {
    std::int64_t id = 0;
    std::string title;
    std::int64_t checkedAt = 0;
    int segmentLength = 0;
    std::vector<HistoryValue> values; // in the record's engine order
};

struct HistoryStats {
    std::int64_t checks = 0;
    std::int64_t readings = 0;
    std::int64_t bytesOnDisk = 0; // the file with its journal
};

class CheckHistory {
public:
    virtual ~CheckHistory() = default;
    // Keeps the check; its id.
    virtual HistoryResult<std::int64_t> record(const CheckRecord& check) = 0;
    // Every check, newest first.
    virtual HistoryResult<std::vector<CheckListing>> list() = 0;
    // The check of that id; a nullopt value when there is none.
    virtual HistoryResult<std::optional<CheckRecord>> check(std::int64_t id) = 0;
    // Removes the check of that id with its readings; false when there was none.
    virtual HistoryResult<bool> remove(std::int64_t id) = 0;
    virtual HistoryResult<HistoryStats> stats() = 0;
    // The newest checked reading of the segment by the engine at that host read at `notBefore` or
    // later (seconds since 1970), of a segment whose pages were all had; nullopt value when none.
    virtual HistoryResult<std::optional<SegmentResult>> reading(const std::string& engine, const std::string& host,
                                                                const GbkText& segment, std::int64_t notBefore) = 0;
    // The file's path, for messages.
    virtual std::string where() const = 0;
};

struct OpenedHistory {
    std::unique_ptr<CheckHistory> store; // set when error.ok()
    HistoryError error;
};

// "history.sqlite" in the data folder; empty when there is no data folder.
std::string defaultHistoryPath(const std::string& dataFolder);

// Opens (making it on first use) the history at `path`. A write waits at most `busyWait` for
// another process's write to end.
OpenedHistory openHistory(const std::string& path, std::chrono::milliseconds busyWait = std::chrono::seconds(30));

// The host an engine's pages come from, as the history tells readings apart: "scheme://host".
std::string readingHost(const EngineProfile& profile);

// The first line of the article that holds anything but white space, trimmed, at most 60
// characters, as UTF-8.
std::string checkTitle(const GbkText& article);

// Earlier readings from a history, shared by the runs of one check (thread-safe). A lookup that
// fails gives no reading: the check goes on querying, and the failure is kept for the front end
// to tell once (problem()).
class HistoryReadings : public EarlierReadings {
public:
    // Readings read at `now - reuseDays` days or later; reuseDays 0 or less: none.
    HistoryReadings(CheckHistory& history, int reuseDays, std::int64_t now);
    std::optional<SegmentResult> reading(const EngineProfile& profile, const GbkText& segment) override;
    // The first failure of a lookup; ok() when there was none.
    HistoryError problem() const;

private:
    mutable std::mutex mutex_;
    CheckHistory& history_;
    bool off_;
    std::int64_t notBefore_;
    HistoryError problem_;
};
