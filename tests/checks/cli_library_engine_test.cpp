// The library of articles as an engine (本地库): an article made of library passages gets the value
// and sources a person would count, an unrelated one 100%, its own entry in the library is never its
// source while another article of the same text is; the built checker with --engines library, a damaged or empty library, the default engines,
// and a batch that keeps each article it checked (--add-to-library).

#include "batch_support.h"

#include "app/cli_run.h"
#include "checks/batch_folder.h"
#include "checks/library_route.h"
#include "checks/sources.h"
#include "library/library_store.h"

#include <nlohmann/json.hpp>

namespace {

using namespace batchtest;
namespace fs = std::filesystem;

// Two library articles, and pieces of exactly ten characters (a segment at 段落字数=10) taken from
// them or from nowhere.
const std::string SpringTitle = "春天的早晨";
const std::string Spring = SpringTitle + "\n清晨的公园里老人们在湖边打太极拳孩子们追着风筝奔跑空气中弥漫着花香\n";
const std::string HarbourTitle = "港口的货运";
const std::string Harbour = HarbourTitle + "\n码头工人实行三班轮换夜里的吊机灯火通明货轮一艘接一艘靠岸卸货\n";
const std::string FromSpring1 = "老人们在湖边打太极拳";
const std::string FromHarbour = "夜里的吊机灯火通明货";
const std::string FromNowhere = "我家小猫喜欢晒着太阳";
const std::string FromSpring2 = "孩子们追着风筝奔跑空";
const std::string Mixed = FromSpring1 + FromHarbour + FromNowhere + FromSpring2;
const std::string Unrelated = "我家小猫喜欢晒着太阳它总是趴在窗台上睡觉";

class SilentProgress : public ProgressSink {
public:
    void started(const std::string&, int) override {}
    void segment(const std::string&, int) override {}
    void message(const std::string&, const GbkText& text) override { messages += toUtf8(text) + "\n"; }
    void question(const std::string&, const RunQuestion&, bool) override {}
    void opened(const std::string&, const GbkText&) override {}
    void finished(const EngineReport&) override {}
    std::string messages;
};

// A SQLite library in a scratch folder, and checks of the library engine alone against it.
class LibraryEngine : public ::testing::Test {
protected:
    LibraryEngine() : path((dir.path() / "library.sqlite").string()) {}

    std::int64_t add(const std::string& utf8, const std::string& source) {
        OpenedLibrary opened = openLibrary(path);
        EXPECT_TRUE(opened.error.ok()) << opened.error.detail;
        EXPECT_TRUE(opened.store->add(libraryEntry(gbk(utf8), source), 0).error.ok());
        const LibraryResult<std::vector<LibraryArticle>> listed = opened.store->list();
        for (const LibraryArticle& article : *listed.value) {
            if (article.source == source) {
                return article.id;
            }
        }
        return 0;
    }

    // A check of the article read from `ownSource` (empty: an article that is no file).
    EngineReport check(const std::string& utf8, const std::string& ownSource = "") {
        CliOptions options;
        options.engines = {"library"};
        options.segmentLength = 10;
        const RouteMaker routes = [&](const EngineProfile&) -> std::unique_ptr<PageRoute> {
            return std::make_unique<LibraryRoute>(openLibrary(path), ownSource);
        };
        const CheckReport report =
            runChecks(options, gbk(utf8), (dir.path() / "none.ini").string(), progress, {}, routes);
        EXPECT_EQ(report.engines.size(), 1u);
        return report.engines.empty() ? EngineReport{} : report.engines.front();
    }

