#pragma once
// A SQLite statement that finalizes itself, and one-integer queries: what the SQLite library's code
// shares. Not for use outside src/library.

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace sqlitestore {

// One prepared statement, finalized when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return code_ == SQLITE_OK; }
    int code() const { return code_; }
    void bind(int i, const std::string& s) {
        sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, std::int64_t n) { sqlite3_bind_int64(stmt_, i, n); }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return code_ = sqlite3_step(stmt_); }
    std::int64_t integer(int i) { return sqlite3_column_int64(stmt_, i); }
    std::string text(int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int code_ = SQLITE_OK;
};

// One integer that a query gives (a pragma, a count); the query's error code otherwise.
inline int queryInteger(sqlite3* db, const char* sql, std::int64_t& value) {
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

} // namespace sqlitestore
