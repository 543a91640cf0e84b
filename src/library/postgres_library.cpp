// The library on a PostgreSQL server that a team shares: the same articles in one table, their
// half-width text cut into overlapping pieces in another, under a pg_trgm GIN index that serves the
// windows' LIKE '%…%' queries. The index is lossy (it knows which trigrams a row holds, not where),
// so every row it names is checked against the pattern; a piece of 200 characters names few rows
// falsely and is quickly checked, where a whole article held the trigrams of most windows of common
// words and took a long LIKE for each. The index gathers new entries in a small pending list
// (fastupdate, at most PendingListKilobytes, merged when full and by tidy()), which makes adding
// several times faster and costs a lookup at most a read of that list per window.
// The tables are made on first use, under an advisory lock so that two programs starting at once
// make them once (and bring a library of an older version up to date once); a unique hash makes
// two adds of one article one.

#include "library/library_common.h"

#include "text/article.h"
#include "text/codepage.h"
#include "text/shared_passages.h"

#include <libpq-fe.h>

#include <memory>

namespace {

// 1: the half-width text in a column of the articles' table under the index; 2: in pieces.
constexpr int SchemaVersion = 2;
// Pieces of PieceCharacters characters, each starting PieceStep after the last: consecutive pieces
// share five characters, so each window of six characters lies whole in one piece.
constexpr int PieceCharacters = 200;
constexpr int PieceStep = PieceCharacters - (MinimumPassageBytes / 2 - 1);
constexpr int PendingListKilobytes = 1024;
constexpr long long SchemaLockKey = 0x4F524C42; // any number, the same in every program making the tables

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

LibraryFault faultOfConnection(const std::string& message) {
    if (message.find("password") != std::string::npos || message.find("authentication") != std::string::npos ||
        message.find("role \"") != std::string::npos) {
        return LibraryFault::PasswordRefused;
    }
    if (message.find("database \"") != std::string::npos && message.find("does not exist") != std::string::npos) {
        return LibraryFault::NoSuchDatabase;
    }
    if (message.find("invalid") != std::string::npos || message.find("missing") != std::string::npos) {
        return LibraryFault::BadAddress;
    }
    return LibraryFault::ServerDown;
}

LibraryFault faultOfState(const std::string& state) {
    if (state == "42501") {
        return LibraryFault::NotPermitted;
    }
    if (state.starts_with("08") || state.starts_with("57P")) {
        return LibraryFault::ServerDown;
    }
    if (state.starts_with("28")) {
        return LibraryFault::PasswordRefused;
    }
    if (state == "53100") {
        return LibraryFault::DiskFull;
    }
    if (state == "XX001" || state == "XX002") {
        return LibraryFault::Corrupt;
    }
    if (state == "55P03" || state == "40P01") {
        return LibraryFault::Busy;
    }
    return LibraryFault::ServerError;
}

std::string trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    // One line: libpq puts a hint on a line of its own.
    for (char& c : text) {
        if (c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    return text;
}

// A LIKE pattern that finds the window anywhere: its %, _ and \ taken as themselves.
std::string containsPattern(const std::string& window) {
    std::string pattern = "%";
    for (const char c : window) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "%";
}

// SQL for the pieces of a text (an expression of type text): the start of each piece as a row
// source named s, and the piece at s.
std::string pieceStarts(const std::string& text) {
    return "generate_series(1, greatest(char_length(" + text + ") - " + std::to_string(PieceCharacters - PieceStep) +
           ", 1), " + std::to_string(PieceStep) + ") AS s";
}
std::string pieceAt(const std::string& text) {
    return "substr(" + text + ", s, " + std::to_string(PieceCharacters) + ")";
}

const std::string PiecesTable =
    "CREATE TABLE library_pieces(article_id bigint NOT NULL REFERENCES library_articles(id) ON DELETE CASCADE, "
    "piece text NOT NULL);"
    "CREATE INDEX library_pieces_article ON library_pieces(article_id);";
const std::string PiecesIndex = "CREATE INDEX library_pieces_search ON library_pieces USING gin (piece gin_trgm_ops) "
                                "WITH (fastupdate = on, gin_pending_list_limit = " +
                                std::to_string(PendingListKilobytes) + ");";

class PostgresLibrary final : public LibraryStore {
public:
    PostgresLibrary(PGconn* conn, std::string address) : conn_(conn), address_(std::move(address)) {}
    ~PostgresLibrary() override { PQfinish(conn_); }

    // Runs one statement with text parameters; the error, when it failed, in `error`.
    ResultPtr run(const std::string& sql, const std::vector<std::string>& params, LibraryError& error,
                  const std::string& doing) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            PQreset(conn_);
        }
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const std::string& p : params) {
            values.push_back(p.c_str());
        }
        ResultPtr result(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                      nullptr, nullptr, 0),
                         &PQclear);
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
            const LibraryFault kind = PQstatus(conn_) != CONNECTION_OK ? LibraryFault::ServerDown
                                      : state                          ? faultOfState(state)
                                                                       : LibraryFault::ServerError;
            error = {kind, withoutPassword(doing + " in " + where() + ": " + trimmed(PQerrorMessage(conn_)), address_)};
            return ResultPtr(nullptr, &PQclear);
        }
        return result;
    }

    LibraryResult<AddOutcome> add(const LibraryEntry& entry, std::int64_t addedAt) override {
        LibraryResult<AddOutcome> result;
        const std::string body = libraryBodyUtf8(entry.prepared);
        // One statement, so one transaction: the article and its pieces, or neither.
        const ResultPtr inserted =
            run("WITH added AS (INSERT INTO library_articles(title, source, added_at, hash, characters, body) "
                "VALUES($1, $2, $3, $4, $5, $6) ON CONFLICT (hash) DO NOTHING RETURNING id), "
                "pieces AS (INSERT INTO library_pieces(article_id, piece) SELECT added.id, " + pieceAt("$7::text") +
                    " FROM added, " + pieceStarts("$7::text") + ") "
                "SELECT id FROM added",
                {entry.title, entry.source, std::to_string(addedAt), entry.hash,
                 std::to_string(articleCharCount(entry.prepared)), body, libraryIndexText(body)},
                result.error, "adding an article");
        if (inserted) {
            result.value = PQntuples(inserted.get()) > 0 ? AddOutcome::Added : AddOutcome::AlreadyThere;
        }
        return result;
    }

    LibraryResult<std::vector<LibraryArticle>> list() override {
        LibraryResult<std::vector<LibraryArticle>> result;
        const ResultPtr rows = run("SELECT id, title, source, added_at, hash, characters FROM library_articles ORDER BY id",
                                   {}, result.error, "listing the articles");
        if (!rows) {
            return result;
        }
        std::vector<LibraryArticle> articles;
        for (int i = 0; i < PQntuples(rows.get()); ++i) {
            articles.push_back({std::stoll(PQgetvalue(rows.get(), i, 0)), PQgetvalue(rows.get(), i, 1),
                                PQgetvalue(rows.get(), i, 2), std::stoll(PQgetvalue(rows.get(), i, 3)),
                                PQgetvalue(rows.get(), i, 4), std::stoi(PQgetvalue(rows.get(), i, 5))});
        }
        result.value = std::move(articles);
        return result;
    }

    LibraryResult<bool> removeId(std::int64_t id) override {
        LibraryResult<bool> result;
        const ResultPtr removed = run("DELETE FROM library_articles WHERE id = $1 RETURNING id", {std::to_string(id)},
                                      result.error, "removing an article");
        if (removed) {
            result.value = PQntuples(removed.get()) > 0;
        }
        return result;
    }

    LibraryResult<int> removeSource(const std::string& source) override {
        LibraryResult<int> result;
        const ResultPtr removed = run("DELETE FROM library_articles WHERE source = $1 RETURNING id", {source},
                                      result.error, "removing articles");
        if (removed) {
            result.value = PQntuples(removed.get());
        }
        return result;
    }

    LibraryResult<LibraryStats> stats() override {
        LibraryResult<LibraryStats> result;
        const ResultPtr row = run("SELECT count(*), coalesce(sum(characters), 0), "
                                  "pg_total_relation_size('library_articles') + pg_total_relation_size('library_pieces') "
                                  "FROM library_articles",
                                  {}, result.error, "counting the articles");
        if (row) {
            result.value = LibraryStats{std::stoll(PQgetvalue(row.get(), 0, 0)), std::stoll(PQgetvalue(row.get(), 0, 1)),
                                        std::stoll(PQgetvalue(row.get(), 0, 2))};
        }
        return result;
    }

    LibraryResult<std::vector<LibraryHit>> lookup(const GbkText& segment, const std::string& ownSource) override {
        LibraryResult<std::vector<LibraryHit>> result;
        const std::vector<std::string> windows = librarySegmentWindows(segment);
        if (windows.empty()) {
            result.value.emplace();
            return result;
        }
        // One index scan a window (OR'd windows would check each row the index names against every
        // pattern); the candidates sharing the most windows first, so that the limit leaves out the
        // articles that share least.
        std::vector<std::string> params{ownSource, std::to_string(LibraryCandidateLimit)};
        std::string scans;
        for (const std::string& window : windows) {
            params.push_back(containsPattern(window));
            scans += (scans.empty() ? "" : " UNION ALL ") +
                     std::string("SELECT DISTINCT article_id FROM library_pieces WHERE piece LIKE $") +
                     std::to_string(params.size());
        }
        const ResultPtr rows = run("SELECT id, title, source, body FROM library_articles WHERE id = ANY(ARRAY("
                                   "SELECT article_id FROM (" + scans + ") w GROUP BY article_id "
                                   "ORDER BY count(*) DESC, article_id LIMIT $2)) AND source <> $1",
                                   params, result.error, "looking a segment up");
        if (!rows) {
            return result;
        }
        std::vector<LibraryCandidate> candidates;
        for (int i = 0; i < PQntuples(rows.get()); ++i) {
            candidates.push_back({std::stoll(PQgetvalue(rows.get(), i, 0)), PQgetvalue(rows.get(), i, 1),
                                  PQgetvalue(rows.get(), i, 2), PQgetvalue(rows.get(), i, 3)});
        }
        result.value = libraryHits(segment, candidates);
        return result;
    }

    LibraryResult<std::optional<GbkText>> text(std::int64_t id) override {
        LibraryResult<std::optional<GbkText>> result;
        const ResultPtr row = run("SELECT body FROM library_articles WHERE id = $1", {std::to_string(id)}, result.error,
                                  "reading an article");
        if (row) {
            result.value = PQntuples(row.get()) > 0 ? std::optional<GbkText>(utf8ToGbk(PQgetvalue(row.get(), 0, 0)))
                                                    : std::optional<GbkText>();
        }
        return result;
    }

    LibraryError tidy() override {
        LibraryError error;
        run("SELECT gin_clean_pending_list('library_pieces_search')", {}, error, "merging the library's index");
        if (error.kind == LibraryFault::NotPermitted) {
            // Only the index's owner may merge it; the server merges it itself when it is full.
            error = {};
        }
        if (error.ok()) {
            run("ANALYZE library_articles, library_pieces", {}, error, "gathering the library's statistics");
        }
        return error;
    }

    std::string where() const override { return displayLocation(address_); }

    // Runs a script of statements that returns no rows, as one transaction.
    LibraryError runScript(const std::string& sql, const std::string& doing) {
        ResultPtr done(PQexec(conn_, sql.c_str()), &PQclear);
        if (done && PQresultStatus(done.get()) == PGRES_COMMAND_OK) {
            return {};
        }
        const char* state = done ? PQresultErrorField(done.get(), PG_DIAG_SQLSTATE) : nullptr;
        return {state ? faultOfState(state) : LibraryFault::ServerDown,
                withoutPassword(doing + " in " + where() + ": " + trimmed(PQerrorMessage(conn_)), address_)};
    }

    // Makes the tables on first use, brings an older library up to date; refuses a newer one.
    LibraryError prepareSchema() {
        LibraryError error;
        const std::string doing = "preparing the library";
        ResultPtr version = run("SELECT value FROM library_meta WHERE key = 'schema_version'", {}, error, doing);
        if (!version) {
            if (error.kind != LibraryFault::ServerError) {
                return error;
            }
            error = {};
            // No tables yet (or another program is making them): make them under the lock.
            error = runScript("DO $$ BEGIN "
                              "PERFORM pg_advisory_xact_lock(" + std::to_string(SchemaLockKey) + ");"
                              "CREATE EXTENSION IF NOT EXISTS pg_trgm;"
                              "IF to_regclass('library_meta') IS NULL THEN "
                              "CREATE TABLE library_meta(key text PRIMARY KEY, value text NOT NULL);"
                              "CREATE TABLE library_articles(id bigserial PRIMARY KEY, title text NOT NULL, "
                              "source text NOT NULL, added_at bigint NOT NULL, hash text NOT NULL UNIQUE, "
                              "characters integer NOT NULL, body text NOT NULL);"
                              "CREATE INDEX library_articles_source ON library_articles(source);" +
                                  PiecesTable + PiecesIndex +
                                  "INSERT INTO library_meta VALUES('schema_version', '" + std::to_string(SchemaVersion) +
                                  "');"
                                  "END IF; END $$",
                              "making the library's tables");
            if (!error.ok()) {
                return error;
            }
            version = run("SELECT value FROM library_meta WHERE key = 'schema_version'", {}, error, doing);
            if (!version) {
                return error;
            }
        }
        const int found = PQntuples(version.get()) > 0 ? std::atoi(PQgetvalue(version.get(), 0, 0)) : 0;
        if (found > SchemaVersion) {
            return {LibraryFault::NewerSchema, where() + ": its schema is version " + std::to_string(found) +
                                                   ", this program knows " + std::to_string(SchemaVersion)};
        }
        if (found < 1) {
            return {LibraryFault::NotADatabase, where() + ": library_meta holds no schema version"};
        }
        if (found == 1) {
            // The text under the index moves from the articles into pieces, once, by whichever
            // program comes first.
            error = runScript("DO $$ BEGIN "
                              "PERFORM pg_advisory_xact_lock(" + std::to_string(SchemaLockKey) + ");"
                              "IF (SELECT value FROM library_meta WHERE key = 'schema_version') = '1' THEN " +
                                  PiecesTable +
                                  "INSERT INTO library_pieces(article_id, piece) SELECT id, " + pieceAt("search") +
                                  " FROM library_articles, " + pieceStarts("search") + ";" + PiecesIndex +
                                  "DROP INDEX library_articles_search;"
                                  "ALTER TABLE library_articles DROP COLUMN search;"
                                  "UPDATE library_meta SET value = '2' WHERE key = 'schema_version';"
                                  "END IF; END $$",
                              "bringing the library up to date");
            if (!error.ok()) {
                return error;
            }
        }
        return {};
    }

