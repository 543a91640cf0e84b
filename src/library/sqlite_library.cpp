// The library in a SQLite file: the articles in one table, their half-width text in a contentless
// FTS5 trigram index (the body is kept once, in the table), WAL so that lookups read while an add
// writes, and every write one IMMEDIATE transaction so that two processes adding at once wait for
// each other instead of failing.

#include "library/library_common.h"
#include "library/sqlite_statement.h"

#include "text/article.h"
#include "text/codepage.h"

#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;
using namespace sqlitestore;

namespace {

// 1: the first; 2: hashes taking line ends as LF (libraryHash).
constexpr int SchemaVersion = 2;
constexpr int ApplicationId = 0x4F524C42; // "ORLB": this program's library
constexpr int BusyWaitMs = 30000;

LibraryFault faultOfCode(int code) {
    switch (code & 0xFF) {
    case SQLITE_NOTADB: return LibraryFault::NotADatabase;
    case SQLITE_CORRUPT: return LibraryFault::Corrupt;
    case SQLITE_READONLY: return LibraryFault::ReadOnlyFolder;
    case SQLITE_PERM: return LibraryFault::ReadOnlyFolder;
    case SQLITE_CANTOPEN: return LibraryFault::CannotOpen;
    case SQLITE_BUSY: return LibraryFault::Busy;
    case SQLITE_LOCKED: return LibraryFault::Busy;
    case SQLITE_FULL: return LibraryFault::DiskFull;
    default: return LibraryFault::ServerError;
    }
}

class SqliteLibrary final : public LibraryStore {
public:
    SqliteLibrary(sqlite3* db, std::string path, bool readOnly) : db_(db), path_(std::move(path)), readOnly_(readOnly) {}
    ~SqliteLibrary() override { sqlite3_close_v2(db_); }

