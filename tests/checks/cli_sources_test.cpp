// Where the copy comes from, end to end: four engines on the local server whose results carry known
// titles and links (one page under each engine's redirect form), run by the checker; its JSON,
// CSV, text and HTML name the pages.

#include "checks_test_support.h"

#include "app/cli_options.h"
#include "app/cli_run.h"
#include "checks/report_format.h"
#include "checks/report_html.h"
#include "checks/sources.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

class QuietProgress : public ProgressSink {
public:
    void started(const std::string&, int) override {}
    void segment(const std::string&, int) override {}
    void message(const std::string&, const GbkText&) override {}
    void question(const std::string&, const RunQuestion&, bool) override {}
    void opened(const std::string&, const GbkText&) override {}
    void finished(const EngineReport&) override {}
};

struct ShownResult {
    std::string title;
    std::string link;
    std::string displayed;
    std::string highlight; // inside the snippet
};

// A results page in the engine's shape with these results (UTF-8).
std::string sourcesPage(EngineId engine, const std::vector<ShownResult>& results) {
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>结果</title></head><body>\n";
    page += engine == EngineId::Baidu   ? "<div id=\"content_left\">\n"
            : engine == EngineId::So360 ? "<ul class=\"result\">\n"
            : engine == EngineId::Sogou ? "<div class=\"results\">\n"
                                        : "<div id=\"rso\">\n";
    for (const ShownResult& r : results) {
        const std::string em = engine == EngineId::Sogou ? "<em><!--red_beg-->" + r.highlight + "<!--red_end--></em>"
                                                         : "<em>" + r.highlight + "</em>";
        const std::string snippet = "……" + em + "……";
        switch (engine) {
        case EngineId::Baidu:
            page += "<div class=\"result c-container\"><h3 class=\"t\"><a href=\"" + r.link + "\">" + r.title +
                    "</a></h3><div class=\"c-abstract\">" + snippet + "</div><div class=\"c-showurl\">" + r.displayed +
                    "</div></div>\n";
            break;
        case EngineId::So360:
            page += "<li class=\"res-list\"><h3 class=\"res-title\"><a href=\"" + r.link + "\">" + r.title +
                    "</a></h3><p class=\"res-desc\">" + snippet + "</p><cite>" + r.displayed + "</cite></li>\n";
            break;
        case EngineId::Sogou:
            page += "<div class=\"vrwrap\"><h3 class=\"vr-title\"><a href=\"" + r.link + "\">" + r.title +
                    "</a></h3><div class=\"ft\">" + snippet + "</div><cite>" + r.displayed + "</cite></div>\n";
            break;
        case EngineId::Google:
            page += "<div class=\"g\"><a href=\"" + r.link + "\"><h3>" + r.title + "</h3></a><cite>" + r.displayed +
                    "</cite><div class=\"VwiC3b\"><span>" + snippet + "</span></div></div>\n";
            break;
        default: // this test pages the first four engines only
            break;
        }
    }
    page += engine == EngineId::So360 ? "</ul>" : "</div>";
    return page + "\n</body></html>\n";
}

const std::string PoemTitle = "春江花月夜全文赏析_古诗文网";
const std::string PoemAddress = "https://www.gushiwen.cn/shiwenv_a1.aspx";
const std::string StoryTitle = "静夜思的故事 - 简书";

// Segments 1 and 2 of the article were copied from the poem's page, segment 3 from the story's,
// segment 4 is original. Each engine shows the pages under its own link form; every page also
// holds a result whose highlight is too short to count.
std::vector<ShownResult> shownFor(EngineId engine, const TestArticle& article, int segment) {
    const std::string copied = leadingChars(article.segments[static_cast<std::size_t>(segment)], 7);
    const std::string n = std::to_string(segment);
    std::vector<ShownResult> out = {{"无关的网页", "http://other.example/" + n, "other.example/" + n,
                                     leadingChars(article.segments[static_cast<std::size_t>(segment)], 3)}};
    if (segment <= 1) {
        switch (engine) {
        case EngineId::Baidu: // an opaque redirect per result; the displayed address is whole
            out.push_back(
                {PoemTitle, "http://www.baidu.com/link?url=Pm" + n, "www.gushiwen.cn/shiwenv_a1.aspx", copied});
            break;
        case EngineId::Google:
            out.push_back({"春江花月夜全文赏析 - 古诗文网", "/url?q=" + PoemAddress + "&amp;sa=U&amp;ved=0ahU" + n,
                           "https://www.gushiwen.cn \xE2\x80\xBA shiwenv_a1", copied});
            break;
        case EngineId::So360:
            out.push_back({PoemTitle,
                           "https://www.so.com/link?url=https%3A%2F%2Fwww.gushiwen.cn%2Fshiwenv_a1.aspx&amp;q=x",
                           "www.gushiwen.cn/shiwenv_a1.aspx", copied});
            break;
        case EngineId::Sogou: // opaque, and the address cut short: the title on the site tells
            out.push_back({PoemTitle, "/link?url=hedJ" + n, "www.gushiwen.cn/shiwe... - 2020-1-1", copied});
            break;
        default: // this test pages the first four engines only
            break;
        }
    } else if (segment == 2 && engine != EngineId::Google) {
        const std::string link = engine == EngineId::So360   ? "https://www.so.com/link?m=eStory"
                                 : engine == EngineId::Sogou ? "/link?url=hedJstory"
                                                             : "http://www.baidu.com/link?url=St";
        out.push_back({StoryTitle, link, "www.jianshu.com/p/b2c3d4", copied});
    }
    return out;
}

