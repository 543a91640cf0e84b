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

// 1: the half-width text in a column of the articles' table under the index; 2: in pieces; 3: hashes
// taking line ends as LF (libraryHash).
constexpr int SchemaVersion = 3;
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

// A PostgreSQL array literal of texts, each quoted.
std::string arrayLiteral(const std::vector<std::string>& items) {
    std::string array = "{";
    for (const std::string& item : items) {
        array += array.size() == 1 ? "\"" : ",\"";
        for (const char c : item) {
            if (c == '"' || c == '\\') {
                array += '\\';
            }
            array += c;
        }
        array += '"';
    }
    return array + "}";
}

// The pieces of a UTF-8 text, cut on characters here, whatever the database's encoding (a SQL_ASCII
// database counts bytes): the same starts as pieceStarts.
std::vector<std::string> piecesOf(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    const std::size_t characters = starts.size();
    starts.push_back(text.size());
    const std::size_t shared = PieceCharacters - PieceStep;
    const std::size_t last = characters > shared + 1 ? characters - shared : 1;
    std::vector<std::string> pieces;
    for (std::size_t s = 0; s < last; s += PieceStep) {
        const std::size_t from = starts[std::min(s, characters)];
        pieces.push_back(text.substr(from, starts[std::min(s + PieceCharacters, characters)] - from));
    }
    return pieces;
}

// A segment's lookup: one index scan a window (OR'd windows would check each row the index names
// against every pattern), the candidates sharing the most windows first, so that the limit leaves
// out the articles that share least. Prepared once a connection with a generic plan: planning a
// scan for each window took longer than the scans.
constexpr const char* LookupStatement = "library_lookup";
constexpr const char* LookupSql =
    "SELECT id, title, source, body FROM library_articles WHERE id = ANY(ARRAY("
    "SELECT p.article_id FROM unnest($3::text[]) AS w(pattern) CROSS JOIN LATERAL "
    "(SELECT DISTINCT article_id FROM library_pieces WHERE piece LIKE w.pattern) p "
    "GROUP BY p.article_id ORDER BY count(*) DESC, p.article_id LIMIT $2)) AND source <> $1";

const std::string PiecesTable =
    "CREATE TABLE library_pieces(article_id bigint NOT NULL REFERENCES library_articles(id) ON DELETE CASCADE, "
    "piece text NOT NULL);"
    "CREATE INDEX library_pieces_article ON library_pieces(article_id);";
const std::string PiecesIndex = "CREATE INDEX library_pieces_search ON library_pieces USING gin (piece gin_trgm_ops) "
                                "WITH (fastupdate = on, gin_pending_list_limit = " +
                                std::to_string(PendingListKilobytes) + ");";

// What every connection (and every connection made again) needs before its first statement: the
// lookup prepared; no notices, no parallel workers (a lookup is a few small index scans: starting
// workers would cost more than they save), and generic plans for the prepared lookup. False when
// the lookup could not be prepared (the tables are not made yet); the settings may fail on an older
// server without harm.
bool prepareSession(PGconn* conn) {
    for (const char* setting : {"SET client_min_messages = warning", "SET max_parallel_workers_per_gather = 0",
                                "SET plan_cache_mode = force_generic_plan"}) {
        ResultPtr ignored(PQexec(conn, setting), &PQclear);
    }
    ResultPtr prepared(PQprepare(conn, LookupStatement, LookupSql, 0, nullptr), &PQclear);
    return prepared && PQresultStatus(prepared.get()) == PGRES_COMMAND_OK;
}

class PostgresLibrary final : public LibraryStore {
public:
    PostgresLibrary(PGconn* conn, std::string address) : conn_(conn), address_(std::move(address)) {}
    ~PostgresLibrary() override { PQfinish(conn_); }

