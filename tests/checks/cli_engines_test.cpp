// The checker with engines beyond the first four: Bing on a loopback server (its real
// pages, and a snippet that repeats the segment without a mark), and a sixth engine of a test table
// in every option and in a run.

#include "checks_test_support.h"

#include "app/cli_options.h"
#include "app/cli_run.h"
#include "text/codepage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

namespace {

class QuietSink : public ProgressSink {
public:
    void started(const std::string&, int) override {}
    void segment(const std::string&, int) override {}
    void message(const std::string&, const GbkText&) override {}
    void question(const std::string&, const RunQuestion&, bool) override {}
    void opened(const std::string&, const GbkText&) override {}
    void finished(const EngineReport&) override {}
};

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A Bing results page (as cn.bing.com serves it since 2025: the title's words bold, the snippet
// unmarked) whose one result has this snippet.
std::string bingPage(const std::string& snippet) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>var _G={};sj_be(_ge('b_results'));</script>"
           "</head><body><ol id=\"b_results\"><li class=\"b_ad\"><h2><a href=\"https://ad.example/\"><strong>" +
           snippet +
           "</strong></a></h2></li><li class=\"b_algo\"><div class=\"b_tpcn\"><a class=\"tilk\" "
           "href=\"https://www.copy.example/a\"><div class=\"tptxt\"><div class=\"tptt\">copy.example</div><cite>"
           "https://www.copy.example</cite></div></a></div><h2><a href=\"https://www.copy.example/a\"><strong>2026"
           "</strong>年的文章</a></h2><div class=\"b_caption\"><p class=\"b_lineclamp2\">" +
           snippet + "</p></div></li><li class=\"b_pag\"><a href=\"/search?q=x&amp;first=11\">2</a></li></ol>"
           "</body></html>";
}

std::string bingNoResults() {
    return "<html><body><ol id=\"b_results\"><li class=\"b_no\"><h1>没有与此相关的结果: <strong>x</strong></h1>"
           "</li></ol></body></html>";
}

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

Ran runCli(const std::vector<std::string>& args, const std::string& input) {
    ScratchDir dir;
    std::ofstream(dir.path() / "in", std::ios::binary) << input;
    // --fresh: a history that outlives the test must not answer from another run's server.
    std::string command = std::string("'") + CLI_PATH + "' --fresh";
    for (const std::string& arg : args) {
        command += " '" + arg + "'";
    }
    command += " <'" + (dir.path() / "in").string() + "' >'" + (dir.path() / "out").string() + "' 2>'" +
               (dir.path() / "err").string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fileText(dir.path() / "out"), fileText(dir.path() / "err")};
}

// Bing's page of the first segment repeats eight of its characters in a snippet without any mark:
// found, it counts as a hit and names its page; the second segment's page repeats nothing (0 hits,
// though its title bolds a word), the third is Bing's "no results". Only the result's passage
// counts, not the ad's that repeats the same words.
TEST(CliBing, ASnippetRepeatingTheSegmentUnmarkedCounts) {
    const TestArticle article(3, 10);
    FakeEngines engines([&article](const EngineQuery& q) -> Reply {
        const int i = q.engine == EngineId::Bing ? article.indexOf(q.text) : -1;
        if (i < 0)
            return Reply{404, "text/plain", "no such page", {}};
        if (i == 0)
            return Reply{200, "text/html; charset=utf-8", bingPage("据说" + leadingChars(article.segments[0], 8) + "云云"), {}};
        if (i == 1)
            return Reply{200, "text/html; charset=utf-8", bingPage("与本文毫无关系的另外一段话"), {}};
        return Reply{200, "text/html; charset=utf-8", bingNoResults(), {}};
    });
    const Ran ran = runCli({"--engines", "bing", "--engine-host", "bing=" + engines.host(), "--segment-length", "10",
                            "--format", "json"},
                           article.utf8());
    ASSERT_EQ(ran.status, 0) << ran.err;
    const auto json = nlohmann::json::parse(ran.out);
    ASSERT_EQ(json["engines"].size(), 1u);
    const auto& bing = json["engines"][0];
    EXPECT_EQ(bing["engine"], "bing");
    EXPECT_EQ(bing["score"], "66.67%");
    EXPECT_EQ(bing["segments"][0]["hits"], 1);
    EXPECT_EQ(bing["segments"][0]["sources"][0]["title"], "2026年的文章");
    EXPECT_EQ(bing["segments"][0]["sources"][0]["address"], "https://www.copy.example/a");
    EXPECT_EQ(bing["segments"][1]["state"], "hits");
    EXPECT_EQ(bing["segments"][1]["hits"], 0);
    EXPECT_EQ(bing["segments"][2]["hits"], 0);
    const auto queries = engines.queries(EngineId::Bing);
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[0].path, "/search");
    EXPECT_NE(queries[0].target.find("&count=20"), std::string::npos);
}

