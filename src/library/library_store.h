#pragma once
// The user's own library of articles: a store of prepared articles that a segment is looked up in,
// so that a copy the web engines cannot see yet is found all the same. One interface, two stores:
// a SQLite file (library.sqlite in the data folder; FTS5 trigram index) for one person, and a
// PostgreSQL database (pg_trgm GIN index) that a team shares.
//
// Texts come in and go out as the program's GbkText where they are article text; the stores keep
// UTF-8 and convert at this boundary. Titles, sources and a hit's snippet and highlights come out
// as UTF-8, as a results page's results do, so that a hit maps onto one result as it stands.
//
// Nothing here throws: every failure is a LibraryError whose kind says what the user can do about
// it. A failed operation leaves the library as it was (every write is one transaction). A store
// object is used by one thread at a time; several processes may use one library at once.

#include "text/gbk_text.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class LibraryFault {
    None,
    NotADatabase,    // the file is something else than a library
    Corrupt,         // the file is a damaged database
    NewerSchema,     // made by a newer version of the program
    ReadOnlyFolder,  // the library or its folder cannot be written (reading still works)
    CannotOpen,      // the file or its folder cannot be opened or made
    Busy,            // another process held the library too long
    DiskFull,        // no room left to write
    BadAddress,      // a PostgreSQL address that cannot be read
    ServerDown,      // no PostgreSQL server answers at the address
    PasswordRefused, // the server refused the user or the password
    NoSuchDatabase,  // the server has no database of that name
    NotPermitted,    // the server's user may not make or change the library's tables
    ServerError,     // any other error the server or the database reported
};

// "not-a-database", "corrupt", "newer-schema", "read-only", "cannot-open", "busy", "disk-full",
// "bad-address", "server-down", "password-refused", "no-such-database", "not-permitted",
// "server-error"; "" for None. For the command line's output and JSON.
std::string_view libraryFaultKey(LibraryFault fault);
// The user's words for the fault, in Chinese (UTF-8).
std::string_view libraryFaultWords(LibraryFault fault);

struct LibraryError {
    LibraryFault kind = LibraryFault::None;
    // What was being done and what the store said (UTF-8). Never holds a password.
    std::string detail;
    bool ok() const { return kind == LibraryFault::None; }
};

// An article as the library lists it.
struct LibraryArticle {
    std::int64_t id = 0;
    std::string title;  // its first line, UTF-8
    std::string source; // the file it came from, or a label (UTF-8)
    std::int64_t addedAt = 0; // seconds since 1970 (UTC)
    std::string hash;         // libraryHash of its prepared text
    int characters = 0;       // articleCharCount of its prepared text
};

// One library article that shares passages with a segment: what a results page's result is to a
// web engine. `link` names the article ("library:ID") for a click to open it; `source` says where
// it came from; the snippet is the article's text around its first passage; the highlights are the
// passages (sharedPassages: maximal runs of at least six characters, half-width), each once. A hit
// for a rewording of the segment has no highlights, and its snippet holds the rewording.
struct LibraryHit {
    std::int64_t id = 0;
    std::string title;
    std::string link;
    std::string source;
    std::string snippet;
    std::vector<std::string> highlights; // UTF-8, in the order they stand in the article
};

struct LibraryStats {
    std::int64_t articles = 0;
    std::int64_t characters = 0;
    std::int64_t bytesOnDisk = 0; // the file with its journal, or the server's tables and indexes
};

enum class AddOutcome { Added, AlreadyThere };

template <typename T>
struct LibraryResult {
    std::optional<T> value; // set when error.ok()
    LibraryError error;
};

// What an article adds to the library, made from its raw text as read from a file.
struct LibraryEntry {
    std::string title;   // UTF-8
    GbkText prepared;    // prepareArticle of the raw text
    std::string source;  // UTF-8
    std::string hash;    // libraryHash(prepared)
};

// The entry of an article's raw text (GbkText as read from a file or the article box). The title is
// its first line that holds anything but white space, trimmed, at most 100 characters.
LibraryEntry libraryEntry(const GbkText& rawText, const std::string& source);

// The content hash the library keeps for a prepared article: "fnv1a64:" and 16 hex digits, its line
// ends taken as LF (saved with CR LF or with LF, an article is kept once); an article whose hash is
// there already is not added again.
std::string libraryHash(const GbkText& prepared);

// How many candidates a lookup reads at most before computing their passages (those the index finds
// sharing the most windows with the segment first), and how many hits it gives at most (the most
// shared first).
inline constexpr int LibraryCandidateLimit = 200;
// How many candidates sharing runs of three characters a lookup reads for a segment that no article
// repeats literally, to find the articles holding it reworded.
inline constexpr int LibraryRewordingCandidateLimit = 50;
inline constexpr int LibraryHitLimit = 20;

class LibraryStore {
public:
    virtual ~LibraryStore() = default;

    // Adds an article unless one of the same hash is there. An entry with nothing left after
    // preparation is refused by the caller, not here.
    virtual LibraryResult<AddOutcome> add(const LibraryEntry& entry, std::int64_t addedAt) = 0;
    // Every article, oldest first.
    virtual LibraryResult<std::vector<LibraryArticle>> list() = 0;
    // Removes the article of that id; false when there was none.
    virtual LibraryResult<bool> removeId(std::int64_t id) = 0;
    // Removes every article added from that source; how many went.
    virtual LibraryResult<int> removeSource(const std::string& source) = 0;
    virtual LibraryResult<LibraryStats> stats() = 0;
    // The articles sharing a passage of at least MinimumPassageBytes with the segment (a prepared
    // text's segment, GbkText), except those added from `ownSource` (the checked article's own file,
    // as its entry names it: its own copy, whatever its text; empty: none is left out); the most
    // shared bytes first. Another article of the same text is found like any other. When no article
    // shares a passage, a SQLite library gives the articles holding a rewording of the segment
    // instead (hits without highlights, the most similar first); a PostgreSQL library gives none.
    virtual LibraryResult<std::vector<LibraryHit>> lookup(const GbkText& segment, const std::string& ownSource) = 0;
    // The prepared text of one article, as GbkText; nullopt value when there is none of that id.
    virtual LibraryResult<std::optional<GbkText>> text(std::int64_t id) = 0;
    // Tidies the index after many adds or removes (the end of a `library add`), so that lookups
    // stay fast and the file small: SQLite merges its index and empties its journal into the file,
    // PostgreSQL gathers the statistics its planner needs to use the trigram index.
    virtual LibraryError tidy() = 0;
    // Where the library is, for messages: the file's path, or the server's address without a password.
    virtual std::string where() const = 0;
};

struct OpenedLibrary {
    std::unique_ptr<LibraryStore> store; // set when error.ok()
    LibraryError error;
};

// Whether the location names a PostgreSQL server ("postgresql://…" or "postgres://…").
bool isPostgresLocation(std::string_view location);

// Opens (making it on first use) the library at `location`: a SQLite file's path, or a PostgreSQL
// address. A library that cannot be read at all comes back as an error; one that can be read but
// not written opens, and its writes fail with ReadOnlyFolder.
OpenedLibrary openLibrary(const std::string& location);

// The address with any password left out ("postgresql://user@host:port/db"), for messages; a path
// comes back unchanged.
std::string displayLocation(const std::string& location);