    ScratchDir dir;
    std::string path;
    SilentProgress progress;
};

TEST_F(LibraryEngine, PassagesOfLibraryArticlesAreItsHitsAndSources) {
    const std::int64_t spring = add(Spring, "spring.txt");
    const std::int64_t harbour = add(Harbour, "harbour.txt");

    // Three of four segments repeat a library article: 1 of 4 original.
    const EngineReport mixed = check(Mixed);
    EXPECT_EQ(mixed.key, "library");
    ASSERT_EQ(mixed.segments.size(), 4u);
    EXPECT_EQ(toUtf8(mixed.summary.caption), "25%");
    const struct {
        std::string text;
        int hits;
        std::string title; // of the segment's source; empty: none
        std::int64_t id;
    } rows[] = {{FromSpring1, 1, SpringTitle, spring},
                {FromHarbour, 1, HarbourTitle, harbour},
                {FromNowhere, 0, "", 0},
                {FromSpring2, 1, SpringTitle, spring}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].text);
        const SegmentResult& segment = mixed.segments[i];
        EXPECT_EQ(toUtf8(segment.text), rows[i].text);
        EXPECT_EQ(segment.state, SegmentState::Hits);
        EXPECT_EQ(segment.hits, rows[i].hits);
        EXPECT_TRUE(segment.queryAddress.empty());
        if (rows[i].title.empty()) {
            EXPECT_TRUE(segment.sources.empty());
            continue;
        }
        ASSERT_EQ(segment.sources.size(), 1u);
        EXPECT_EQ(toUtf8(segment.sources[0].title), rows[i].title);
        EXPECT_EQ(toUtf8(segment.sources[0].link), "library:" + std::to_string(rows[i].id));
        ASSERT_EQ(segment.sources[0].highlights.size(), 1u);
        EXPECT_EQ(toUtf8(segment.sources[0].highlights[0]), rows[i].text);
    }
    // Two library articles, two sources: the spring one first, for two segments of four.
    const std::vector<ArticleSource> sources = articleSources(mixed, mixed.articleChars);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(toUtf8(sources[0].result.title), SpringTitle);
    EXPECT_EQ(toUtf8(sources[1].result.title), HarbourTitle);

    EXPECT_EQ(toUtf8(check(Unrelated).summary.caption), "100%");
}

TEST_F(LibraryEngine, AnArticleCheckedThenAddedDoesNotFindItself) {
    add(Spring, "/articles/spring.txt");
    EXPECT_EQ(toUtf8(check(Mixed, "/articles/mixed.txt").summary.caption), "50%");
    const std::int64_t itself = add(Mixed, "/articles/mixed.txt");
    const EngineReport again = check(Mixed, "/articles/mixed.txt");
    EXPECT_EQ(toUtf8(again.summary.caption), "50%");
    for (const SegmentResult& segment : again.segments) {
        for (const SearchResult& source : segment.sources) {
            EXPECT_NE(toUtf8(source.link), "library:" + std::to_string(itself));
        }
    }
    // Its file edited since it was added: still its own entry.
    EXPECT_EQ(toUtf8(check(Mixed + "另外加上一句", "/articles/mixed.txt").summary.caption), "60%");
    // Another article holding the same text (and a sixth of its own) is a copy, and found.
    EXPECT_EQ(toUtf8(check(Mixed + "另外加上一句", "/articles/other.txt").summary.caption), "20%");
    // So is another file of exactly the same text, and the same text pasted.
    EXPECT_EQ(toUtf8(check(Mixed, "/articles/other.txt").summary.caption), "0%");
    EXPECT_EQ(toUtf8(check(Mixed).summary.caption), "0%");
}

TEST_F(LibraryEngine, AnEmptyOrDamagedLibraryGivesNoValueButWords) {
    EngineReport empty = check(Mixed);
    EXPECT_EQ(empty.summary.outcome, RunOutcome::Stopped);
    EXPECT_EQ(empty.summary.stopFailure, FetchFailure::Library);
    EXPECT_TRUE(empty.summary.caption.empty());
    EXPECT_NE(progress.messages.find("本地库为空"), std::string::npos) << progress.messages;
    EXPECT_NE(progress.messages.find("originality-cli library add"), std::string::npos) << progress.messages;

    writeFile(path, "不是数据库");
    progress.messages.clear();
    const EngineReport damaged = check(Mixed);
    EXPECT_EQ(damaged.summary.stopFailure, FetchFailure::Library);
    EXPECT_TRUE(damaged.summary.caption.empty());
    EXPECT_NE(progress.messages.find("本地库无法使用"), std::string::npos) << progress.messages;
    EXPECT_NE(progress.messages.find("(not-a-database)"), std::string::npos) << progress.messages;
    EXPECT_EQ(readAll(path), "不是数据库");
}

// The built checker: a home of its own, a library filled with `library add`, local engines.
class CliLibraryEngine : public ::testing::Test {
protected:
    CliLibraryEngine() : home_("HOME", home.path().string()), dataHome_("XDG_DATA_HOME", std::nullopt) {
        writeFile(home.path() / "spring.txt", Spring);
        writeFile(home.path() / "harbour.txt", Harbour);
        writeFile(home.path() / "mixed.txt", Mixed);
        library = (home.path() / "team.sqlite").string();
    }
    void fill() {
        const Ran ran = checker.run({"library", "add", "--library", library, (home.path() / "spring.txt").string(),
                                     (home.path() / "harbour.txt").string()});
        ASSERT_EQ(ran.status, 0) << ran.err;
    }

