// The checker's library commands: the command line read in process, and the built checker filling,
// listing and emptying a library, in the data folder, the settings' or one named on its line.

#include "batch_support.h"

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

} // namespace
