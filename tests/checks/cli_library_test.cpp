// The checker's library commands: the command line read in process, and the built checker filling,
// listing and emptying a library, in the data folder, the settings' or one named on its line.

#include "batch_support.h"
#include "../library/postgres_server.h"

#include "app/cli_library.h"
#include "checks/report_format.h"
#include "config/settings_file.h"

#include <nlohmann/json.hpp>

namespace {

using namespace batchtest;
namespace fs = std::filesystem;

TEST(LibraryArguments, ActionsOperandsAndOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string error; // empty: the command is read
        LibraryAction action = LibraryAction::Stats;
        std::vector<std::string> operands = {};
        std::string location = {};
        bool json = false;
    };
    const std::vector<Case> cases = {
        {{"add", "a.txt", "folder"}, "", LibraryAction::Add, {"a.txt", "folder"}},
        {{"--library", "/x/lib.sqlite", "list", "--format=json"}, "", LibraryAction::List, {}, "/x/lib.sqlite", true},
        {{"remove", "--library=postgresql://u@h/db", "3", "--", "--odd-name.txt"},
         "",
         LibraryAction::Remove,
         {"3", "--odd-name.txt"},
         "postgresql://u@h/db"},
        {{"stats", "--format", "json"}, "", LibraryAction::Stats, {}, "", true},
        {{}, "library needs add, list, remove or stats"},
        {{"frob"}, "library: 'frob' is not add, list, remove or stats"},
        {{"add"}, "library add needs FILE, DIR or LIST"},
        {{"remove"}, "library remove needs ID or PATH"},
        {{"list", "extra"}, "library list takes no operand (got 'extra')"},
        {{"list", "--format", "csv"}, "--format is text or json for the library (got 'csv')"},
        {{"list", "--library"}, "option '--library' needs a value"},
        {{"list", "--engines", "baidu"}, "unknown option '--engines' for the library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front() + " …");
        const ParsedLibraryCommand parsed = parseLibraryCommand(c.args);
        EXPECT_EQ(parsed.error, c.error);
        if (c.error.empty()) {
            ASSERT_TRUE(parsed.command);
            EXPECT_EQ(parsed.command->action, c.action);
            EXPECT_EQ(parsed.command->operands, c.operands);
            EXPECT_EQ(parsed.command->location, c.location);
            EXPECT_EQ(parsed.command->json, c.json);
        }
    }
    EXPECT_TRUE(isLibraryCommand({"library", "list"}));
    EXPECT_FALSE(isLibraryCommand({"./library"}));
}

// A checker whose data folder lies in its own scratch folder, and a folder of articles.
class CliLibrary : public ::testing::Test {
protected:
    CliLibrary() : home_("HOME", home.path().string()), dataHome_("XDG_DATA_HOME", std::nullopt) {
        articles = home.path() / "articles";
        fs::create_directories(articles / "sub");
        writeFile(articles / "a.txt", "春天的早晨\n清晨的公园里，老人们在湖边打太极拳，孩子们追着风筝奔跑。\n");
        writeFile(articles / "b.txt", gbk("港口的货运\r\n码头工人实行三班轮换，夜里的吊机灯火通明。\r\n"));
        writeFile(articles / "c-empty.txt", " \r\n");
        writeFile(articles / "d-binary.txt", std::string("\x7F" "ELF\0\0\x01", 7));
        writeFile(articles / "e-english.txt", "Only ASCII here, nothing a check would look at.\n");
        writeFile(articles / "sub" / "f.txt", "子文件夹里的文章不在其中，只取文件夹本身的文本文件。\n");
        fs::create_symlink(articles / "nowhere", articles / "g-gone.txt");
    }

    std::string defaultLibrary() const { return (home.path() / ".local/share/originality/library.sqlite").string(); }

    nlohmann::json listed(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"library", "list", "--format", "json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Ran ran = checker.run(args);
        EXPECT_EQ(ran.status, 0) << ran.err;
        return nlohmann::json::parse(ran.out, nullptr, false);
    }