    ScratchDir home;
    testsupport::ScopedEnv home_;
    testsupport::ScopedEnv dataHome_;
    std::string library;
    Checker checker;
};

TEST_F(CliLibraryEngine, EnginesLibraryInEveryFormat) {
    fill();
    const std::string mixed = (home.path() / "mixed.txt").string();
    Ran ran = checker.run({"--engines", "library", "--library", library, "--format", "json", mixed});
    EXPECT_EQ(ran.status, 0) << ran.err;
    const auto json = nlohmann::json::parse(ran.out, nullptr, false);
    ASSERT_EQ(json["engines"].size(), 1u) << ran.out;
    EXPECT_EQ(json["engines"][0]["engine"], "library");
    EXPECT_EQ(json["engines"][0]["score"], "25%");
    EXPECT_EQ(json["engines"][0]["segments"][0]["sources"][0]["title"], SpringTitle);
    EXPECT_EQ(json["engines"][0]["segments"][0]["sources"][0]["displayed"], (home.path() / "spring.txt").string());

    ran = checker.run({"--engines", "library", "--library", library, mixed});
    EXPECT_NE(ran.out.find("本地库 (library)"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("Originality: 25%"), std::string::npos) << ran.out;
    ran = checker.run({"--engines", "library", "--library", library, "--format", "csv", mixed});
    EXPECT_NE(ran.out.find("library"), std::string::npos) << ran.out;
    ran = checker.run({"--engines", "library", "--library", library, "--format", "html", mixed});
    EXPECT_NE(ran.out.find("本地库"), std::string::npos);
    EXPECT_NE(ran.out.find(SpringTitle), std::string::npos);
}

TEST_F(CliLibraryEngine, ADamagedOrEmptyLibraryIsSaidAndLeftAsItWas) {
    const fs::path notes = home.path() / "notes.sqlite";
    writeFile(notes, "这是一份笔记，不是数据库。\n");
    const std::string mixed = (home.path() / "mixed.txt").string();
    Ran ran = checker.run({"--engines", "library", "--library", notes.string(), "--format", "json", mixed});
    EXPECT_EQ(ran.status, ExitNetwork) << ran.err;
    EXPECT_NE(ran.err.find("本地库无法使用"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("(not-a-database)"), std::string::npos) << ran.err;
    const auto json = nlohmann::json::parse(ran.out, nullptr, false);
    EXPECT_TRUE(json["engines"][0]["score"].is_null()) << ran.out;
    EXPECT_EQ(json["engines"][0]["segments"][0]["failure"], "library") << ran.out;
    EXPECT_EQ(readAll(notes), "这是一份笔记，不是数据库。\n");

    ran = checker.run({"--engines", "library", "--library", library, "--format", "json", mixed});
    EXPECT_EQ(ran.status, ExitNetwork) << ran.err;
    EXPECT_NE(ran.err.find("本地库为空"), std::string::npos) << ran.err;
    EXPECT_TRUE(nlohmann::json::parse(ran.out, nullptr, false)["engines"][0]["score"].is_null()) << ran.out;
}

TEST_F(CliLibraryEngine, TheDefaultEnginesHoldTheLibraryOnlyWhenItHoldsArticles) {
    BatchEngines engines;
    std::vector<std::string> args = {"--library", library, "--format", "json"};
    for (const EngineProfile& profile : engineProfiles()) {
        args.push_back("--engine-host=" + profile.key + "=" + engines.host());
    }
    args.push_back((home.path() / "mixed.txt").string());
    const auto keys = [&] {
        const Ran ran = checker.run(args);
        EXPECT_EQ(ran.status, 0) << ran.err;
        std::vector<std::string> out;
        const auto json = nlohmann::json::parse(ran.out, nullptr, false);
        for (const auto& engine : json["engines"]) {
            out.push_back(engine["engine"]);
        }
        return out;
    };
    EXPECT_EQ(keys(), (std::vector<std::string>{"baidu", "google", "360", "sogou", "bing"}));
    EXPECT_FALSE(fs::exists(library)) << "a check made the library";
    fill();
    EXPECT_EQ(keys(), (std::vector<std::string>{"baidu", "google", "360", "sogou", "bing", "library"}));
}

// The agency's routine: each submission checked, then kept; the next is checked against it too.
TEST_F(CliLibraryEngine, ABatchAddsEachArticleAfterItsCheck) {
    fill();
    const fs::path in = home.path() / "in";
    const fs::path out = home.path() / "out";
    fs::create_directories(in);
    writeFile(in / "a.txt", Mixed);
    writeFile(in / "b.txt", Unrelated); // shares 我家小猫喜欢晒着太阳 with a.txt only
    const Ran ran = checker.run({"--batch", in.string(), "--out-dir", out.string(), "--engines", "library",
                                 "--library", library, "--add-to-library"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("article 1 of 2: added to the library"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("article 2 of 2: added to the library"), std::string::npos) << ran.err;

    const auto a = nlohmann::json::parse(readAll(batchReportPath(out, "a.txt", "json")), nullptr, false);
    EXPECT_EQ(a["engines"][0]["score"], "25%") << a.dump();
    const auto b = nlohmann::json::parse(readAll(batchReportPath(out, "b.txt", "json")), nullptr, false);
    EXPECT_EQ(b["engines"][0]["score"], "50%") << b.dump();
    EXPECT_EQ(b["engines"][0]["segments"][0]["sources"][0]["displayed"], (in / "a.txt").string()) << b.dump();
    const auto summary = nlohmann::json::parse(readAll(out / "summary.json"), nullptr, false);
    EXPECT_EQ(summary["articles"][1]["engines"][0]["engine"], "library") << summary.dump();
    EXPECT_NE(readAll(out / "summary.csv").find("library"), std::string::npos);

    const Ran listed = checker.run({"library", "list", "--library", library});
    for (const fs::path& file : {home.path() / "spring.txt", in / "a.txt", in / "b.txt"}) {
        EXPECT_NE(listed.out.find(file.string()), std::string::npos) << listed.out;
    }

    // The next time round each article's own entry is left out: b finds a as before, not itself.
    const fs::path again = home.path() / "again";
    EXPECT_EQ(checker.run({"--batch", in.string(), "--out-dir", again.string(), "--engines", "library",
                           "--library", library, "--add-to-library"})
                  .status,
              0);
    const auto bAgain = nlohmann::json::parse(readAll(batchReportPath(again, "b.txt", "json")), nullptr, false);
    EXPECT_EQ(bAgain["engines"][0]["score"], "50%") << bAgain.dump();

    // Without --batch the option has no article to keep.
    EXPECT_EQ(checker.run({"--add-to-library", (in / "a.txt").string()}).status, ExitUsage);
}

// Two students hand in the same text: the second is a copy of the first, whichever way it is checked.
TEST_F(CliLibraryEngine, AnIdenticalArticleOfAnotherFileIsFound) {
    const fs::path a = home.path() / "student-a.txt";
    const fs::path b = home.path() / "student-b.txt";
    writeFile(a, Unrelated);
    writeFile(b, Unrelated);
    ASSERT_EQ(checker.run({"library", "add", "--library", library, a.string()}).status, 0);
    const auto score = [&](const fs::path& file) {
        const Ran ran = checker.run({"--engines", "library", "--library", library, "--format", "json", file.string()});
        EXPECT_EQ(ran.status, 0) << ran.err;
        return nlohmann::json::parse(ran.out, nullptr, false)["engines"][0];
    };
    const auto fromB = score(b);
    EXPECT_EQ(fromB["score"], "0%") << fromB.dump();
    EXPECT_EQ(fromB["segments"][0]["sources"][0]["displayed"], a.string()) << fromB.dump();
    EXPECT_EQ(score(a)["score"], "100%");

    const fs::path in = home.path() / "in";
    const fs::path out = home.path() / "out";
    fs::create_directories(in);
    writeFile(in / "first.txt", Harbour);
    writeFile(in / "second.txt", Harbour);
    const Ran ran = checker.run({"--batch", in.string(), "--out-dir", out.string(), "--engines", "library",
                                 "--library", library, "--add-to-library"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("article 2 of 2: already in the library"), std::string::npos) << ran.err;
    const auto first = nlohmann::json::parse(readAll(batchReportPath(out, "first.txt", "json")), nullptr, false);
    EXPECT_EQ(first["engines"][0]["score"], "100%") << first.dump();
    const auto second = nlohmann::json::parse(readAll(batchReportPath(out, "second.txt", "json")), nullptr, false);
    EXPECT_EQ(second["engines"][0]["score"], "0%") << second.dump();
    EXPECT_EQ(second["engines"][0]["segments"][0]["sources"][0]["displayed"], (in / "first.txt").string())
        << second.dump();
}

} // namespace