// Each of Bing's real pages, served on the loopback, is checked (never unrecognised or refused),
// and its hits are the fragments of its reading that the segment holds.
TEST(CliBing, RealPagesAreRead) {
    const std::filesystem::path folder = std::filesystem::path(REAL_PAGES_DIR) / "bing";
    if (!std::filesystem::exists(folder / "expected.json")) {
        GTEST_SKIP() << "no real pages at " << folder << " (they are not part of the project)";
    }
    const std::string segment = "天地玄黄宇宙洪荒日月盈昃";
    for (const auto& entry : nlohmann::json::parse(fileText(folder / "expected.json"))) {
        SCOPED_TRACE(entry.at("id").get<std::string>());
        const std::string body = fileText(folder.parent_path() / entry.at("file").get<std::string>());
        const std::string type = entry.value("content_type", "text/html; charset=utf-8");
        FakeEngines engines([&](const EngineQuery&) { return Reply{200, type, body, {}}; });
        const ParsedCommandLine parsed =
            parseCommandLine({"--engines", "bing", "--engine-host", "bing=" + engines.host(), "--on-block", "continue"});
        ASSERT_TRUE(parsed.options) << parsed.error;
        QuietSink sink;
        const CheckReport report = runChecks(*parsed.options, gbk(segment), "/nonexistent.ini", sink);
        ASSERT_EQ(report.engines.size(), 1u);
        const EngineReport& bing = report.engines[0];
        ASSERT_EQ(bing.segments.size(), 1u);
        EXPECT_EQ(bing.segments[0].failure, FetchFailure::None);
        EXPECT_EQ(bing.segments[0].state, SegmentState::Hits);
        TextList expected;
        for (const std::string& highlight : entry.at("highlights").get<std::vector<std::string>>()) {
            expected.push_back(utf8ToGbk(highlight));
        }
        EXPECT_EQ(bing.segments[0].hits, countHits(gbk(segment), expected));
        EXPECT_EQ(bing.summary.checkedCount, 1);
    }
}

// A sixth engine of a test table: every option that names engines takes it, the help lists it and
// its proxy key, and a run of it reports under its key.
TEST(CliEngines, ASixthEngineOfATestTable) {
    EngineTable table = engineProfiles();
    EngineProfile sixth = table.front(); // Baidu's pages, its own names
    sixth.key = "sixth";
    sixth.tabText = utf8ToGbk("第六");
    table.push_back(sixth);

    const std::string usage = usageText(table);
    EXPECT_NE(usage.find("baidu, google, 360, sogou, bing, sixth"), std::string::npos) << usage;
    EXPECT_NE(usage.find("第六代理"), std::string::npos) << usage;
    EXPECT_EQ(usageText().find("sixth"), std::string::npos);
    EXPECT_FALSE(parseCommandLine({"--engines", "sixth"}).options) << "not in the standard table";

    const TestArticle article(2, 10);
    FakeEngines engines([&article](const EngineQuery& q) -> Reply {
        const int i = q.engine ? article.indexOf(q.text) : -1;
        if (i < 0)
            return Reply{404, "text/plain", "no such page", {}};
        return Reply{200, "text/html; charset=utf-8",
                     resultsPage(EngineId::Baidu, {i == 0 ? leadingChars(article.segments[0], 6) : "相关网页来源示例"}),
                     {}};
    });
    const ParsedCommandLine parsed =
        parseCommandLine({"--engines", "sixth", "--engine-host", "sixth=" + engines.host(), "--route", "sixth=direct",
                          "--proxy", "sixth=http://127.0.0.1:9", "--segment-length", "10"},
                         table);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->engines, std::vector<std::string>{"sixth"});
    EXPECT_EQ(parsed.options->routes.at("sixth"), RouteChoice::Direct);
    EXPECT_EQ(parsed.options->proxies.at("sixth").size(), 1u);

    CliOptions options = *parsed.options;
    options.proxies.clear(); // the run goes straight to the test server
    QuietSink sink;
    const CheckReport report = runChecks(options, article.text(), "/nonexistent.ini", sink);
    ASSERT_EQ(report.engines.size(), 1u);
    EXPECT_EQ(report.engines[0].key, "sixth");
    EXPECT_EQ(report.engines[0].summary.caption, "50%");
}

} // namespace