private:
    PGconn* conn_;
    std::string address_;
};

} // namespace

OpenedLibrary openPostgresLibrary(const std::string& address) {
    OpenedLibrary opened;
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.c_str(), &parseError);
    if (!options) {
        opened.error = {LibraryFault::BadAddress,
                        withoutPassword(displayLocation(address) + ": " + trimmed(parseError), address)};
        PQfreemem(parseError);
        return opened;
    }
    PQconninfoFree(options);
    // A server that does not answer is given up after a few seconds, unless the address says otherwise.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {"5", "originality", address.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (!conn) {
        opened.error = {LibraryFault::ServerDown, displayLocation(address) + ": out of memory"};
        return opened;
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string message = trimmed(PQerrorMessage(conn));
        PQfinish(conn);
        opened.error = {faultOfConnection(message), withoutPassword(displayLocation(address) + ": " + message, address)};
        return opened;
    }
    // A lookup is a few small index scans: starting parallel workers for it would cost more than it saves.
    ResultPtr quiet(PQexec(conn, "SET client_min_messages = warning; SET max_parallel_workers_per_gather = 0"), &PQclear);
    auto store = std::make_unique<PostgresLibrary>(conn, address);
    opened.error = store->prepareSchema();
    if (opened.error.ok()) {
        opened.store = std::move(store);
    }
    return opened;
}