TEST(CliSources, TheCopiedPagesAreNamed) {
    const TestArticle article(4, 10);
    FakeEngines engines([&article](const EngineQuery& q) -> Reply {
        const int i = q.engine ? article.indexOf(q.text) : -1;
        if (i < 0)
            return Reply{404, "text/plain", "no such page", {}};
        return Reply{200, "text/html; charset=utf-8", sourcesPage(*q.engine, shownFor(*q.engine, article, i)), {}};
    });
    std::vector<std::string> args = {"--segment-length", "10", "--engines", "baidu,google,360,sogou"};
    for (const char* key : {"baidu", "google", "360", "sogou"})
        args.push_back(std::string("--engine-host=") + key + "=" + engines.host());
    const ParsedCommandLine parsed = parseCommandLine(args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    QuietProgress progress;
    const CheckReport report = runChecks(*parsed.options, article.text(), "/nonexistent.ini", progress);
    ASSERT_EQ(report.engines.size(), 4u);

    // Each segment keeps the results that repeat it, with what they show.
    const SegmentResult& first = report.engines[0].segments.at(0);
    ASSERT_EQ(first.sources.size(), 1u);
    EXPECT_EQ(gbkToUtf8(first.sources[0].title), PoemTitle);
    EXPECT_EQ(gbkToUtf8(first.sources[0].link), "http://www.baidu.com/link?url=Pm0");
    EXPECT_EQ(gbkToUtf8(first.sources[0].displayedAddress), "www.gushiwen.cn/shiwenv_a1.aspx");
    EXPECT_NE(gbkToUtf8(first.sources[0].snippet).find(leadingChars(article.segments[0], 7)), std::string::npos);
    EXPECT_TRUE(report.engines[0].segments.at(3).sources.empty());
    // 360 Search's two pages both show the page: both results are its sources.
    EXPECT_EQ(report.engines[2].segments.at(0).sources.size(), 2u);

    const auto json = nlohmann::json::parse(formatJson(report));
    EXPECT_EQ(json["engines"][0]["segments"][0]["sources"][0]["title"], PoemTitle);
    EXPECT_EQ(json["engines"][1]["segments"][0]["sources"][0]["address"], PoemAddress);
    EXPECT_EQ(json["engines"][2]["segments"][1]["sources"][0]["address"], PoemAddress);
    const char* keys[] = {"baidu", "google", "360", "sogou"};
    for (std::size_t e = 0; e < 4; ++e) {
        SCOPED_TRACE(keys[e]);
        const auto& top = json["engines"][e]["sources"][0];
        EXPECT_EQ(top["site"], "gushiwen.cn");
        EXPECT_EQ(top["rows"], nlohmann::json::array({1, 2}));
        EXPECT_EQ(top["share"], 0.5);
        EXPECT_EQ(top["engines"], nlohmann::json::array({keys[e]}));
        EXPECT_EQ(json["engines"][e]["sources"].size(), e == 1 ? 1u : 2u);
    }
    // Across the engines: the poem's page under four link forms is one source, the story's under
    // three is another.
    const auto& across = json["sources"];
    ASSERT_EQ(across.size(), 2u) << across.dump();
    EXPECT_EQ(across[0]["title"], PoemTitle);
    EXPECT_EQ(across[0]["address"], PoemAddress);
    EXPECT_EQ(across[0]["share"], 0.5);
    EXPECT_EQ(across[0]["engines"], nlohmann::json::array({"baidu", "google", "360", "sogou"}));
    EXPECT_EQ(across[1]["title"], StoryTitle);
    EXPECT_EQ(across[1]["rows"], nlohmann::json::array({3}));
    EXPECT_EQ(across[1]["share"], 0.25);
    EXPECT_EQ(across[1]["engines"], nlohmann::json::array({"baidu", "360", "sogou"}));

    const std::string csv = formatCsv(report);
    EXPECT_NE(csv.find(",hits,1,"), std::string::npos);
    EXPECT_NE(csv.find(",," + PoemTitle + " " + PoemAddress + ",,,\r\n"), std::string::npos) << csv;

    const std::string text = formatText(report);
    EXPECT_NE(
        text.find("  1.  50.0%  2 segments  baidu,google,360,sogou  " + PoemTitle + "\n              " + PoemAddress),
        std::string::npos)
        << text;

    const std::string html = formatHtml(report, HtmlReportInput{article.text(), "2026-12-13 01:00", 10});
    EXPECT_NE(html.find("<tr id=\"source-1\">"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"" + PoemAddress + "\">" + PoemTitle + "</a>"), std::string::npos);
    EXPECT_NE(html.find("<span style=\"width:50.0%\"></span></span>50.0%"), std::string::npos);
    EXPECT_NE(html.find("静夜思的故事 - 简书"), std::string::npos);
    // Each marked passage names its source.
    EXPECT_NE(html.find("title=\"第 1 段，来源 1：" + PoemTitle + "\""), std::string::npos);
    EXPECT_NE(html.find("title=\"第 3 段，来源 2：" + StoryTitle + "\""), std::string::npos);
    EXPECT_NE(html.find("<a class=\"srcref\" href=\"#source-2\">[2]</a>"), std::string::npos);
}

} // namespace