    LibraryResult<AddOutcome> add(const LibraryEntry& entry, std::int64_t addedAt) override {
        LibraryResult<AddOutcome> result;
        if (!writable(result.error)) {
            return result;
        }
        const std::string body = libraryBodyUtf8(entry.prepared);
        const std::string index = libraryIndexText(body);
        if (!begin(result.error, "adding an article")) {
            return result;
        }
        Statement insert(db_, "INSERT INTO articles(title, source, added_at, hash, characters, body) "
                              "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(hash) DO NOTHING");
        if (!insert.ok()) {
            return rollback(result, insert.code(), "adding an article");
        }
        insert.bind(1, entry.title);
        insert.bind(2, entry.source);
        insert.bind(3, addedAt);
        insert.bind(4, entry.hash);
        insert.bind(5, static_cast<std::int64_t>(articleCharCount(entry.prepared)));
        insert.bind(6, body);
        if (insert.step() != SQLITE_DONE) {
            return rollback(result, insert.code(), "adding an article");
        }
        if (sqlite3_changes(db_) == 0) {
            if (!commit(result.error, "adding an article")) {
                return result;
            }
            result.value = AddOutcome::AlreadyThere;
            return result;
        }
        Statement indexed(db_, "INSERT INTO articles_index(rowid, body) VALUES(?1, ?2)");
        if (!indexed.ok()) {
            return rollback(result, indexed.code(), "indexing an article");
        }
        indexed.bind(1, static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_)));
        indexed.bind(2, index);
        if (indexed.step() != SQLITE_DONE) {
            return rollback(result, indexed.code(), "indexing an article");
        }
        if (commit(result.error, "adding an article")) {
            result.value = AddOutcome::Added;
        }
        return result;
    }

    LibraryResult<std::vector<LibraryArticle>> list() override {
        LibraryResult<std::vector<LibraryArticle>> result;
        Statement select(db_, "SELECT id, title, source, added_at, hash, characters FROM articles ORDER BY id");
        if (!select.ok()) {
            result.error = failure(select.code(), "listing the articles");
            return result;
        }
        std::vector<LibraryArticle> articles;
        while (select.step() == SQLITE_ROW) {
            articles.push_back({select.integer(0), select.text(1), select.text(2), select.integer(3), select.text(4),
                                static_cast<int>(select.integer(5))});
        }
        if (select.code() != SQLITE_DONE) {
            result.error = failure(select.code(), "listing the articles");
            return result;
        }
        result.value = std::move(articles);
        return result;
    }

    LibraryResult<bool> removeId(std::int64_t id) override {
        LibraryResult<bool> result;
        if (!writable(result.error) || !begin(result.error, "removing an article")) {
            return result;
        }
        bool removed = false;
        const int code = removeInside(id, removed);
        if (code != SQLITE_OK) {
            return rollback(result, code, "removing an article");
        }
        if (commit(result.error, "removing an article")) {
            result.value = removed;
        }
        return result;
    }

    LibraryResult<int> removeSource(const std::string& source) override {
        LibraryResult<int> result;
        if (!writable(result.error) || !begin(result.error, "removing articles")) {
            return result;
        }
        std::vector<std::int64_t> ids;
        {
            Statement select(db_, "SELECT id FROM articles WHERE source = ?1");
            if (!select.ok()) {
                return rollback(result, select.code(), "removing articles");
            }
            select.bind(1, source);
            while (select.step() == SQLITE_ROW) {
                ids.push_back(select.integer(0));
            }
            if (select.code() != SQLITE_DONE) {
                return rollback(result, select.code(), "removing articles");
            }
        }
        int removedCount = 0;
        for (const std::int64_t id : ids) {
            bool removed = false;
            const int code = removeInside(id, removed);
            if (code != SQLITE_OK) {
                return rollback(result, code, "removing articles");
            }
            removedCount += removed ? 1 : 0;
        }
        if (commit(result.error, "removing articles")) {
            result.value = removedCount;
        }
        return result;
    }

    LibraryResult<LibraryStats> stats() override {
        LibraryResult<LibraryStats> result;
        Statement select(db_, "SELECT count(*), coalesce(sum(characters), 0) FROM articles");
        if (!select.ok() || select.step() != SQLITE_ROW) {
            result.error = failure(select.code(), "counting the articles");
            return result;
        }
        LibraryStats stats;
        stats.articles = select.integer(0);
        stats.characters = select.integer(1);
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

    LibraryResult<std::vector<LibraryHit>> lookup(const GbkText& segment, const std::string& ownSource) override {
        LibraryResult<std::vector<LibraryHit>> result;
        const std::vector<std::string> windows = librarySegmentWindows(segment);
        if (windows.empty()) {
            result.value.emplace();
            return result;
        }
        LibraryResult<std::vector<LibraryCandidate>> literal = candidates(windows, LibraryCandidateLimit, ownSource);
        if (!literal.error.ok()) {
            result.error = literal.error;
            return result;
        }
        result.value = libraryHits(segment, *literal.value);
        if (result.value->empty()) {
            // Nothing repeats the segment literally; an article may still hold it reworded, which
            // keeps some of its runs of three characters.
            LibraryResult<std::vector<LibraryCandidate>> loose =
                candidates(librarySegmentWindows(segment, 3), LibraryRewordingCandidateLimit, ownSource);
            if (!loose.error.ok()) {
                result.error = loose.error;
                return result;
            }
            result.value = libraryRewordings(segment, *loose.value);
        }
        return result;
    }

    // The articles holding any of the windows that the index ranks highest (bm25: those holding the
    // most and the rarest of them), at most `limit`, so that the limit leaves out the articles that
    // share least; except those added from ownSource.
    LibraryResult<std::vector<LibraryCandidate>> candidates(const std::vector<std::string>& windows, int limit,
                                                            const std::string& ownSource) {
        LibraryResult<std::vector<LibraryCandidate>> result;
        std::string match;
        for (const std::string& window : windows) {
            match += match.empty() ? "\"" : " OR \"";
            for (const char c : window) {
                match += c == '"' ? std::string("\"\"") : std::string(1, c);
            }
            match += '"';
        }
        if (match.empty()) {
            result.value.emplace();
            return result;
        }
        Statement select(db_, "SELECT id, title, source, body FROM articles WHERE id IN "
                              "(SELECT rowid FROM articles_index WHERE articles_index MATCH ?1 ORDER BY rank LIMIT ?2) "
                              "AND source <> ?3");
        if (!select.ok()) {
            result.error = failure(select.code(), "looking a segment up");
            return result;
        }
        select.bind(1, match);
        select.bind(2, static_cast<std::int64_t>(limit));
        select.bind(3, ownSource);
        std::vector<LibraryCandidate> found;
        while (select.step() == SQLITE_ROW) {
            found.push_back({select.integer(0), select.text(1), select.text(2), select.text(3)});
        }
        if (select.code() != SQLITE_DONE) {
            result.error = failure(select.code(), "looking a segment up");
            return result;
        }
        result.value = std::move(found);
        return result;
    }

    LibraryResult<std::optional<GbkText>> text(std::int64_t id) override {
        LibraryResult<std::optional<GbkText>> result;
        Statement select(db_, "SELECT body FROM articles WHERE id = ?1");
        if (!select.ok()) {
            result.error = failure(select.code(), "reading an article");
            return result;
        }
        select.bind(1, id);
        const int code = select.step();
        if (code == SQLITE_ROW) {
            result.value = std::optional<GbkText>(utf8ToGbk(select.text(0)));
        } else if (code == SQLITE_DONE) {
            result.value = std::optional<GbkText>();
        } else {
            result.error = failure(code, "reading an article");
        }
        return result;
    }

    LibraryError tidy() override {
        LibraryError error;
        if (readOnly_) {
            return error;
        }
        if (!begin(error, "tidying the index")) {
            return error;
        }
        const int code = sqlite3_exec(db_, "INSERT INTO articles_index(articles_index) VALUES('optimize')", nullptr,
                                      nullptr, nullptr);
        if (code != SQLITE_OK) {
            error = failure(code, "tidying the index");
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return error;
        }
        if (!commit(error, "tidying the index")) {
            return error;
        }
        // Another process reading keeps the journal as it is; that is no failure.
        sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        return error;
    }

    std::string where() const override { return path_; }

    // Brings a library of an older version up to date, once, in one transaction (a second process
    // finds it done when its transaction starts).
    LibraryError upgrade() {
        LibraryError error;
        const std::string doing = "bringing the library up to date";
        if (!begin(error, doing)) {
            return error;
        }
        std::int64_t version = 0;
        int code = queryInteger(db_, "PRAGMA user_version", version);
        if (code == SQLITE_OK && version < 2) {
            code = rehashLineEnds();
        }
        if (code == SQLITE_OK) {
            code = sqlite3_exec(db_, ("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str(), nullptr,
                                nullptr, nullptr);
        }
        if (code != SQLITE_OK) {
            error = failure(code, doing);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return error;
        }
        commit(error, doing);
        return error;
    }

private:
    // Version 2's hash for each article whose text holds a CR; one that is then the hash of another
    // article is the same article saved with other line ends, kept twice: the copy goes.
    int rehashLineEnds() {
        std::vector<std::pair<std::int64_t, std::string>> rehashed;
        {
            Statement select(db_, "SELECT id, body, hash FROM articles WHERE instr(body, char(13)) > 0 ORDER BY id");
            if (!select.ok()) {
                return select.code();
            }
            int code = SQLITE_OK;
            while ((code = select.step()) == SQLITE_ROW) {
                const std::string hash = libraryHash(utf8ToGbk(select.text(1)));
                if (hash != select.text(2)) {
                    rehashed.emplace_back(select.integer(0), hash);
                }
            }
            if (code != SQLITE_DONE) {
                return code;
            }
        }
        for (const auto& [id, hash] : rehashed) {
            Statement twin(db_, "SELECT 1 FROM articles WHERE hash = ?1");
            twin.bind(1, hash);
            const int found = twin.step();
            if (found == SQLITE_ROW) {
                bool removed = false;
                if (const int code = removeInside(id, removed); code != SQLITE_OK) {
                    return code;
                }
                continue;
            }
            if (found != SQLITE_DONE) {
                return found;
            }
            Statement update(db_, "UPDATE articles SET hash = ?1 WHERE id = ?2");
            update.bind(1, hash);
            update.bind(2, id);
            if (update.step() != SQLITE_DONE) {
                return update.code();
            }
        }
        return SQLITE_OK;
    }

    LibraryError failure(int code, const std::string& doing) const {
        return {faultOfCode(code), doing + " in '" + path_ + "': " + sqlite3_errstr(code) + " (" + sqlite3_errmsg(db_) + ")"};
    }

    bool writable(LibraryError& error) const {
        if (readOnly_) {
            error = {LibraryFault::ReadOnlyFolder, "'" + path_ + "' can only be read"};
        }
        return !readOnly_;
    }

    bool begin(LibraryError& error, const std::string& doing) {
        const int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            error = failure(code, doing);
        }
        return code == SQLITE_OK;
    }

    bool commit(LibraryError& error, const std::string& doing) {
        const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            error = failure(code, doing);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return code == SQLITE_OK;
    }

    template <typename T>
    LibraryResult<T> rollback(LibraryResult<T>& result, int code, const std::string& doing) {
        result.error = failure(code, doing);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::move(result);
    }

    // Removes one article and its index entry inside the open transaction.
    int removeInside(std::int64_t id, bool& removed) {
        Statement select(db_, "SELECT body FROM articles WHERE id = ?1");
        if (!select.ok()) {
            return select.code();
        }
        select.bind(1, id);
        const int found = select.step();
        if (found == SQLITE_DONE) {
            removed = false;
            return SQLITE_OK;
        }
        if (found != SQLITE_ROW) {
            return found;
        }
        // A contentless index forgets a row only when given the text it indexed.
        Statement unindex(db_, "INSERT INTO articles_index(articles_index, rowid, body) VALUES('delete', ?1, ?2)");
        if (!unindex.ok()) {
            return unindex.code();
        }
        unindex.bind(1, id);
        unindex.bind(2, libraryIndexText(select.text(0)));
        if (unindex.step() != SQLITE_DONE) {
            return unindex.code();
        }
        Statement remove(db_, "DELETE FROM articles WHERE id = ?1");
        if (!remove.ok()) {
            return remove.code();
        }
        remove.bind(1, id);
        if (remove.step() != SQLITE_DONE) {
            return remove.code();
        }
        removed = true;
        return SQLITE_OK;
    }

    sqlite3* db_;
    std::string path_;
    bool readOnly_;
};