    // Runs one statement with text parameters; the error, when it failed, in `error`.
    // With `preparedAs`, the statement prepareSession prepared of that name runs instead of `sql`
    // (the same) when the session has it.
    ResultPtr run(const std::string& sql, const std::vector<std::string>& params, LibraryError& error,
                  const std::string& doing, const char* preparedAs = nullptr) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            PQreset(conn_);
            sessionReady_ = false;
        }
        // Not inside a transaction: a statement that fails there spoils the transaction.
        if (!sessionReady_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
            sessionReady_ = prepareSession(conn_);
        }
        const bool prepared = preparedAs && sessionReady_;
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const std::string& p : params) {
            values.push_back(p.c_str());
        }
        ResultPtr result(prepared ? PQexecPrepared(conn_, preparedAs, static_cast<int>(values.size()), values.data(),
                                                   nullptr, nullptr, 0)
                                  : PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                                 values.data(), nullptr, nullptr, 0),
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
        const ResultPtr inserted = run(
            "WITH added AS (INSERT INTO library_articles(title, source, added_at, hash, characters, body) "
            "VALUES($1, $2, $3, $4, $5, $6) ON CONFLICT (hash) DO NOTHING RETURNING id), "
            "pieces AS (INSERT INTO library_pieces(article_id, piece) SELECT added.id, unnest($7::text[]) FROM added) "
            "SELECT id FROM added",
            {entry.title, entry.source, std::to_string(addedAt), entry.hash,
             std::to_string(articleCharCount(entry.prepared)), body, arrayLiteral(piecesOf(libraryIndexText(body)))},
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
        std::vector<std::string> patterns;
        for (const std::string& window : windows) {
            patterns.push_back(containsPattern(window));
        }
        const ResultPtr rows =
            run(LookupSql, {ownSource, std::to_string(LibraryCandidateLimit), arrayLiteral(patterns)}, result.error,
                "looking a segment up", LookupStatement);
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
        if (found <= 2) {
            return rehashLineEnds();
        }
        return {};
    }

    // Version 3's hash for each article whose text holds a CR, once, by whichever program comes
    // first; one that is then the hash of another article is the same article saved with other line
    // ends, kept twice: the copy goes.
    LibraryError rehashLineEnds() {
        LibraryError error;
        const std::string doing = "bringing the library up to date";
        const auto step = [&](const std::string& sql, const std::vector<std::string>& params) {
            return error.ok() ? run(sql, params, error, doing) : ResultPtr(nullptr, &PQclear);
        };
        step("BEGIN", {});
        step("SELECT pg_advisory_xact_lock(" + std::to_string(SchemaLockKey) + ")", {});
        const ResultPtr version = step("SELECT value FROM library_meta WHERE key = 'schema_version'", {});
        if (version && PQntuples(version.get()) > 0 && std::string(PQgetvalue(version.get(), 0, 0)) == "2") {
            const ResultPtr rows =
                step("SELECT id, body, hash FROM library_articles WHERE strpos(body, chr(13)) > 0 ORDER BY id", {});
            for (int i = 0; rows && error.ok() && i < PQntuples(rows.get()); ++i) {
                const std::string id = PQgetvalue(rows.get(), i, 0);
                const std::string hash = libraryHash(utf8ToGbk(PQgetvalue(rows.get(), i, 1)));
                if (hash == PQgetvalue(rows.get(), i, 2)) {
                    continue;
                }
                const ResultPtr twin = step("SELECT 1 FROM library_articles WHERE hash = $1", {hash});
                if (twin && PQntuples(twin.get()) > 0) {
                    step("DELETE FROM library_articles WHERE id = $1", {id});
                } else {
                    step("UPDATE library_articles SET hash = $1 WHERE id = $2", {hash, id});
                }
            }
            step("UPDATE library_meta SET value = '" + std::to_string(SchemaVersion) + "' WHERE key = 'schema_version'",
                 {});
        }
        step("COMMIT", {});
        if (!error.ok()) {
            LibraryError ignored;
            run("ROLLBACK", {}, ignored, doing);
        }
        return error;
    }

private:
    PGconn* conn_;
    std::string address_;
    bool sessionReady_ = false;
};

} // namespace

OpenedLibrary openPostgresLibrary(const std::string& address) {
    OpenedLibrary opened;
    const PostgresAddress read = readPostgresAddress(address);
    if (!read.problem.empty()) {
        opened.error = {LibraryFault::BadAddress, read.display + ": " + read.problem};
        return opened;
    }
    // A server that does not answer is given up after a few seconds, unless the address says
    // otherwise; the texts go both ways in UTF-8 whatever PGCLIENTENCODING or the address says
    // (the keywords after the address override it).
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", "client_encoding", nullptr};
    const char* values[] = {"5", "originality", address.c_str(), "UTF8", nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (!conn) {
        opened.error = {LibraryFault::ServerDown, read.display + ": out of memory"};
        return opened;
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string message = trimmed(PQerrorMessage(conn));
        PQfinish(conn);
        opened.error = {faultOfConnection(message), withoutPassword(read.display + ": " + message, address)};
        return opened;
    }
    // UTF8 keeps every text as it is; SQL_ASCII keeps the bytes it is given (the pieces are cut on
    // characters before they are sent). Any other encoding cannot hold Chinese.
    const char* serverEncoding = PQparameterStatus(conn, "server_encoding");
    const std::string encoding = serverEncoding ? serverEncoding : "";
    if (encoding != "UTF8" && encoding != "SQL_ASCII") {
        PQfinish(conn);
        opened.error = {LibraryFault::ServerError, read.display + ": the database's encoding is " + encoding +
                                                       "; the library needs a database made with ENCODING 'UTF8'"};
        return opened;
    }
    auto store = std::make_unique<PostgresLibrary>(conn, address);
    opened.error = store->prepareSchema();
    if (opened.error.ok()) {
        opened.store = std::move(store);
    }
    return opened;
}
