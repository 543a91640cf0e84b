// A library that cannot be used as it is: a clear fault of its own kind, and nothing in it changed.

#include "postgres_server.h"
#include "test_support.h"

#include "library/library_store.h"
#include "text/article.h"
#include "text/codepage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using testsupport::ScratchDir;
using testsupport::sharedPostgresServer;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void patchFile(const fs::path& path, std::size_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A library file holding two articles, closed.
void makeLibrary(const std::string& path) {
    OpenedLibrary opened = openLibrary(path);
    ASSERT_TRUE(opened.error.ok()) << opened.error.detail;
    for (const char* text : {"第一篇\n清晨的公园里老人们在湖边打太极拳", "第二篇\n码头工人实行三班轮换夜里的吊机灯火通明"}) {
        ASSERT_TRUE(opened.store->add(libraryEntry(utf8ToGbk(text), "made"), 1).error.ok());
    }
}

TEST(LibraryFile, AFileThatCannotBeUsedIsLeftAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        LibraryFault expected;
    };
    const std::vector<Case> cases = {
        {"a text file", [](const std::string& path) { putFile(path, std::string(5000, 'x') + "这不是数据库"); },
         LibraryFault::NotADatabase},
        {"another program's database",
         [](const std::string& path) {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('mine')", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         LibraryFault::NotADatabase},
        {"another program's database with a version of its own",
         [](const std::string& path) {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE notes(body TEXT); PRAGMA user_version=7", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         LibraryFault::NotADatabase},
        {"a damaged library",
         [](const std::string& path) {
             makeLibrary(path);
             patchFile(path, 100, std::string(200, '\xEE')); // the schema's page
         },
         LibraryFault::Corrupt},
        {"a library of a newer schema",
         [](const std::string& path) {
             makeLibrary(path);
             patchFile(path, 60, std::string("\0\0\0\3", 4)); // the file's user version
         },
         LibraryFault::NewerSchema},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string path = scratch.file("library.sqlite");
        c.make(path);
        const std::string before = fileBytes(path);
        const std::vector<std::string> entries = scratch.entries();
        const OpenedLibrary opened = openLibrary(path);
        EXPECT_FALSE(opened.store);
        EXPECT_EQ(opened.error.kind, c.expected) << opened.error.detail;
        EXPECT_NE(opened.error.detail.find(path), std::string::npos) << opened.error.detail;
        // SQLite's words for what failed, not those of a later step that went.
        EXPECT_EQ(opened.error.detail.find("not an error"), std::string::npos) << opened.error.detail;
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(scratch.entries(), entries);
    }
}

// The checks of a library in a folder that cannot be written, run by a process that cannot write
// there (root writes anywhere, so as root the child becomes "nobody"): the step that failed, 0 when
// none did.
int readOnlyChecks(const std::string& emptyFolder, const std::string& libraryFolder) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        return 1;
    }
    const OpenedLibrary none = openLibrary(emptyFolder + "/library.sqlite");
    if (none.store || none.error.kind != LibraryFault::ReadOnlyFolder) {
        return 2;
    }
    OpenedLibrary opened = openLibrary(libraryFolder + "/library.sqlite");
    if (!opened.store) {
        std::fprintf(stderr, "%s\n", opened.error.detail.c_str());
        return 3;
    }
    const auto listed = opened.store->list();
    if (!listed.error.ok() || listed.value->size() != 2) {
        return 4;
    }
    const auto found = opened.store->lookup(utf8ToGbk("老人们在湖边打太极拳"), "");
    if (!found.error.ok() || found.value->size() != 1) {
        return 5;
    }
    const auto added = opened.store->add(libraryEntry(utf8ToGbk("第三篇\n卖豆浆油条的小摊前排起了长队"), "x"), 1);
    if (added.error.kind != LibraryFault::ReadOnlyFolder) {
        return 6;
    }
    if (opened.store->removeId(listed.value->front().id).error.kind != LibraryFault::ReadOnlyFolder) {
        return 7;
    }
    return 0;
}

TEST(LibraryFile, AReadOnlyFolderIsReadButNotWritten) {
    ScratchDir scratch;
    const fs::path empty = scratch.path() / "empty";
    const fs::path kept = scratch.path() / "kept";
    fs::create_directories(empty);
    fs::create_directories(kept);
    makeLibrary((kept / "library.sqlite").string());
    const std::string before = fileBytes(kept / "library.sqlite");
    using fs::perms;
    fs::permissions(scratch.path(), perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                        perms::others_exec);
    for (const fs::path& folder : {empty, kept}) {
        fs::permissions(folder, perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                    perms::others_read | perms::others_exec);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(readOnlyChecks(empty.string(), kept.string()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
    EXPECT_EQ(fileBytes(kept / "library.sqlite"), before);
    EXPECT_TRUE(fs::is_empty(empty));
    for (const fs::path& folder : {empty, kept}) {
        fs::permissions(folder, perms::owner_all, fs::perm_options::add);
    }
}

TEST(LibraryServer, AServerThatCannotBeUsedGivesItsFault) {
    auto& server = sharedPostgresServer();
    const std::string down = "postgresql://postgres:" + std::string(testsupport::PostgresServer::Password) +
                             "@127.0.0.1:" + std::to_string(testsupport::refusedPort()) + "/library";
    struct Case {
        const char* name;
        std::string address;
        LibraryFault expected;
        bool needsServer;
    };
    const std::vector<Case> cases = {
        {"nothing listens", down, LibraryFault::ServerDown, false},
        {"an address that cannot be read", "postgresql://postgres:pw@127.0.0.1:notaport/library",
         LibraryFault::BadAddress, false},
        {"a password that spoils the address", "postgresql://postgres:pa%zzss@127.0.0.1:5432/library",
         LibraryFault::BadAddress, false},
        {"a password with ? and nothing listening",
         "postgresql://postgres:pw?x@127.0.0.1:" + std::to_string(testsupport::refusedPort()) + "/library",
         LibraryFault::ServerDown, false},
        {"a password with / that libpq reads as a port",
         "postgresql://postgres:pw/x@127.0.0.1:" + std::to_string(testsupport::refusedPort()) + "/library",
         LibraryFault::BadAddress, false},
        {"a password with @ that libpq reads as a host's",
         "postgresql://postgres:pw@x@127.0.0.1:" + std::to_string(testsupport::refusedPort()) + "/library",
         LibraryFault::BadAddress, false},
        {"a wrong password", server.address("postgres", "wrong-pw-123"), LibraryFault::PasswordRefused, true},
        {"no such database", server.address("no_such_library"), LibraryFault::NoSuchDatabase, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsServer && !server.running()) {
            std::printf("skipped (%s): %s\n", c.name, server.skipReason().c_str());
            continue;
        }
        const OpenedLibrary opened = openLibrary(c.address);
        EXPECT_FALSE(opened.store);
        EXPECT_EQ(opened.error.kind, c.expected) << opened.error.detail;
        for (const char* password :
             {testsupport::PostgresServer::Password, "wrong-pw-123", ":pw@", "zzss", "pw?x", "pw/x", "pw@x", "x@"}) {
            EXPECT_EQ(opened.error.detail.find(password), std::string::npos) << opened.error.detail;
        }
    }
}

// Passwords of any characters, written in the address as libpq reads them, reach the server and are
// never shown, whatever the client encoding the environment asks for.
TEST(LibraryServer, AnyPasswordIsUsedAndNeverShown) {
    auto& server = sharedPostgresServer();
    if (!server.running()) {
        GTEST_SKIP() << server.skipReason();
    }
    const std::string address = server.freshDatabase();
    const std::string database = address.substr(address.rfind('/') + 1);
    ASSERT_EQ(server.execute(database, "CREATE ROLE odd_editor LOGIN SUPERUSER PASSWORD 'pw?x/y@z'"), "");
    testsupport::ScopedEnv encoding("PGCLIENTENCODING", "GBK");
    const std::string at = "@127.0.0.1:" + std::to_string(server.port()) + "/" + database;
    for (const std::string written : {"pw?x%2Fy%40z", "pw%3Fx%2Fy%40z"}) {
        SCOPED_TRACE(written);
        OpenedLibrary opened = openLibrary("postgresql://odd_editor:" + written + at);
        ASSERT_TRUE(opened.error.ok()) << opened.error.detail;
        EXPECT_EQ(opened.store->where(), "postgresql://odd_editor" + at);
        const auto added =
            opened.store->add(libraryEntry(utf8ToGbk("第一篇\n清晨的公园里老人们在湖边打太极拳"), "x"), 1);
        ASSERT_TRUE(added.error.ok()) << added.error.detail;
        const auto hits = opened.store->lookup(utf8ToGbk("老人们在湖边打太极拳"), "");
        ASSERT_TRUE(hits.error.ok()) << hits.error.detail;
        ASSERT_EQ(hits.value->size(), 1u);
        EXPECT_EQ(hits.value->front().title, "第一篇");
    }
    for (const std::string written : {"pw?x/y@z", "wrong?x/y@z"}) {
        SCOPED_TRACE(written);
        const OpenedLibrary opened = openLibrary("postgresql://odd_editor:" + written + at);
        EXPECT_EQ(opened.error.kind, LibraryFault::BadAddress) << opened.error.detail;
        for (const char* piece : {"pw", "x/y", "y@z", "wrong"}) {
            EXPECT_EQ(opened.error.detail.find(piece), std::string::npos) << opened.error.detail;
        }
    }
}

TEST(LibraryServer, ANewerSchemaIsRefusedAndKept) {
    auto& server = sharedPostgresServer();
    if (!server.running()) {
        GTEST_SKIP() << server.skipReason();
    }
    const std::string address = server.freshDatabase();
    const std::string database = address.substr(address.rfind('/') + 1);
    {
        OpenedLibrary opened = openLibrary(address);
        ASSERT_TRUE(opened.error.ok()) << opened.error.detail;
        ASSERT_TRUE(opened.store->add(libraryEntry(utf8ToGbk("第一篇\n清晨的公园里"), "x"), 1).error.ok());
    }
    ASSERT_EQ(server.execute(database, "UPDATE library_meta SET value = '4'"), "");
    const OpenedLibrary refused = openLibrary(address);
    EXPECT_EQ(refused.error.kind, LibraryFault::NewerSchema) << refused.error.detail;
    ASSERT_EQ(server.execute(database, "UPDATE library_meta SET value = '3'"), "");
    OpenedLibrary opened = openLibrary(address);
    ASSERT_TRUE(opened.error.ok()) << opened.error.detail;
    EXPECT_EQ(opened.store->list().value->size(), 1u);
}

// A team's library made by the first version, which kept the half-width text beside each article.
TEST(LibraryServer, AnOlderLibraryIsBroughtUpToDate) {
    auto& server = sharedPostgresServer();
    if (!server.running()) {
        GTEST_SKIP() << server.skipReason();
    }
    const std::string address = server.freshDatabase();
    const std::string database = address.substr(address.rfind('/') + 1);
    const std::string text = "清晨的公园里，老人们在湖边打太极拳，孩子们追着风筝奔跑。";
    ASSERT_EQ(server.execute(database,
                             "CREATE EXTENSION IF NOT EXISTS pg_trgm;"
                             "CREATE TABLE library_meta(key text PRIMARY KEY, value text NOT NULL);"
                             "CREATE TABLE library_articles(id bigserial PRIMARY KEY, title text NOT NULL, "
                             "source text NOT NULL, added_at bigint NOT NULL, hash text NOT NULL UNIQUE, "
                             "characters integer NOT NULL, body text NOT NULL, search text NOT NULL);"
                             "CREATE INDEX library_articles_search ON library_articles USING gin (search gin_trgm_ops);"
                             "CREATE INDEX library_articles_source ON library_articles(source);"
                             "INSERT INTO library_meta VALUES('schema_version', '1');"
                             "INSERT INTO library_articles(title, source, added_at, hash, characters, body, search) "
                             "VALUES('春天', 'spring.txt', 1, 'fnv1a64:0000000000000001', 28, '春天\n" + text + "', '春天\n" +
                                 gbkToUtf8(toHalfWidth(utf8ToGbk(text))) + "')"),
              "");
    for (int round = 0; round < 2; ++round) { // brought up to date once, then opened as it is
        OpenedLibrary opened = openLibrary(address);
        ASSERT_TRUE(opened.error.ok()) << opened.error.detail;
        const auto found = opened.store->lookup(utf8ToGbk("老人们在湖边打太极拳，孩子们"), "");
        ASSERT_TRUE(found.error.ok()) << found.error.detail;
        ASSERT_EQ(found.value->size(), 1u);
        EXPECT_EQ(found.value->front().source, "spring.txt");
        // Added the first time, already there the second.
        ASSERT_TRUE(opened.store->add(libraryEntry(utf8ToGbk("港口\n码头工人实行三班轮换"), "x"), 2).error.ok());
        EXPECT_EQ(opened.store->lookup(utf8ToGbk("码头工人实行三班"), "").value->size(), 1u);
    }
}

// The hash versions before took a CR as any byte: an article saved with CR LF had another hash
// than the same saved with LF.
std::string hashWithCarriageReturns(const std::string& utf8) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : prepareArticle(utf8ToGbk(utf8))) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("fnv1a64:") + text;
}

const std::string WithCrLf = "港口的货运\r\n码头工人实行三班轮换，夜里的吊机灯火通明。\r\n货轮一艘接一艘靠岸。\r\n";
const std::string WithLf = "港口的货运\n码头工人实行三班轮换，夜里的吊机灯火通明。\n货轮一艘接一艘靠岸。\n";
const std::string OtherWithCrLf = "春天的早晨\r\n清晨的公园里，老人们在湖边打太极拳。\r\n";

// After the upgrade an article kept with CR LF has the hash of its text however saved: adding it
// with LF finds it there, and a copy kept twice is kept once.
void expectLineEndsTakenAsLf(LibraryStore& store) {
    const auto listed = store.list();
    ASSERT_TRUE(listed.error.ok()) << listed.error.detail;
    ASSERT_EQ(listed.value->size(), 2u);
    EXPECT_EQ(listed.value->at(0).hash, libraryHash(prepareArticle(utf8ToGbk(WithCrLf))));
    EXPECT_EQ(listed.value->at(1).source, "other");
    EXPECT_EQ(listed.value->at(1).hash, libraryHash(prepareArticle(utf8ToGbk(OtherWithCrLf))));
    const auto again = store.add(libraryEntry(utf8ToGbk(WithLf), "lf"), 3);
    ASSERT_TRUE(again.error.ok()) << again.error.detail;
    EXPECT_EQ(*again.value, AddOutcome::AlreadyThere);
}

TEST(LibraryFile, AnOlderLibraryTakesLineEndsAsLf) {
    ScratchDir scratch;
    const std::string path = scratch.file("library.sqlite");
    {
        OpenedLibrary opened = openLibrary(path);
        ASSERT_TRUE(opened.error.ok()) << opened.error.detail;
        for (const auto& [text, source] : {std::pair{WithCrLf, "crlf"}, std::pair{WithLf, "lf"},
                                           std::pair{OtherWithCrLf, "other"}}) {
            LibraryEntry entry = libraryEntry(utf8ToGbk(text), source);
            entry.hash = hashWithCarriageReturns(text);
            ASSERT_TRUE(opened.store->add(entry, 1).error.ok());
        }
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    for (int round = 0; round < 2; ++round) { // brought up to date once, then opened as it is
        OpenedLibrary opened = openLibrary(path);
        ASSERT_TRUE(opened.error.ok()) << opened.error.detail;
        expectLineEndsTakenAsLf(*opened.store);
        EXPECT_EQ(opened.store->list().value->front().source, "lf"); // the CR LF copy went
    }
}

TEST(LibraryServer, AnOlderLibraryTakesLineEndsAsLf) {
    auto& server = sharedPostgresServer();
    if (!server.running()) {
        GTEST_SKIP() << server.skipReason();
    }
    const std::string address = server.freshDatabase();
    const std::string database = address.substr(address.rfind('/') + 1);
    {
        OpenedLibrary opened = openLibrary(address);
        ASSERT_TRUE(opened.error.ok()) << opened.error.detail;
        for (const auto& [text, source] : {std::pair{WithCrLf, "crlf"}, std::pair{OtherWithCrLf, "other"}}) {
            LibraryEntry entry = libraryEntry(utf8ToGbk(text), source);
            entry.hash = hashWithCarriageReturns(text);
            ASSERT_TRUE(opened.store->add(entry, 1).error.ok());
        }
    }
    ASSERT_EQ(server.execute(database, "UPDATE library_meta SET value = '2'"), "");
    for (int round = 0; round < 2; ++round) { // brought up to date once, then opened as it is
        OpenedLibrary opened = openLibrary(address);
        ASSERT_TRUE(opened.error.ok()) << opened.error.detail;
        expectLineEndsTakenAsLf(*opened.store);
    }
}

} // namespace
