// The checker with engines beyond the first four: Bing, WeChat articles and Toutiao on a loopback
// server (their real pages, a snippet or summary that repeats the segment without a mark, WeChat's
// antispider page), and an engine of a test table in every option and in a run.

#include "checks_test_support.h"

#include "app/cli_options.h"
#include "app/cli_run.h"
#include "text/codepage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>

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

// Each real page of the engines that came after the first four, served on the loopback, is checked
// (never unrecognised or refused), and its hits are the fragments of its reading that the segment
// holds.
TEST(CliEngines, RealPagesAreRead) {
    for (const std::string engine : {"bing", "weixin", "toutiao"}) {
        const std::filesystem::path folder = std::filesystem::path(REAL_PAGES_DIR) / engine;
        if (!std::filesystem::exists(folder / "expected.json")) {
            GTEST_SKIP() << "no real pages at " << folder << " (they are not part of the project)";
        }
        const std::string segment = "天地玄黄宇宙洪荒日月盈昃";
        for (const auto& entry : nlohmann::json::parse(fileText(folder / "expected.json"))) {
            SCOPED_TRACE(entry.at("id").get<std::string>());
            ASSERT_EQ(entry.at("engine"), engine);
            const std::string body = fileText(folder.parent_path() / entry.at("file").get<std::string>());
            const std::string type = entry.value("content_type", "text/html; charset=utf-8");
            FakeEngines engines([&](const EngineQuery&) { return Reply{200, type, body, {}}; });
            const ParsedCommandLine parsed = parseCommandLine({"--engines", engine, "--engine-host",
                                                               engine + "=" + engines.host(), "--on-block", "continue",
                                                               "--pace", "0"});
            ASSERT_TRUE(parsed.options) << parsed.error;
            QuietSink sink;
            const CheckReport report = runChecks(*parsed.options, gbk(segment), "/nonexistent.ini", sink);
            ASSERT_EQ(report.engines.size(), 1u);
            const EngineReport& read = report.engines[0];
            EXPECT_EQ(read.key, engine);
            ASSERT_EQ(read.segments.size(), 1u);
            EXPECT_EQ(read.segments[0].failure, FetchFailure::None);
            EXPECT_EQ(read.segments[0].state, SegmentState::Hits);
            TextList expected;
            for (const std::string& highlight : entry.at("highlights").get<std::vector<std::string>>()) {
                expected.push_back(utf8ToGbk(highlight));
            }
            EXPECT_EQ(read.segments[0].hits, countHits(gbk(segment), expected));
            EXPECT_EQ(read.summary.checkedCount, 1);
            ASSERT_EQ(engines.queries().size(), 1u);
        }
    }
}

