// The sources behind copied segments: which results of a page count for a segment, when two
// results are the same page (the engines' redirect forms, displayed addresses, titles), and the
// article's sources ranked by the share they cover.

#include "checks/sources.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

GbkText gbk(const std::string& utf8) {
    return utf8ToGbk(utf8);
}

SearchResult result(const std::string& title, const std::string& link, const std::string& displayed,
                    std::vector<std::string> highlights = {}) {
    SearchResult r;
    r.title = gbk(title);
    r.link = gbk(link);
    r.displayedAddress = gbk(displayed);
    r.snippet = gbk("……" + title + "……");
    for (const std::string& h : highlights)
        r.highlights.push_back(gbk(h));
    return r;
}

bool shareKey(const SearchResult& a, const SearchResult& b) {
    const std::vector<std::string> x = sourceKeys(a);
    const std::vector<std::string> y = sourceKeys(b);
    return std::any_of(x.begin(), x.end(),
                       [&y](const std::string& k) { return std::find(y.begin(), y.end(), k) != y.end(); });
}

TEST(SegmentSources, TheResultsWhoseHighlightsCountAsHits) {
    const GbkText segment = gbk("春眠不觉晓处处闻啼鸟夜来风雨声花落知多少ＡＢＣ１２３４５６");
    const std::vector<SearchResult> page = {
        result("一", "http://a.example/1", "a.example/1", {"春眠不觉晓处处"}), // 14 bytes, in the segment
        result("二", "http://a.example/2", "a.example/2", {"春眠不觉晓"}),     // 10 bytes: too short to count
        result("三", "http://a.example/3", "a.example/3", {"床前明月光疑是"}), // not in the segment
        result("四", "http://a.example/4", "a.example/4", {"花落知多少", "多少ABC123456"}),
        result("五", "http://a.example/5", "a.example/5", {}),
    };
    const std::vector<SearchResult> sources = segmentSources(segment, page);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].title, gbk("一"));
    EXPECT_EQ(sources[1].title, gbk("四"));
    // The half-width form of the segment is searched, as countHits does; only the counted
    // highlight is kept.
    EXPECT_EQ(sources[1].highlights, TextList{gbk("多少ABC123456")});
    EXPECT_EQ(sources[1].link, gbk("http://a.example/4"));
    EXPECT_EQ(sources[1].snippet, page[3].snippet);

    // At most five, in page order.
    std::vector<SearchResult> many;
    for (int i = 0; i < 8; ++i)
        many.push_back(
            result("页" + std::to_string(i), "http://b.example/" + std::to_string(i), "", {"夜来风雨声花落"}));
    const std::vector<SearchResult> capped = segmentSources(segment, many);
    ASSERT_EQ(capped.size(), static_cast<std::size_t>(MaxSegmentSources));
    EXPECT_EQ(capped.back().title, gbk("页4"));
    EXPECT_TRUE(segmentSources(segment, many, 0).empty());
}