struct Opened {
    sqlite3* db = nullptr;
    int code = SQLITE_OK;
    std::string message;
};

Opened openFile(const std::string& path, int flags) {
    Opened opened;
    opened.code = sqlite3_open_v2(path.c_str(), &opened.db, flags, nullptr);
    if (opened.code != SQLITE_OK) {
        opened.message = opened.db ? sqlite3_errmsg(opened.db) : sqlite3_errstr(opened.code);
        sqlite3_close_v2(opened.db);
        opened.db = nullptr;
        return opened;
    }
    sqlite3_extended_result_codes(opened.db, 0);
    sqlite3_busy_timeout(opened.db, BusyWaitMs);
    return opened;
}

// What the file holds, read without writing: the error code of the first read that failed.
struct Reading {
    int code = SQLITE_OK;
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
    std::int64_t objects = 0;
    std::string message; // SQLite's words for the failed read, taken before the rollback clears them
};

// The three reads share one transaction: another process making the library between two of them
// would otherwise show a half-made file (its tables without its version, or its version without its
// mark) and the library would be taken for another program's database.
Reading readHeader(sqlite3* db) {
    Reading reading;
    if ((reading.code = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK) {
        reading.message = sqlite3_errmsg(db);
        return reading;
    }
    if ((reading.code = queryInteger(db, "PRAGMA application_id", reading.applicationId)) == SQLITE_OK &&
        (reading.code = queryInteger(db, "PRAGMA user_version", reading.version)) == SQLITE_OK) {
        reading.code = queryInteger(db, "SELECT count(*) FROM sqlite_master", reading.objects);
    }
    if (reading.code != SQLITE_OK) {
        reading.message = sqlite3_errmsg(db);
    }
    sqlite3_exec(db, reading.code == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return reading;
}

// Makes the tables in an empty file, once: a second process making them at the same time finds them
// made when its transaction starts.
int createSchema(sqlite3* db, std::string& message) {
    // Switching a new file to WAL needs it to itself, and SQLite does not wait for that: while another
    // process opens or makes the same new library, try again for as long as a write would wait.
    int code = SQLITE_BUSY;
    for (int waited = 0; code == SQLITE_BUSY && waited < BusyWaitMs; waited += 10) {
        code = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (code == SQLITE_BUSY) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (code != SQLITE_OK || (code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) != SQLITE_OK) {
        message = sqlite3_errmsg(db);
        return code;
    }
    std::int64_t version = 0;
    code = queryInteger(db, "PRAGMA user_version", version);
    if (code == SQLITE_OK && version == 0) {
        const std::string sql =
            "CREATE TABLE articles(id INTEGER PRIMARY KEY, title TEXT NOT NULL, source TEXT NOT NULL, "
            "added_at INTEGER NOT NULL, hash TEXT NOT NULL UNIQUE, characters INTEGER NOT NULL, body TEXT NOT NULL);"
            "CREATE INDEX articles_source ON articles(source);"
            "CREATE VIRTUAL TABLE articles_index USING fts5(body, content='', columnsize=0, tokenize='trigram');"
            "PRAGMA application_id=" + std::to_string(ApplicationId) + ";"
            "PRAGMA user_version=" + std::to_string(SchemaVersion) + ";";
        code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    if (code == SQLITE_OK) {
        code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (code != SQLITE_OK) {
        message = sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return code;
}

bool folderIsWritable(const fs::path& folder) {
    // A probe file rather than access(2): it also tells the truth for root and read-only mounts.
    const fs::path probe = folder / (".library-probe-" + std::to_string(::getpid()));
    FILE* f = std::fopen(probe.c_str(), "w");
    if (!f) {
        return false;
    }
    std::fclose(f);
    std::error_code ignored;
    fs::remove(probe, ignored);
    return true;
}

// "file:" with the path's reserved characters escaped, and immutable=1.
std::string immutableUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : fs::absolute(path).string()) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

OpenedLibrary fault(LibraryFault kind, const std::string& path, const std::string& what) {
    OpenedLibrary opened;
    opened.error = {kind, "'" + path + "': " + what};
    return opened;
}

} // namespace

OpenedLibrary openSqliteLibrary(const std::string& path) {
    std::error_code error;
    const fs::path file(path);
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const bool exists = fs::exists(file, error);
    if (!exists) {
        fs::create_directories(folder, error);
        if (!fs::is_directory(folder, error)) {
            return fault(LibraryFault::CannotOpen, path, "its folder cannot be made");
        }
        if (!folderIsWritable(folder)) {
            return fault(LibraryFault::ReadOnlyFolder, path, "its folder cannot be written, so the library cannot be made");
        }
    } else if (fs::is_directory(file, error)) {
        return fault(LibraryFault::CannotOpen, path, "is a folder");
    }
    // A library that exists in a folder that cannot be written is opened for reading only: WAL needs
    // its files beside the database to write.
    const bool readOnly = exists && !folderIsWritable(folder);
    Opened opened = openFile(path, readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    if (!opened.db) {
        return fault(faultOfCode(opened.code) == LibraryFault::ServerError ? LibraryFault::CannotOpen
                                                                           : faultOfCode(opened.code),
                     path, opened.message);
    }
    auto store = std::make_unique<SqliteLibrary>(opened.db, path, readOnly);
    Reading reading = readHeader(opened.db);
    if (readOnly && ((reading.code & 0xFF) == SQLITE_CANTOPEN || (reading.code & 0xFF) == SQLITE_READONLY)) {
        // A WAL library needs its shared-memory file beside it even to be read; where it cannot be
        // made, the file is read as one that nobody changes meanwhile (nobody here can).
        store.reset();
        opened = openFile(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        if (!opened.db) {
            return fault(LibraryFault::CannotOpen, path, opened.message);
        }
        store = std::make_unique<SqliteLibrary>(opened.db, path, readOnly);
        reading = readHeader(opened.db);
    }
    if (reading.code != SQLITE_OK) {
        return fault(faultOfCode(reading.code), path, reading.message);
    }
    // The application id says whose file it is before its version says anything.
    if (reading.version > 0 && reading.applicationId != ApplicationId) {
        return fault(LibraryFault::NotADatabase, path, "a database of another program");
    }
    if (reading.version > SchemaVersion) {
        return fault(LibraryFault::NewerSchema, path,
                     "its schema is version " + std::to_string(reading.version) + ", this program knows " +
                         std::to_string(SchemaVersion));
    }
    if (reading.version == 0 && (reading.objects > 0 || (exists && fs::file_size(file, error) > 0 && reading.applicationId != 0))) {
        return fault(LibraryFault::NotADatabase, path, "a database of another program");
    }
    if (reading.version == 0) {
        if (readOnly) {
            return fault(LibraryFault::ReadOnlyFolder, path, "its folder cannot be written, so the library cannot be made");
        }
        std::string message;
        const int code = createSchema(opened.db, message);
        if (code != SQLITE_OK) {
            return fault(faultOfCode(code), path, "making the library: " + message);
        }
    } else if (!readOnly) {
        // The library's own file, maybe made by a program that left it in another journal mode.
        sqlite3_exec(opened.db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (reading.version < SchemaVersion) {
            if (const LibraryError upgraded = store->upgrade(); !upgraded.ok()) {
                OpenedLibrary failed;
                failed.error = upgraded;
                return failed;
            }
        }
    }
    if (!readOnly) {
        sqlite3_exec(opened.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    OpenedLibrary result;
    result.store = std::move(store);
    return result;
}