// The real pages of WeChat and Toutiao through the checker: a segment that a result's summary
// repeats (WeChat marks only the query's words in it, Toutiao marks words one by one) counts as
// copied, each passage once, and names that result.
TEST(CliEngines, RealSummariesRepeatingTheSegmentCount) {
    struct Case {
        std::string engine;
        std::string file;
        std::string article; // one segment
        int hits;
        std::string title;     // of the segment's first source
        std::string displayed; // the account or source the page shows
    };
    const Case cases[] = {
        // "针对这个问题,其实占豪已经谈过,但还是想借<em>高考</em>之后、借这位小战友的留言…": two runs
        // around an ASCII comma, one holding the marked word.
        {"weixin", "weixin/wechatsogou-gao-kao-article-2017-07-14.html", "其实占豪已经谈过但还是想借高考之后", 2,
         "高考有多重要,为什么要重视高考?丨微观点", "占豪"},
        // "…北京多雷雨天气，雨量分布不均，呈现面弱点强特征，公众外出…": one run, its comma full-width.
        {"toutiao", "toutiao/websearch-skill-bei-jing-tian-qi-2026-08-01.html", "雨量分布不均，呈现面弱点强特征", 1,
         "周末两天北京多雷雨天气 最高气温可达34℃闷热感不下线", "光明网"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        const std::filesystem::path file = std::filesystem::path(REAL_PAGES_DIR) / c.file;
        if (!std::filesystem::exists(file)) {
            GTEST_SKIP() << "no real page at " << file << " (they are not part of the project)";
        }
        const std::string body = fileText(file);
        FakeEngines engines([&](const EngineQuery&) { return Reply{200, "text/html; charset=utf-8", body, {}}; });
        const Ran ran = runCli({"--engines", c.engine, "--engine-host", c.engine + "=" + engines.host(), "--format",
                                "json", "--pace", "0"},
                               c.article);
        ASSERT_EQ(ran.status, 0) << ran.err;
        const auto json = nlohmann::json::parse(ran.out);
        ASSERT_EQ(json["engines"].size(), 1u);
        const auto& engine = json["engines"][0];
        EXPECT_EQ(engine["engine"], c.engine);
        EXPECT_EQ(engine["score"], "0%");
        ASSERT_EQ(engine["segments"].size(), 1u);
        const auto& segment = engine["segments"][0];
        EXPECT_EQ(segment["state"], "hits");
        EXPECT_EQ(segment["hits"], c.hits);
        ASSERT_FALSE(segment["sources"].empty());
        EXPECT_EQ(segment["sources"][0]["title"], c.title);
        EXPECT_EQ(segment["sources"][0]["displayed"], c.displayed);
        const auto queries = engines.queries();
        ASSERT_EQ(queries.size(), 1u);
        EXPECT_EQ(queries[0].engine, c.engine == "weixin" ? EngineId::Weixin : EngineId::Toutiao);
        EXPECT_EQ(queries[0].text, c.article);
    }
}

// WeChat's pages as they stand today (the account in span.all-time-y2, redirect links) and
// Toutiao's: the first segment's summary repeats eight of its characters with only two of them
// marked and counts, naming its result; the second's summary repeats nothing (0 hits, though a word
// is marked), the third is the engine's "no results" page.
TEST(CliEngines, ASummaryRepeatingTheSegmentCounts) {
    struct Case {
        std::string engine;
        EngineId id;
        std::function<std::string(const std::string& summary)> page;
        std::string noResults;
        std::string sourceLink;
    };
    const Case cases[] = {
        {"weixin", EngineId::Weixin,
         [](const std::string& summary) {
             return "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"></head><body><div class=\"news-box\">"
                    "<ul class=\"news-list\"><li id=\"sogou_vr_11002601_box_0\"><div class=\"txt-box\"><h3><a "
                    "target=\"_blank\" href=\"/link?url=dn9a_-gY295K0Rci_xozVXfdMkSQTLW6cwJThYulHEtVjXrGTiVgS\">"
                    "2026年的<em><!--red_beg-->文章<!--red_end--></em></a></h3><p class=\"txt-info\">" +
                    summary +
                    "</p><div class=\"s-p\"><span class=\"all-time-y2\">抄来抄去公众号</span><span class=\"s2\">"
                    "<script>document.write(timeConvert('1767225600'))</script></span></div></div></li></ul></div>"
                    "</body></html>";
         },
         "<html><body><div class=\"main-left\"><div id=\"noresult_part1_container\"><p>暂无与“<em>x</em>”"
         "相关的微信公众号文章</p></div></div></body></html>",
         "/link?url=dn9a_-gY295K0Rci_xozVXfdMkSQTLW6cwJThYulHEtVjXrGTiVgS"},
        {"toutiao", EngineId::Toutiao,
         [](const std::string& summary) {
             return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>头条搜索</title></head><body>"
                    "<div id=\"results\" class=\"result\"><div class=\"result-content\" real-index=\"0\"><div "
                    "class=\"l-view block l-text line-clamp-1 color-darker font-medium\"><a class=\"l-view block "
                    "l-text\" href=\"/search/jump?aid=1455&amp;jtoken=af28&amp;url=https%3A%2F%2Fwww.toutiao.com%2F"
                    "article%2F7001%2F\">2026年的<em>文章</em></a></div><div class=\"l-view block l-text "
                    "l-paragraph\">" +
                    summary +
                    "</div><div class=\"l-source-text\">抄来抄去头条号</div></div></div></body></html>";
         },
         "<html><body><div id=\"results\"><div class=\"no-result\">抱歉，未找到相关结果</div></div></body></html>",
         "https://www.toutiao.com/article/7001/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        const TestArticle article(3, 10);
        const auto marked = [&](const std::string& segment) {
            // Eight characters of the segment, only the two in the middle marked.
            return "据说" + leadingChars(segment, 3) + "<em>" + segment.substr(9, 6) + "</em>" +
                   segment.substr(15, 9) + "云云";
        };
        FakeEngines engines([&](const EngineQuery& q) -> Reply {
            const int i = q.engine == c.id ? article.indexOf(q.text) : -1;
            if (i < 0)
                return Reply{404, "text/plain", "no such page", {}};
            if (i == 0)
                return Reply{200, "text/html; charset=utf-8", c.page(marked(article.segments[0])), {}};
            if (i == 1)
                return Reply{200, "text/html; charset=utf-8", c.page("与本文毫无<em>关系</em>的另外一段话"), {}};
            return Reply{200, "text/html; charset=utf-8", c.noResults, {}};
        });
        const Ran ran = runCli({"--engines", c.engine, "--engine-host", c.engine + "=" + engines.host(),
                                "--segment-length", "10", "--format", "json", "--pace", "0"},
                               article.utf8());
        ASSERT_EQ(ran.status, 0) << ran.err;
        const auto json = nlohmann::json::parse(ran.out);
        ASSERT_EQ(json["engines"].size(), 1u);
        const auto& engine = json["engines"][0];
        EXPECT_EQ(engine["engine"], c.engine);
        EXPECT_EQ(engine["score"], "66.67%");
        EXPECT_EQ(engine["segments"][0]["hits"], 1);
        EXPECT_EQ(engine["segments"][0]["sources"][0]["title"], "2026年的文章");
        EXPECT_EQ(engine["segments"][0]["sources"][0]["address"], c.sourceLink);
        EXPECT_EQ(engine["segments"][1]["state"], "hits");
        EXPECT_EQ(engine["segments"][1]["hits"], 0);
        EXPECT_EQ(engine["segments"][2]["state"], "hits");
        EXPECT_EQ(engine["segments"][2]["hits"], 0);
        EXPECT_EQ(engines.queries(c.id).size(), 3u);
    }
}

// WeChat's searches redirected to the antispider page (the real one, served as weixin.sogou.com
// serves it): the segment stays unchecked as refused, never counted, and the run says so.
TEST(CliEngines, WeChatsAntispiderPageLeavesTheSegmentUnchecked) {
    const std::filesystem::path file =
        std::filesystem::path(REAL_PAGES_DIR) / "sogou" / "wechatsogou-antispider-2017-07-25.html";
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << "no real page at " << file << " (they are not part of the project)";
    }
    const std::string antispider = fileText(file);
    FakeEngines engines([&](const EngineQuery& q) -> Reply {
        if (q.engine == EngineId::Weixin)
            return Reply{302, "text/html", "", "/antispider/?from=%2Fweixin%3Ftype%3D2%26query%3Dx"};
        if (q.path == "/antispider/")
            return Reply{200, "text/html; charset=utf-8", antispider, {}};
        return Reply{404, "text/plain", "no such page", {}};
    });
    const TestArticle article(1, 10);
    for (const std::string onBlock : {"continue", "stop"}) {
        SCOPED_TRACE(onBlock);
        const Ran ran = runCli({"--engines", "weixin", "--engine-host", "weixin=" + engines.host(), "--segment-length",
                                "10", "--format", "json", "--pace", "0", "--on-block", onBlock},
                               article.utf8());
        EXPECT_EQ(ran.status, 3) << ran.err;
        const auto json = nlohmann::json::parse(ran.out);
        ASSERT_EQ(json["engines"].size(), 1u);
        const auto& weixin = json["engines"][0];
        EXPECT_EQ(weixin["engine"], "weixin");
        EXPECT_TRUE(weixin["score"].is_null()) << weixin["score"];
        ASSERT_EQ(weixin["segments"].size(), 1u);
        EXPECT_EQ(weixin["segments"][0]["state"], "unchecked");
        EXPECT_EQ(weixin["segments"][0]["failure"], "refused");
        EXPECT_TRUE(weixin["segments"][0]["hits"].is_null());
    }
}

// Without --engines the checker runs the engines a first start of the window ticks (the library's
// presence is checked later): WeChat and Toutiao, which refuse fastest, only when named, and the
// help says so.
TEST(CliEngines, TheDefaultEnginesAreThoseAFirstStartTicks) {
    const ParsedCommandLine all = parseCommandLine({});
    ASSERT_TRUE(all.options) << all.error;
    EXPECT_FALSE(all.options->enginesChosen);
    EXPECT_EQ(all.options->engines, (std::vector<std::string>{"baidu", "google", "360", "sogou", "bing", "library"}));
    const ParsedCommandLine named = parseCommandLine({"--engines", "toutiao,baidu,weixin"});
    ASSERT_TRUE(named.options) << named.error;
    EXPECT_EQ(named.options->engines, (std::vector<std::string>{"baidu", "weixin", "toutiao"}));
    EXPECT_NE(usageText().find("default: all but weixin, toutiao"), std::string::npos) << usageText();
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
    EXPECT_NE(usage.find("baidu, google, 360, sogou, bing, weixin, toutiao, sixth"), std::string::npos) << usage;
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