TEST(SourceKeys, AddressBehindTheEnginesRedirects) {
    struct Case {
        const char* name;
        std::string link;
        std::string address;     // resultAddress
        std::string site;        // resultSite (displayed address "")
        std::string opened = {}; // openableAddress on the page Page; empty: the same as address
    };
    const std::string Page = "https://www.sogou.com/web?query=%C4%E3&ie=gbk";
    const Case cases[] = {
        {"google /url?q=", "/url?q=https://www.jianshu.com/p/8a7f3b2c&sa=U&ved=2ahUKEwj",
         "https://www.jianshu.com/p/8a7f3b2c", "jianshu.com"},
        {"google absolute /url?q= percent-encoded",
         "https://www.google.com/url?q=https%3A%2F%2Fzhuanlan.zhihu.com%2Fp%2F123&sa=D",
         "https://zhuanlan.zhihu.com/p/123", "zhuanlan.zhihu.com"},
        {"360 /link?url= percent-encoded",
         "https://www.so.com/link?url=http%3A%2F%2Fwww.sohu.com%2Fa%2F1234_5&q=x&ts=1", "http://www.sohu.com/a/1234_5",
         "sohu.com"},
        {"360 /link?m= hides it", "https://www.so.com/link?m=ewfh7Gx2s3Kq", "https://www.so.com/link?m=ewfh7Gx2s3Kq",
         ""},
        {"baidu /link?url= hides it", "http://www.baidu.com/link?url=Zk9gXrS3p_cd-5Tq",
         "http://www.baidu.com/link?url=Zk9gXrS3p_cd-5Tq", ""},
        {"sogou relative /link?url=", "/link?url=hedJjaC291P3yGwc", "/link?url=hedJjaC291P3yGwc", "",
         "https://www.sogou.com/link?url=hedJjaC291P3yGwc"},
        {"toutiao relative /search/jump?url= percent-encoded",
         "/search/jump?aid=1455&jtoken=af2812cf&url=https%3A%2F%2Ftoutiao.com%2Fgroup%2F7668727577%2F",
         "https://toutiao.com/group/7668727577/", "toutiao.com"},
        {"toutiao /search/jump without an address hides it", "/search/jump?aid=1455&jtoken=b20ce05f",
         "/search/jump?aid=1455&jtoken=b20ce05f", "", "https://www.sogou.com/search/jump?aid=1455&jtoken=b20ce05f"},
        {"scheme-relative", "//m.example.com/a/1", "//m.example.com/a/1", "", "https://m.example.com/a/1"},
        {"plain link", "https://baike.baidu.com/item/%E8%8B%8F", "https://baike.baidu.com/item/%E8%8B%8F",
         "baike.baidu.com"},
        {"no link", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchResult r = result("标题", c.link, "");
        EXPECT_EQ(resultAddress(r), gbk(c.address));
        EXPECT_EQ(resultSite(r), gbk(c.site));
        EXPECT_EQ(openableAddress(r, Page), gbk(c.opened.empty() ? c.address : c.opened));
    }
    // Without a web page to stand on, a relative link stays as it is (a click then opens nothing).
    EXPECT_EQ(openableAddress(result("标题", "/link?url=x", ""), "未查"), "/link?url=x");
}

TEST(SourceKeys, SamePageOrNot) {
    struct Case {
        const char* name;
        SearchResult a;
        SearchResult b;
        bool same;
    };
    const Case cases[] = {
        {"google's redirect and 360's encoded redirect to one page",
         result("苏州大学学科评估结果", "/url?q=https://www.sohu.com/a/1234_5&sa=U", "https://www.sohu.com › a"),
         result("苏州大学学科评估结果_搜狐", "https://www.so.com/link?url=http%3A%2F%2Fsohu.com%2Fa%2F1234_5%2F&q=x",
                "www.sohu.com/a/1234_5"),
         true},
        {"baidu's opaque redirect and google's link, by baidu's whole displayed address",
         result("人民币对日元汇率_百度知道", "http://www.baidu.com/link?url=AbC1", "zhidao.baidu.com/question/55.html"),
         result("人民币对日元汇率 - 百度知道", "/url?q=https://zhidao.baidu.com/question/55.html&sa=U",
                "zhidao.baidu.com › question"),
         true},
        {"the same opaque baidu redirect", result("某页", "http://www.baidu.com/link?url=AbC1", ""),
         result("某页", "http://www.baidu.com/link?url=AbC1", ""), true},
        {"two opaque baidu redirects, different pages", result("甲文", "http://www.baidu.com/link?url=AbC1", ""),
         result("乙文", "http://www.baidu.com/link?url=XyZ2", ""), false},
        {"sogou and baidu: the same cut-short displayed address",
         result("春天的诗", "/link?url=hedJjaC291", "www.jianshu.com/p/8a7f3b... - 2020-1-1"),
         result("春天的诗词", "http://www.baidu.com/link?url=Q", "www.jianshu.com/p/8a7f3b..."), true},
        {"cut-short displayed address showing only the site",
         result("甲文章标题", "/link?url=a1", "www.jianshu.com/..."),
         result("乙文章标题", "/link?url=b2", "www.jianshu.com/..."), false},
        {"same title on the same site, redirects hide the addresses",
         result("春眠不觉晓全诗赏析及翻译_古诗文网", "https://www.so.com/link?m=e1", "www.gushiwen.cn/shiwenv_1..."),
         result("春眠不觉晓全诗赏析及翻译 - 古诗文网", "/url?q=https://www.gushiwen.cn/shiwenv_1b2c.aspx", ""), true},
        {"same title on different sites", result("春眠不觉晓全诗赏析", "https://a.example/1", ""),
         result("春眠不觉晓全诗赏析", "https://b.example/9", ""), false},
        {"same site, different titles", result("春眠不觉晓全诗赏析", "https://www.so.com/link?m=e1", "www.gushiwen.cn"),
         result("静夜思全诗赏析及翻译", "https://www.so.com/link?m=e2", "www.gushiwen.cn"), false},
        {"http and https, www and a final slash", result("甲", "http://www.example.com/a/b/", ""),
         result("乙", "https://example.com/a/b#top", ""), true},
        {"a different query is a different page", result("甲", "https://example.com/view?id=1", ""),
         result("乙", "https://example.com/view?id=2", ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shareKey(c.a, c.b), c.same);
        EXPECT_EQ(shareKey(c.b, c.a), c.same);
    }
}

SegmentResult segment(int row, const std::string& text, std::vector<SearchResult> sources) {
    SegmentResult s;
    s.row = row;
    s.text = gbk(text);
    s.state = SegmentState::Hits;
    s.hits = static_cast<int>(sources.size());
    s.sources = std::move(sources);
    return s;
}

// What a ranking says, in one line per source.
std::vector<std::string> described(const std::vector<ArticleSource>& sources) {
    std::vector<std::string> lines;
    for (const ArticleSource& s : sources) {
        std::string line = s.result.title + " | " + s.address + " | " + s.site + " | " + std::to_string(s.chars) + " |";
        for (const int row : s.rows)
            line += " " + std::to_string(row);
        for (const std::string& engine : s.engines)
            line += " " + engine;
        lines.push_back(line);
    }
    return lines;
}

TEST(ArticleSources, RankedByTheShareTheyCover) {
    // Four segments of 10 characters; page P is copied in rows 1-3, page Q in row 4. Baidu finds P
    // behind opaque redirects (twice in row 2), Google behind its /url?q= form.
    const std::string ten = "一二三四五六七八九十";
    const SearchResult pBaidu =
        result("春天的诗_简书", "http://www.baidu.com/link?url=P1", "www.jianshu.com/p/8a7f3b2c");
    const SearchResult pBaidu2 =
        result("春天的诗_简书", "http://www.baidu.com/link?url=P2", "www.jianshu.com/p/8a7f3b2c");
    const SearchResult pGoogle = result("春天的诗 - 简书", "/url?q=https://www.jianshu.com/p/8a7f3b2c&sa=U", "");
    const SearchResult qBaidu = result("夜来风雨声", "http://www.baidu.com/link?url=Q1", "www.example.org/q.html");
    EngineReport baidu;
    baidu.key = "baidu";
    baidu.started = true;
    baidu.segments = {segment(1, ten, {pBaidu}), segment(2, ten, {pBaidu, pBaidu2}), segment(3, ten, {}),
                      segment(4, ten, {qBaidu})};
    EngineReport google;
    google.key = "google";
    google.started = true;
    google.segments = {segment(1, ten, {}), segment(2, ten, {}), segment(3, ten, {pGoogle}), segment(4, ten, {})};

    const std::vector<ArticleSource> ofBaidu = articleSources(baidu, 40);
    ASSERT_EQ(ofBaidu.size(), 2u);
    EXPECT_EQ(ofBaidu[0].rows, (std::vector<int>{1, 2}));
    EXPECT_EQ(ofBaidu[0].chars, 20);
    EXPECT_DOUBLE_EQ(ofBaidu[0].share, 0.5);
    EXPECT_EQ(ofBaidu[0].site, gbk("jianshu.com"));
    EXPECT_EQ(ofBaidu[1].rows, std::vector<int>{4});

    CheckReport report;
    report.articleChars = 40;
    report.engines = {baidu, google};
    const std::vector<ArticleSource> across = articleSources(report);
    ASSERT_EQ(across.size(), 2u);
    EXPECT_EQ(across[0].rows, (std::vector<int>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(across[0].share, 0.75);
    EXPECT_EQ(across[0].engines, (std::vector<std::string>{"baidu", "google"}));
    EXPECT_EQ(across[0].result.title, pBaidu.title);
    // The address shown is the page itself once an engine revealed it.
    EXPECT_EQ(across[0].address, gbk("https://www.jianshu.com/p/8a7f3b2c"));
    EXPECT_EQ(across[1].engines, std::vector<std::string>{"baidu"});
    EXPECT_EQ(shareText(across[0].share), "75.0%");

    // Each segment's best source, per engine: only among the sources the engine itself found for
    // that segment (P holds row 3 through Google alone, so Baidu's row 3 has none), by the first of
    // an engine's results there.
    EXPECT_EQ(rowSources(across, "baidu"), (std::vector<int>{-1, 0, 0, -1, 1}));
    EXPECT_EQ(rowSources(across, "google"), (std::vector<int>{-1, -1, -1, 0}));
    EXPECT_EQ(rowSources(across), (std::vector<int>{-1, 0, 0, 0, 1}));
    std::vector<std::string> found;
    for (const SourceFind& find : across[0].found)
        found.push_back(find.engine + " " + std::to_string(find.row) + " " + std::to_string(find.result));
    EXPECT_EQ(found, (std::vector<std::string>{"baidu 1 0", "baidu 2 0", "google 3 0"}));

    // An engine whose run never started adds nothing; an article without characters has no share.
    report.engines[1].started = false;
    EXPECT_EQ(articleSources(report)[0].rows, (std::vector<int>{1, 2}));
    EXPECT_DOUBLE_EQ(articleSources(baidu, 0)[0].share, 0.0);
    EXPECT_TRUE(articleSources(CheckReport{}).empty());
}

// A window ranks again as rows arrive: the kept grouping gives what a fresh one gives over the same
// rows, leaving out the segment each running engine has under way (it may still change), and all
// of them once the runs have finished; other reports start it afresh.
TEST(ArticleSources, KeptGroupingFollowsGrowingRuns) {
    const std::string ten = "一二三四五六七八九十";
    auto page = [](int n, const std::string& engine) {
        // Pages 0-2, each behind an engine's own redirect but with one displayed address.
        return result("页" + std::to_string(n), "http://www." + engine + ".com/link?url=" + std::to_string(n % 5),
                      "www.example.org/" + std::to_string(n % 3) + ".html");
    };
    std::vector<SegmentResult> baiduRows, sogouRows;
    for (int row = 1; row <= 12; ++row) {
        baiduRows.push_back(segment(row, ten, {page(row, "baidu"), page(row + 1, "baidu")}));
        sogouRows.push_back(
            segment(row, ten, row % 4 == 0 ? std::vector<SearchResult>{} : std::vector{page(row, "sogou")}));
    }
    EngineReport baidu, sogou;
    baidu.key = "baidu";
    sogou.key = "sogou";
    const std::vector<const EngineReport*> engines{&baidu, &sogou};
    SourceGrouping kept;
    for (std::size_t n = 1; n <= baiduRows.size(); ++n) {
        SCOPED_TRACE(n);
        // Baidu has finished row n and started row n + 1; Sogou has just finished row n.
        baidu.segments.assign(baiduRows.begin(), baiduRows.begin() + static_cast<long>(n));
        SegmentResult underWay;
        underWay.row = static_cast<int>(n) + 1;
        baidu.segments.push_back(underWay);
        sogou.segments.assign(sogouRows.begin(), sogouRows.begin() + static_cast<long>(n));
        EngineReport baiduSettled = baidu, sogouSettled = sogou;
        baiduSettled.segments.pop_back();
        sogouSettled.segments.pop_back();
        EXPECT_EQ(described(kept.ranked(engines, 120)), described(articleSources({&baiduSettled, &sogouSettled}, 120)));
    }
    baidu.segments.pop_back();
    baidu.finished = sogou.finished = true;
    const std::vector<ArticleSource> whole = articleSources(engines, 120);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole[0].engines, (std::vector<std::string>{"baidu", "sogou"}));
    EXPECT_EQ(described(kept.ranked(engines, 120)), described(whole));

    // Another engine's report alone, then a shorter report: each time what a fresh grouping gives.
    EXPECT_EQ(described(kept.ranked({&sogou}, 120)), described(articleSources(sogou, 120)));
    sogou.segments.resize(3);
    EXPECT_EQ(described(kept.ranked({&sogou}, 120)), described(articleSources(sogou, 120)));
}

} // namespace