    ScratchDir home;
    testsupport::ScopedEnv home_;
    testsupport::ScopedEnv dataHome_;
    fs::path articles;
    Checker checker;
};

TEST_F(CliLibrary, AddsListsRemovesAndCounts) {
    Ran ran = checker.run({"library", "add", articles.string()});
    EXPECT_EQ(ran.status, ExitUsage) << ran.err;
    for (const char* line : {"a.txt: added", "b.txt: added", "c-empty.txt: empty; skipped",
                             "d-binary.txt: not-text; skipped", "e-english.txt: empty; skipped",
                             "g-gone.txt: unreadable (No such file or directory); skipped",
                             "library: 2 added, 0 already there, 4 skipped"}) {
        EXPECT_NE(ran.err.find(line), std::string::npos) << line << "\n" << ran.err;
    }
    EXPECT_EQ(ran.err.find("f.txt"), std::string::npos) << ran.err;
    EXPECT_TRUE(fs::exists(defaultLibrary()));

    // A list of files, relative to the list's folder, and a file again: each already there.
    writeFile(home.path() / "list", "# the spring one\narticles/a.txt\n\narticles/b.txt\n");
    ran = checker.run({"library", "add", (home.path() / "list").string(), (articles / "a.txt").string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("library: 0 added, 3 already there, 0 skipped"), std::string::npos) << ran.err;

    nlohmann::json library = listed();
    ASSERT_EQ(library["articles"].size(), 2u) << library.dump();
    EXPECT_EQ(library["library"], defaultLibrary());
    EXPECT_EQ(library["articles"][0]["title"], "春天的早晨");
    EXPECT_EQ(library["articles"][0]["source"], (articles / "a.txt").string());
    EXPECT_EQ(library["articles"][1]["title"], "港口的货运");

    ran = checker.run({"library", "stats"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("articles: 2\n"), std::string::npos) << ran.out;

    ran = checker.run({"library", "list"});
    EXPECT_NE(ran.out.find("\t春天的早晨\t" + (articles / "a.txt").string() + "\n"), std::string::npos) << ran.out;

    // By id, by a file's path, and a path with nothing in the library.
    const std::string firstId = std::to_string(library["articles"][0]["id"].get<int>());
    ran = checker.run({"library", "remove", firstId, (articles / "b.txt").string(), (articles / "zzz.txt").string()});
    EXPECT_EQ(ran.status, ExitUsage) << ran.err;
    EXPECT_NE(ran.err.find("no article of '" + (articles / "zzz.txt").string() + "'"), std::string::npos) << ran.err;
    EXPECT_TRUE(listed()["articles"].empty());

    // Every article added from under a folder.
    EXPECT_EQ(checker.run({"library", "add", articles.string()}).status, ExitUsage);
    EXPECT_EQ(listed()["articles"].size(), 2u);
    ran = checker.run({"library", "remove", articles.string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(listed()["articles"].empty());
}

TEST_F(CliLibrary, TheSettingsOrTheCommandLineNameTheLibrary) {
    const std::string team = (home.path() / "team" / "library.sqlite").string();
    ASSERT_TRUE(writeProfileString((checker.directory() / SettingsFileName).string(), gbk("本地库"), gbk("数据库"),
                                   utf8ToGbk(team)));
    EXPECT_EQ(checker.run({"library", "add", (articles / "a.txt").string()}).status, 0);
    EXPECT_TRUE(fs::exists(team));
    EXPECT_FALSE(fs::exists(defaultLibrary()));
    EXPECT_EQ(listed()["articles"].size(), 1u);

    const std::string other = (home.path() / "other.sqlite").string();
    EXPECT_EQ(checker.run({"library", "--library", other, "add", (articles / "b.txt").string()}).status, 0);
    const nlohmann::json otherLibrary = listed({"--library=" + other});
    ASSERT_EQ(otherLibrary["articles"].size(), 1u);
    EXPECT_EQ(otherLibrary["articles"][0]["title"], "港口的货运");
    EXPECT_EQ(listed()["articles"].size(), 1u);
}

TEST_F(CliLibrary, ALibraryThatCannotBeUsedIsSaidAndLeftAlone) {
    const fs::path notALibrary = home.path() / "notes.sqlite";
    writeFile(notALibrary, "这是一份笔记，不是数据库。\n");
    Ran ran = checker.run({"library", "add", "--library", notALibrary.string(), (articles / "a.txt").string()});
    EXPECT_EQ(ran.status, ExitNetwork) << ran.err;
    EXPECT_NE(ran.err.find("(not-a-database)"), std::string::npos) << ran.err;
    EXPECT_EQ(readAll(notALibrary), "这是一份笔记，不是数据库。\n");

    const std::string server = "postgresql://editor:topsecret@127.0.0.1:" +
                               std::to_string(testsupport::refusedPort()) + "/library";
    ran = checker.run({"library", "stats", "--library", server});
    EXPECT_EQ(ran.status, ExitNetwork) << ran.err;
    EXPECT_NE(ran.err.find("(server-down)"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("postgresql://editor@127.0.0.1:"), std::string::npos) << ran.err;
    EXPECT_EQ((ran.out + ran.err).find("topsecret"), std::string::npos) << ran.err;
}

// Lines of text output: every line of `library list` has its five fields, whatever the names hold.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Names and lists as users have them: a list saved by Notepad, a folder as a shell completes it,
// names holding tabs and line breaks or bytes of GBK, the same article saved with other line ends.
TEST_F(CliLibrary, NamesAndListsAsUsersHaveThem) {
    const fs::path odd = home.path() / "odd";
    fs::create_directories(odd);
    writeFile(odd / "tab\tname.txt", "标题\t带制表符\n清晨的公园里，老人们在湖边打太极拳，孩子们追着风筝奔跑。\n");
    writeFile(odd / "line\nbreak.txt", "港口的货运\n码头工人实行三班轮换，夜里的吊机灯火通明。\n");
    writeFile(odd / gbk("中文名.txt"), gbk("红烧肉的做法\n五花肉切成方块，冷水下锅焯去血沫。\n"));
    writeFile(odd / "english.txt", "An English article\nwith several lines\nand no Chinese at all.\n\nThe end.\n");
    writeFile(odd / "crlf.txt", "港口的货运\r\n码头工人实行三班轮换，夜里的吊机灯火通明。\r\n");

    Ran ran = checker.run({"library", "add", (odd / "tab\tname.txt").string(), (odd / "line\nbreak.txt").string(),
                           (odd / gbk("中文名.txt")).string(), (odd / "english.txt").string(),
                           (odd / "crlf.txt").string()});
    EXPECT_EQ(ran.status, ExitUsage) << ran.err;
    const std::vector<std::string> progress = linesOf(ran.err);
    ASSERT_EQ(progress.size(), 6u) << ran.err;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(progress[i].starts_with("[" + std::to_string(i + 1) + "/5] ")) << progress[i];
    }
    EXPECT_NE(ran.err.find("tab\\tname.txt: added"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("line\\nbreak.txt: added"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("english.txt: empty; skipped"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("crlf.txt: already in the library"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("library: 3 added, 1 already there, 1 skipped"), std::string::npos) << ran.err;

    ran = checker.run({"library", "list"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    const std::vector<std::string> rows = linesOf(ran.out);
    ASSERT_EQ(rows.size(), 3u) << ran.out;
    for (const std::string& row : rows) {
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 4) << row;
    }
    EXPECT_NE(ran.out.find("\t标题\\t带制表符\t"), std::string::npos) << ran.out;
    // The GBK name is kept readable, as batch records show it, and removed by its own bytes.
    const nlohmann::json library = listed();
    ASSERT_EQ(library["articles"].size(), 3u);
    EXPECT_EQ(library["articles"][2]["source"], (odd / "中文名.txt").string());
    ran = checker.run({"library", "remove", (odd / gbk("中文名.txt")).string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(listed()["articles"].size(), 2u);

    // A folder named as a shell completes it.
    ran = checker.run({"library", "remove", odd.string() + "/"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(listed()["articles"].empty());

    // A list saved with a byte order mark adds its files, not itself.
    writeFile(home.path() / "list.txt", "\xEF\xBB\xBF" "articles/a.txt\r\narticles/b.txt\r\n");
    ran = checker.run({"library", "add", (home.path() / "list.txt").string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("library: 2 added, 0 already there, 0 skipped"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("list.txt"), std::string::npos) << ran.err;
}

// Every byte of the files under a folder, for a search of what no report or record may hold.
std::string everyFileUnder(const fs::path& folder) {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            all += readAll(entry.path());
        }
    }
    return all;
}

// A team's library on a server, reached with a password holding characters of the address's own
// syntax, from an environment whose client encoding is GBK: a folder with a file named in GBK is
// added whole, checks and batches find its articles, and no output, report or record holds the
// password.
TEST_F(CliLibrary, ATeamLibraryOnAServer) {
    auto& server = testsupport::sharedPostgresServer();
    if (!server.running()) {
        GTEST_SKIP() << server.skipReason();
    }
    const std::string address = server.freshDatabase();
    ASSERT_FALSE(address.empty());
    const std::string database = address.substr(address.rfind('/') + 1);
    ASSERT_EQ(server.execute(database, "CREATE ROLE team_editor LOGIN SUPERUSER PASSWORD 'pw?x/y@z'"), "");
    const std::string at = "@127.0.0.1:" + std::to_string(server.port()) + "/" + database;
    const std::string library = "postgresql://team_editor:pw?x%2Fy%40z" + at;
    testsupport::ScopedEnv encoding("PGCLIENTENCODING", "GBK");

    const fs::path team = home.path() / "team";
    fs::create_directories(team);
    writeFile(team / gbk("港口.txt"), gbk("港口的货运\r\n码头工人实行三班轮换，夜里的吊机灯火通明。\r\n"));
    writeFile(team / "spring.txt", "春天的早晨\n清晨的公园里，老人们在湖边打太极拳，孩子们追着风筝奔跑。\n");
    std::string printed;
    Ran ran = checker.run({"library", "add", "--library", library, team.string()});
    printed += ran.out + ran.err;
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("library: 2 added, 0 already there, 0 skipped"), std::string::npos) << ran.err;

    ran = checker.run({"library", "stats", "--library", library});
    printed += ran.out + ran.err;
    EXPECT_NE(ran.out.find("library: postgresql://team_editor" + at + "\narticles: 2\n"), std::string::npos) << ran.out;
    const nlohmann::json listed =
        nlohmann::json::parse(checker.run({"library", "list", "--format", "json", "--library", library}).out);
    printed += listed.dump();
    EXPECT_EQ(listed["library"], "postgresql://team_editor" + at);
    ASSERT_EQ(listed["articles"].size(), 2u);
    EXPECT_EQ(listed["articles"][1]["title"], "港口的货运"); // the folder's files in the order of their names
    EXPECT_EQ(listed["articles"][1]["source"], (team / "港口.txt").string());

    writeFile(home.path() / "mine.txt", "码头工人实行三班轮换，夜里的吊机灯火通明。我家小猫喜欢晒着太阳。\n");
    for (const char* format : {"json", "text", "html"}) {
        ran = checker.run({"--engines", "library", "--library", library, "--format", format,
                           (home.path() / "mine.txt").string()});
        printed += ran.out + ran.err;
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(ran.out.find("港口的货运"), std::string::npos) << format << "\n" << ran.out;
    }
    const fs::path out = home.path() / "out";
    ran = checker.run({"--batch", team.string(), "--out-dir", out.string(), "--engines", "library", "--library",
                       library, "--add-to-library", "--format", "json,html"});
    printed += ran.out + ran.err + everyFileUnder(out);
    EXPECT_EQ(ran.status, 0) << ran.err;

    // Down, and refused: said without the password either.
    server.execute(database, "ALTER ROLE team_editor PASSWORD 'another'");
    ran = checker.run({"library", "stats", "--library", library});
    printed += ran.out + ran.err;
    EXPECT_NE(ran.err.find("(password-refused)"), std::string::npos) << ran.err;
    for (const std::string written : {"pw?x/y@z", "pw/x@y", "pw@x"}) {
        ran = checker.run({"library", "stats", "--library", "postgresql://team_editor:" + written + "@127.0.0.1:" +
                                                              std::to_string(testsupport::refusedPort()) + "/library"});
        printed += ran.out + ran.err;
        EXPECT_EQ(ran.status, ExitNetwork) << ran.err;
    }
    for (const char* piece : {"pw?x", "x%2F", "x/y", "y@z", "pw/x", "pw@x"}) {
        EXPECT_EQ(printed.find(piece), std::string::npos) << piece << " in\n" << printed;
    }
}

} // namespace
