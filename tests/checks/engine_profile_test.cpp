// Engine profiles, query addresses, page conversion, refusal signs, highlight extraction, the hit
// test and the score: the pure parts of a check, without a network.

#include "checks_test_support.h"

#include "checks/check_run.h"
#include "engines/engine_profile.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

namespace {

// Indexes engineProfiles() by the numeric value of the id, so it finds the right profile only
// while position i holds the engine whose id value is i. The next test pins the listed order
// against the ids.
const EngineProfile& profileOf(EngineId id) {
    return engineProfiles()[static_cast<std::size_t>(id)];
}

// Checks three things for every engine: its position in the list, its key, and that findProfile
// returns that very element. It also checks that keys outside the list give no profile.
TEST(EngineProfiles, AreListedInStartOrderAndFoundByKey) {
    const auto& profiles = engineProfiles();
    // The expected start order; the loop below compares it position by position with the real
    // list.
    const std::vector<std::pair<EngineId, std::string>> expected = {
        {EngineId::Baidu, "baidu"}, {EngineId::Google, "google"}, {EngineId::So360, "360"}, {EngineId::Sogou, "sogou"},
        {EngineId::Bing, "bing"}};
    // Walks the expected entries only; an extra profile at the end is caught by the size check
    // after the loop.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(profiles[i].id, expected[i].first);
        EXPECT_EQ(profiles[i].key, expected[i].second);
        // Compares addresses, so findProfile must return a pointer into the list itself, not to
        // another profile with equal fields.
        EXPECT_EQ(findProfile(expected[i].second), &profiles[i]);
    }
    // Placed after the loop so a list longer than the expected order fails here and not silently.
    EXPECT_EQ(profiles.size(), expected.size());
    // An unknown key and the empty key both give nullptr rather than a default profile.
    EXPECT_EQ(findProfile("yahoo"), nullptr);
    EXPECT_EQ(findProfile(""), nullptr);
}

// The block messages are shown as they stand: "点击" is followed by two spaces before 确认 and one
// before 取消, and the lines are separated by CR LF pairs.
TEST(EngineProfiles, BlockMessagesAndTitles) {
    // One row per engine: the text and title of the block warning, and whether cancelling it opens
    // the engine.
    struct Case {
        EngineId id;
        const char* message;
        const char* title;
        bool opens;
    };
    // Only Sogou's row expects openOnCancel to be true, and only its message ends differently; the
    // other four share one wording with the engine name swapped.
    const Case cases[] = {
        {EngineId::Baidu,
         "百度可能暂时屏蔽本机搜索\r\n\r\n点击  确认，继续查询\r\n\r\n点击 "
         "取消，放弃本次查询，然后用IE打开百度搜素关键词，并输入验证码",
         "百度提示", false},
        {EngineId::Google,
         "谷歌可能暂时屏蔽本机搜索\r\n\r\n点击  确认，继续查询\r\n\r\n点击 "
         "取消，放弃本次查询，然后用IE打开谷歌搜素关键词，并输入验证码",
         "谷歌提示", false},
        {EngineId::So360,
         "360可能暂时屏蔽本机搜索\r\n\r\n点击  确认，继续查询\r\n\r\n点击 "
         "取消，放弃本次查询，然后用IE打开360搜素关键词，并输入验证码",
         "360提示", false},
        {EngineId::Sogou,
         "搜狗可能暂时屏蔽本机搜索\r\n\r\n点击  确认，继续查询\r\n\r\n点击 "
         "取消，放弃本次查询，并在内置浏览器中打开搜狗",
         "搜狗提示", true},
        {EngineId::Bing,
         "必应可能暂时屏蔽本机搜索\r\n\r\n点击  确认，继续查询\r\n\r\n点击 "
         "取消，放弃本次查询，然后用IE打开必应搜素关键词，并输入验证码",
         "必应提示", false},
    };
    // Looks each profile up by id, so a row in the wrong order still checks the right engine.
    for (const Case& c : cases) {
        const EngineProfile& p = profileOf(c.id);
        // Labels any failure with the engine's key, since the rows carry no name of their own.
        SCOPED_TRACE(p.key);
        // The profile holds its texts as GBK bytes, so the UTF-8 literals are converted with gbk
        // before comparing.
        EXPECT_EQ(p.blockMessage, gbk(c.message));
        EXPECT_EQ(p.blockTitle, gbk(c.title));
        EXPECT_EQ(p.openOnCancel, c.opens);
    }
}

// Checks buildQueryAddress per engine. The segment always comes in as GBK, and each engine's
// address shows which encoding it is sent in.
TEST(QueryAddress, PerEngine) {
    struct Case {
        const char* name;
        EngineId id;
        const char* segment;
        int page;
        const char* address;
    };
    // Traced example: "中，文" for Baidu becomes %D6%D0%2C%CE%C4. The full-width comma turns into a
    // half-width ',' (%2C) and the characters stay GBK. Sogou and Bing keep the comma as %EF%BC%8C
    // in UTF-8. Bing also sends a space as %20. Only 360 carries the page number, as pn=1 or pn=2.
    // CR LF is sent as %0D%0A everywhere it is tested.
    const Case cases[] = {
        // Baidu and Google query the half-width segment, every GBK byte encoded.
        {"baidu full-width comma", EngineId::Baidu, "中，文", 1,
         "http://www.baidu.com/s?wd=%D6%D0%2C%CE%C4&rn=20&lm=0"},
        {"google full-width comma", EngineId::Google, "中，文", 1,
         "http://www.google.com/search?q=%D6%D0%2C%CE%C4&ie=GB2312&oe=GB2312&hl=zh-CN&num=20"},
        // 360 Search and Sogou query the segment as it stands, in UTF-8.
        {"sogou full-width comma", EngineId::Sogou, "中，文", 1,
         "http://www.sogou.com/web?query=%E4%B8%AD%EF%BC%8C%E6%96%87&num=20"},
        {"360 page 1", EngineId::So360, "中", 1, "http://www.so.com/s?q=%E4%B8%AD&pn=1"},
        {"360 page 2", EngineId::So360, "中", 2, "http://www.so.com/s?q=%E4%B8%AD&pn=2"},
        {"baidu line break", EngineId::Baidu, "中\r\n文", 1, "http://www.baidu.com/s?wd=%D6%D0%0D%0A%CE%C4&rn=20&lm=0"},
        {"360 line break", EngineId::So360, "中\r\n文", 1, "http://www.so.com/s?q=%E4%B8%AD%0D%0A%E6%96%87&pn=1"},
        {"sogou line break", EngineId::Sogou, "中\r\n文", 1,
         "http://www.sogou.com/web?query=%E4%B8%AD%0D%0A%E6%96%87&num=20"},
        // Bing: the China market over HTTPS, the segment as it stands in UTF-8.
        {"bing full-width comma", EngineId::Bing, "中，文 a", 1,
         "https://cn.bing.com/search?q=%E4%B8%AD%EF%BC%8C%E6%96%87%20a&count=20"},
    };
    // Each row is named in the trace, since several share an engine.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The segment is handed over as gbk(...) bytes. The UTF-8 engines therefore require
        // buildQueryAddress to convert it back, not just percent-encode what it is given.
        EXPECT_EQ(buildQueryAddress(profileOf(c.id), gbk(c.segment), c.page), c.address);
    }
}

// Shows that the address is built from the profile's searchHost and scheme fields, not fixed per
// engine. Only the host and scheme change; the Sogou path and parameters stay.
TEST(QueryAddress, UsesTheProfilesHost) {
    // A copy, so changing its host leaves the shared profile list untouched for the other tests.
    EngineProfile p = profileOf(EngineId::Sogou);
    p.searchHost = "127.0.0.1:8080";
    p.scheme = "http";
    EXPECT_EQ(buildQueryAddress(p, gbk("中"), 1), "http://127.0.0.1:8080/web?query=%E4%B8%AD&num=20");
}

// ---- Page conversion --------------------------------------------------------------------------

TEST(PageConversion, ReadsUtf8OrTheDeclaredGbCharset) {
    // One text in UTF-8 that every successful case must give back exactly.
    const std::string utf8 = "<em>中文</em>页面";
    // Built with std::string(1, '\0'), because a zero inside a string literal would end the text
    // there.
    const std::string withZero = "<em>a</em>" + std::string(1, '\0') + "<em>b</em>";
    // The same text as GBK bytes, so a correctly declared GB page must decode back to utf8 byte
    // for byte.
    const std::string gb = gbk(utf8);
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
        std::string expectedUtf8; // empty: the page counts as empty
    };
    // The table shows the rules. A body is taken as UTF-8 unless the charset names GBK, GB2312 or
    // GB18030, matched in any letter case, quoted or without a space after ';'. GB bytes that are
    // undeclared or declared UTF-8 give an empty result. So does UTF-8 cut off inside a character.
    // A zero byte passes through.
    const Case cases[] = {
        {"utf-8, no charset", utf8, "text/html", utf8},
        {"utf-8 declared", utf8, "text/html; charset=utf-8", utf8},
        {"no content type", utf8, "", utf8},
        {"gbk body, no charset: not valid UTF-8", gb, "text/html", ""},
        {"gbk body declared utf-8", gb, "text/html; charset=UTF-8", ""},
        {"gbk declared", gb, "text/html; charset=GBK", utf8},
        {"gb2312 declared", gb, "text/html;charset=gb2312", utf8},
        {"gb18030 declared, quoted", gb, "text/html; charset=\"GB18030\"", utf8},
        {"utf-8 ending inside a character", utf8 + "\xE4\xB8", "text/html", ""},
        {"a zero byte is kept for the reader", withZero, "text/html", withZero},
        {"empty body", "", "text/html; charset=utf-8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchedPage page;
        page.body = c.body;
        page.contentType = c.contentType;
        // Status is fixed at 200 so only the body and content type decide each row.
        page.status = 200;
        EXPECT_EQ(pageUtf8(page), c.expectedUtf8);
    }
}

// ---- Refusal signs ----------------------------------------------------------------------------

TEST(RefusalSigns, RecogniseEachEnginesChallenges) {
    // A results page for a query that holds a challenge page's words: they stand in the highlights.
    const std::string sogouQuotingChallenge =
        "<html><body><div class=\"results\"><div class=\"vrwrap\"><h3><a href=\"/link?url=A\">为何<em>"
        "<!--red_beg-->访问过于频繁<!--red_end--></em></a></h3><div>页面提示请输入验证码</div></div></div></body></html>";
    // Google's results pages carry the notice for clients without script above real results.
    const std::string googleResultsBelowNotice =
        "<html><body><noscript><meta content=\"0;url=/httpservice/retry/enablejs?sei=a\" http-equiv=\"refresh\">"
        "</noscript><div id=\"search\"><div id=\"rso\"><div class=\"g\"><a href=\"/url?q=x\"><h3>题目</h3></a>"
        "<div class=\"VwiC3b\"><em>中文</em></div></div></div></div></body></html>";
    // A page's body, status and final address: the three inputs showsRefusal weighs.
    struct Case {
        const char* name;
        EngineId id;
        std::string body;
        long status;
        std::string finalUrl;
        bool refused;
    };
    // One results page is reused with different statuses and final addresses, so those rows show
    // that status or address alone can turn a good page into a refusal.
    const std::string baiduResults = fixturePage("baidu-results.html");
    // The table shows the rules. Statuses 429, 403 and 503 refuse, but 500 does not. The wappass
    // host refuses in any letter case and with a port, but not when the name appears only in the
    // query. Sogou's antispider path and Google's sorry path refuse through the final address. The
    // enablejs notice refuses alone but not above real results.
    const Case cases[] = {
        {"baidu results", EngineId::Baidu, baiduResults, 200, "http://www.baidu.com/s?wd=x", false},
        {"baidu captcha page, status 200", EngineId::Baidu, fixturePage("baidu-captcha.html"), 200,
         "http://www.baidu.com/s?wd=x", true},
        {"baidu redirected to wappass", EngineId::Baidu, baiduResults, 200,
         "https://wappass.baidu.com/static/captcha/tuxing.html?ak=1", true},
        {"baidu wappass, other case and a port", EngineId::Baidu, baiduResults, 200, "http://WAPPASS.baidu.com:8080/x",
         true},
        {"baidu wappass only in the query", EngineId::Baidu, baiduResults, 200,
         "http://www.baidu.com/s?wd=wappass.baidu.com", false},
        {"baidu 429", EngineId::Baidu, baiduResults, 429, "http://www.baidu.com/s?wd=x", true},
        {"baidu 403", EngineId::Baidu, baiduResults, 403, "http://www.baidu.com/s?wd=x", true},
        {"baidu 503", EngineId::Baidu, "", 503, "http://www.baidu.com/s?wd=x", true},
        {"baidu 500 error page is searched", EngineId::Baidu, baiduResults, 500, "http://www.baidu.com/s?wd=x", false},
        {"sogou results", EngineId::Sogou, fixturePage("sogou-results.html"), 200, "http://www.sogou.com/web?query=x",
         false},
        {"sogou antispider page, status 200", EngineId::Sogou, fixturePage("sogou-antispider.html"), 200,
         "http://www.sogou.com/web?query=x", true},
        {"sogou redirected to antispider", EngineId::Sogou, fixturePage("sogou-results.html"), 200,
         "http://www.sogou.com/antispider/?from=%2Fweb%3Fquery%3Dx", true},
        {"sogou 429", EngineId::Sogou, fixturePage("sogou-results.html"), 429, "http://www.sogou.com/web?query=x",
         true},
        {"sogou results quoting the challenge's words", EngineId::Sogou, sogouQuotingChallenge, 200,
         "http://www.sogou.com/web?query=x", false},
        {"google sorry page, 429", EngineId::Google, fixturePage("google-sorry.html"), 429,
         "http://www.google.com/sorry/index?continue=x", true},
        {"google sorry page served with 200", EngineId::Google, fixturePage("google-sorry.html"), 200,
         "http://www.google.com/search?q=x", true},
        {"google redirected to sorry", EngineId::Google, "<html><b>a</b></html>", 200,
         "http://www.google.com/sorry/index?continue=x", true},
        {"google enablejs page", EngineId::Google, fixturePage("google-enablejs.html"), 200,
         "http://www.google.com/search?q=x", true},
        {"google results", EngineId::Google, "<html><div class=\"g\"><b>中文</b></div></html>", 200,
         "http://www.google.com/search?q=x", false},
        {"google results below the enablejs notice", EngineId::Google, googleResultsBelowNotice, 200,
         "http://www.google.com/search?q=x", false},
        {"360 results", EngineId::So360, fixturePage("360-results.html"), 200, "http://www.so.com/s?q=x&pn=1", false},
        {"360 429", EngineId::So360, fixturePage("360-results.html"), 429, "http://www.so.com/s?q=x&pn=1", true},
        {"360 503", EngineId::So360, "", 503, "http://www.so.com/s?q=x&pn=1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty body with status 200 means a fixture file did not load; only the 503 rows have
        // empty bodies on purpose.
        ASSERT_FALSE(c.body.empty() && c.status == 200) << "fixture missing";
        FetchedPage page;
        page.body = c.body;
        page.status = c.status;
        // A fixed UTF-8 content type keeps decoding out of the verdict.
        page.contentType = "text/html; charset=utf-8";
        page.finalUrl = c.finalUrl;
        EXPECT_EQ(showsRefusal(profileOf(c.id), page), c.refused);
    }
}

// A challenge is known by what it asks of a person, on every engine and whatever its status: 360
// Search's of 2026 comes with status 200 at the query address. A page that quotes the same words
// while it shows results, or the engine's own "no results" for a segment holding them, is checked.
TEST(RefusalSigns, ChallengesAreKnownByWhatTheyAsk) {
    // A challenge page with status 200 whose words ask for a code and whose form holds a captcha
    // image and input.
    const std::string so360Challenge =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>访问异常页面</title></head><body>"
        "<div class=\"wrap\"><p>请输入验证码以便正常访问</p><form action=\"/check\" method=\"post\">"
        "<img src=\"/captcha?r=1\"><input name=\"captcha\" type=\"text\"><button>提交</button></form></div>"
        "<script>var from = location.href;</script></body></html>";
    // A minimal page that only asks for a code in a form, with no engine-specific markup.
    const std::string asksForCode = "<html><head><title>安全提示</title></head><body><form action=\"/verify\">"
                                    "<p>请输入验证码</p><input name=\"code\"></form></body></html>";
    // A challenge known by its "One last step" title and a challenge element, with no code
    // requested.
    const std::string oneLastStep = "<html><head><title>One last step</title></head><body><form><div "
                                    "class=\"challenge\"></div></form></body></html>";
    // Baidu's own no-results block quoting the challenge's words as the searched text.
    const std::string baiduNoResultsQuoting = "<html><body><div class=\"nors\"><p>抱歉没有找到与“请输入验证码"
                                              "以便正常访问”相关的网页。</p></div></body></html>";
    struct Case {
        const char* name;
        EngineId id;
        std::string body;
        long status;
        bool refused;
    };
    // The rows show that a challenge is refused on every engine and even with status 404. The same
    // words quoted inside a results list or a no-results block are not a refusal.
    const Case cases[] = {
        {"360's challenge of 2026, status 200", EngineId::So360, so360Challenge, 200, true},
        {"360's challenge as Baidu would serve it", EngineId::Baidu, so360Challenge, 200, true},
        {"a page asking for a code: baidu", EngineId::Baidu, asksForCode, 200, true},
        {"a page asking for a code: google", EngineId::Google, asksForCode, 200, true},
        {"a page asking for a code: 360", EngineId::So360, asksForCode, 200, true},
        {"a page asking for a code: sogou", EngineId::Sogou, asksForCode, 200, true},
        {"a page asking for a code, status 404", EngineId::So360, asksForCode, 404, true},
        {"one last step", EngineId::Google, oneLastStep, 200, true},
        {"360 results quoting the words", EngineId::So360,
         resultsPage(EngineId::So360, {"请输入验证码以便正常访问"}), 200, false},
        {"baidu's no results quoting the words", EngineId::Baidu, baiduNoResultsQuoting, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchedPage page;
        page.body = c.body;
        page.status = c.status;
        page.contentType = "text/html; charset=utf-8";
        // The final address is the engine's ordinary query address, so no redirect sign adds to
        // the verdict; only the body decides.
        page.finalUrl = buildQueryAddress(profileOf(c.id), "x", 1);
        EXPECT_EQ(showsRefusal(profileOf(c.id), page), c.refused);
        // readFetchedPage must reach the same verdict as showsRefusal. The rows that are not
        // refused must also read with no other failure.
        const PageText text = readFetchedPage(profileOf(c.id), page);
        EXPECT_EQ(text.failure == FetchFailure::Refused, c.refused);
        if (!c.refused) {
            EXPECT_EQ(text.failure, FetchFailure::None);
        }
    }
}

// ---- Reading a fetched page --------------------------------------------------------------------

std::vector<std::string> utf8List(const TextList& list) {
    // Converts each GBK item to UTF-8 so the expectations can be written as plain UTF-8 literals.
    std::vector<std::string> out;
    for (const auto& t : list) {
        out.push_back(gbkToUtf8(t));
    }
    return out;
}

// Reads the saved result pages of three engines. The highlights must come out in page order with
// repeats kept, as Baidu's repeated "人民币" shows.
TEST(FetchedPages, TheFixturePagesGiveTheirHighlightsAndResults) {
    using V = std::vector<std::string>;
    struct Case {
        EngineId id;
        const char* file;
        V highlights;
        std::size_t results;
    };
    const Case cases[] = {
        {EngineId::Baidu, "baidu-results.html", {"人民币对日元汇率", "查询", "人民币", "人民币", "日元"}, 2},
        {EngineId::So360, "360-results.html", {"苏州大学学科评估", "苏州大学", "评估", "苏州大学", "苏州大学"}, 2},
        {EngineId::Sogou, "sogou-results.html", {"苏州大学", "苏州大学", "苏州大学", "评估"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FetchedPage page;
        page.body = fixturePage(c.file);
        page.status = 200;
        ASSERT_FALSE(page.body.empty());
        const PageText text = readFetchedPage(profileOf(c.id), page);
        EXPECT_EQ(text.failure, FetchFailure::None);
        EXPECT_EQ(text.kind, PageKind::Results);
        EXPECT_EQ(utf8List(text.highlights), c.highlights);
        // Only a lower bound on the number of results is checked.
        EXPECT_GE(text.results.size(), c.results);
        // Each result read must have both a title and a link.
        for (const SearchResult& result : text.results) {
            EXPECT_FALSE(result.title.empty());
            EXPECT_FALSE(result.link.empty());
        }
    }
}

// Every way a fetched page can end, and what it gives a run.
TEST(FetchedPages, AreRefusedEmptyUndecodableUnrecognisedOrRead) {
    // A body and content type with the failure expected; kind matters only when failure is None.
    struct Case {
        const char* name;
        EngineId id;
        std::string body;
        std::string contentType;
        FetchFailure failure;
        PageKind kind; // when failure is None
    };
    // The rows show the failures. A page that only runs a script is Unrecognised. GBK bytes
    // without a declared charset are Undecodable. An empty body is EmptyPage. The captcha fixture
    // is Refused even at status 200.
    const Case cases[] = {
        {"results", EngineId::Baidu, resultsPage(EngineId::Baidu, {"春眠不觉晓处"}), "text/html", FetchFailure::None,
         PageKind::Results},
        {"no results", EngineId::Baidu,
         "<html><body><div class=\"nors\"><p>抱歉没有找到与“x”相关的网页。</p></div></body></html>", "text/html",
         FetchFailure::None, PageKind::NoResults},
        {"a script shell", EngineId::Baidu, "<html><script>location.replace(location.href)</script></html>",
         "text/html", FetchFailure::Unrecognised, PageKind::Unrecognised},
        {"a gbk page declared", EngineId::Sogou, gbk(resultsPage(EngineId::Sogou, {"春眠不觉晓处"})),
         "text/html; charset=gbk", FetchFailure::None, PageKind::Results},
        {"a gbk page not declared", EngineId::Sogou, gbk(resultsPage(EngineId::Sogou, {"春眠不觉晓处"})), "text/html",
         FetchFailure::Undecodable, PageKind::Unrecognised},
        {"empty", EngineId::So360, "", "text/html", FetchFailure::EmptyPage, PageKind::Unrecognised},
        {"captcha", EngineId::Baidu, fixturePage("baidu-captcha.html"), "text/html", FetchFailure::Refused,
         PageKind::Unrecognised},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchedPage page;
        page.body = c.body;
        // Status 200 for every row, so each failure comes from the body or its content type alone.
        page.status = 200;
        page.contentType = c.contentType;
        const PageText text = readFetchedPage(profileOf(c.id), page);
        EXPECT_EQ(text.failure, c.failure);
        if (c.failure == FetchFailure::None) {
            // A failed page's kind is not checked, since only a successful read classifies the
            // page.
            EXPECT_EQ(text.kind, c.kind);
        }
        // Only an unrecognised page is kept, as it came, for the user to look at.
        EXPECT_EQ(text.body, c.failure == FetchFailure::Unrecognised ? c.body : std::string());
    }
}

// ---- Hits ----------------------------------------------------------------------------------

TEST(Hits, CountFragmentsOfTwelveBytesFoundInTheHalfWidthSegment) {
    using V = std::vector<std::string>;
    // Checks countHits: a fragment counts when at least twelve of its bytes match the half-width
    // segment. Six of these GBK characters make twelve bytes; five make ten.
    struct Case {
        const char* name;
        std::string segment;
        V fragments;
        int hits;
    };
    // Each listed occurrence of a fragment counts: three copies of "人民币对日元" give 3, and "汇率" is
    // too short to add one. The segment's full-width comma is made half-width before comparing, so
    // only a fragment with ',' matches. "人民币,对日元" is 13 bytes. The Chinese full stop matches as it
    // stands.
    const Case cases[] = {
        {"six characters found", "今日人民币对日元汇率", {"人民币对日元"}, 1},
        {"each occurrence counts", "今日人民币对日元汇率", {"人民币对日元", "汇率", "人民币对日元", "人民币对日元"}, 3},
        {"five characters are too short", "今日人民币对日元汇率", {"人民币对日"}, 0},
        {"not in the segment", "今日人民币对日元汇率", {"人民币对美元汇"}, 0},
        {"a full-width comma in the fragment never matches", "人民币，对日元汇率", {"人民币，对日元"}, 0},
        {"the segment's comma is compared half-width", "人民币，对日元汇率", {"人民币,对日元"}, 1},
        {"a Chinese full stop matches", "人民币。对日元汇率", {"人民币。对日元"}, 1},
        {"no fragments", "今日人民币对日元汇率", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextList fragments;
        for (const auto& f : c.fragments) {
            // countHits works on GBK bytes, so each fragment is converted first.
            fragments.push_back(gbk(f));
        }
        EXPECT_EQ(countHits(gbk(c.segment), fragments), c.hits);
    }
}

// Where an engine marks nothing (Bing since 2025), a result's highlights are its marked fragments
// and the passages its title or snippet shares with the segment, each maximal run once; an engine
// that marks keeps its marks alone.
TEST(Hits, PassagesFoundBesideTheMarks) {
    using V = std::vector<std::string>;
    // One result's title, snippet and marked fragments, with the highlights and hit count expected
    // after addFoundPassages.
    struct Case {
        const char* name;
        EngineId engine;
        std::string segment;
        std::string title;
        std::string snippet;
        V marked;
        V highlights; // the result's, after
        int hits;
    };
    const std::string segment = "今日人民币对日元汇率上涨明显";
    // Example: "据报道今日人民币对美元" shares "今日人民币对" with the segment, six characters, so it is added and
    // hits once. Marks lying inside a longer shared run are replaced by that run. A run in both
    // title and snippet is kept once. A short mark stays as it is. Baidu, which marks, gets
    // nothing added.
    const Case cases[] = {
        {"a snippet repeating six characters unmarked", EngineId::Bing, segment, "汇率新闻",
         "据报道今日人民币对美元", {}, {"今日人民币对"}, 1},
        {"five characters are too short", EngineId::Bing, segment, "汇率", "据报道人民币对日走低", {}, {}, 0},
        {"the longest shared run, once", EngineId::Bing, segment, "", "人民币对日元汇率上涨", {},
         {"人民币对日元汇率上涨"}, 1},
        {"a mark inside a longer shared run stands as the run", EngineId::Bing, segment,
         "人民币对日元汇率上涨明显了", "", {"人民币对日元"}, {"人民币对日元汇率上涨明显"}, 1},
        // Bing marks the words of a title, not the run: two marks that the segment repeats in one run.
        {"two marks inside one shared run stand as the run, once", EngineId::Bing, segment,
         "人民币对日元汇率上涨明显", "", {"人民币对日元", "汇率上涨明显"}, {"人民币对日元汇率上涨明显"}, 1},
        {"marks of two runs apart stay two", EngineId::Bing, segment, "人民币对日元后汇率上涨明显", "",
         {"人民币对日元", "汇率上涨明显"}, {"人民币对日元", "汇率上涨明显"}, 2},
        {"a short mark stays beside the run that holds the long ones", EngineId::Bing, segment,
         "人民币对日元汇率上涨明显", "", {"人民币对日元", "日元", "汇率上涨明显"},
         {"人民币对日元汇率上涨明显", "日元"}, 1},
        {"a short mark stays, the passage is added", EngineId::Bing, segment, "日元", "今日人民币对日元汇率", {"日元"},
         {"日元", "今日人民币对日元汇率"}, 1},
        {"the same run in title and snippet counts once", EngineId::Bing, segment, "对日元汇率上涨",
         "看对日元汇率上涨", {}, {"对日元汇率上涨"}, 1},
        {"two runs apart count each", EngineId::Bing, segment, "今日人民币对日元", "汇率上涨明显", {},
         {"今日人民币对日元", "汇率上涨明显"}, 2},
        {"full-width punctuation is compared half-width", EngineId::Bing, "人民币，对日元汇率", "",
         "人民币，对日元汇率", {}, {"人民币,对日元汇率"}, 1},
        {"an engine that marks keeps its marks alone", EngineId::Baidu, segment, "", "今日人民币对日元汇率",
         {"日元"}, {"日元"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A single result, so the page-wide list and the result's list can be compared directly.
        std::vector<SearchResult> results(1);
        results[0].title = gbk(c.title);
        results[0].snippet = gbk(c.snippet);
        TextList highlights;
        // Each mark goes into both the result's highlights and the page-wide list, and
        // addFoundPassages must update the two identically.
        for (const std::string& m : c.marked) {
            results[0].highlights.push_back(gbk(m));
            highlights.push_back(gbk(m));
        }
        addFoundPassages(profileOf(c.engine), gbk(c.segment), results, highlights);
        TextList expected;
        for (const std::string& h : c.highlights) {
            expected.push_back(gbk(h));
        }
        // Both lists must come out equal to the expected one.
        EXPECT_EQ(results[0].highlights, expected);
        EXPECT_EQ(highlights, expected);
        // The hit count is taken from the page-wide list after the passages are added, as a run
        // would count it.
        EXPECT_EQ(countHits(gbk(c.segment), highlights), c.hits);
    }
}

// Bing's challenge box is a refusal while no results list stands; its words above a results list
// (the article holds them) are not.
TEST(RefusalSigns, BingsChallengeBox) {
    const EngineProfile& bing = profileOf(EngineId::Bing);
    // Builds a Bing page with status 200, UTF-8 and the normal query address, so each check varies
    // only the body and, once, the status.
    auto fetched = [](std::string body) {
        FetchedPage page;
        page.status = 200;
        page.contentType = "text/html; charset=utf-8";
        page.finalUrl = "https://cn.bing.com/search?q=x";
        page.body = std::move(body);
        return page;
    };
    // The script names b_results, but no results list exists, so the challenge box still counts as
    // a refusal.
    const std::string challenge =
        "<html><body><div class=\"captcha\"><h1>One last step</h1><div class=\"cf-turnstile\"></div></div>"
        "<script>var b_results;</script></body></html>";
    EXPECT_EQ(readFetchedPage(bing, fetched(challenge)).failure, FetchFailure::Refused);
    // The same words inside a b_algo item of the ol#b_results list are an article's text, so the
    // page reads as results.
    const std::string quoted = "<html><body><ol id=\"b_results\"><li class=\"b_algo\"><h2><a href=\"https://e.example/\">"
                               "One last step</a></h2><p>One last step</p></li></ol></body></html>";
    const PageText read = readFetchedPage(bing, fetched(quoted));
    EXPECT_EQ(read.failure, FetchFailure::None);
    EXPECT_EQ(read.kind, PageKind::Results);
    // The same results page with status 429 is refused, so the status outweighs a present results
    // list.
    FetchedPage throttled = fetched(quoted);
    throttled.status = 429;
    EXPECT_EQ(readFetchedPage(bing, throttled).failure, FetchFailure::Refused);
}

// Only the results' highlights count on Bing: an ad, an answer, a notice and the pager mark words
// too; a strong inside another counts once; the title, address and snippet are the item's.
TEST(FetchedPages, BingCountsItsResultsOnly) {
    FetchedPage page;
    page.status = 200;
    page.contentType = "text/html; charset=utf-8";
    page.finalUrl = "https://cn.bing.com/search?q=x";
    // Every list item holds a strong element, but only the b_algo item is a result. The script
    // naming b_results before the list must not be taken for it either.
    page.body = "<html><body><script>document.getElementById('b_results')</script><ol id=\"b_results\">"
                "<li class=\"b_ad\"><strong>广告词</strong></li>"
                "<li class=\"b_ans\"><strong>相关搜索</strong></li>"
                "<li class=\"b_algo\"><div class=\"b_tpcn\"><a href=\"https://e.example/1\"><cite>https://e.example"
                "</cite></a></div><h2><a href=\"https://e.example/1\"><strong>标题<strong>重点</strong></strong>"
                "</a></h2><div class=\"b_caption\"><p class=\"b_lineclamp2\">摘要文字</p></div></li>"
                "<li class=\"b_msg\"><strong>部分结果未予显示</strong></li>"
                "<li class=\"b_pag\"><a href=\"/search?q=x&first=11\"><strong>2</strong></a></li></ol></body></html>";
    const PageText read = readFetchedPage(profileOf(EngineId::Bing), page);
    ASSERT_EQ(read.failure, FetchFailure::None);
    // Exactly one result: the ad, answer, message and pager items give none.
    ASSERT_EQ(read.results.size(), 1u);
    // The nested strong's text joins the title, giving "标题重点".
    EXPECT_EQ(gbkToUtf8(read.results[0].title), "标题重点");
    EXPECT_EQ(gbkToUtf8(read.results[0].link), "https://e.example/1");
    // The cite text is the displayed address, kept apart from the link.
    EXPECT_EQ(gbkToUtf8(read.results[0].displayedAddress), "https://e.example");
    EXPECT_EQ(gbkToUtf8(read.results[0].snippet), "摘要文字");
    // One highlight: the outer strong's whole text. The inner strong is not counted again.
    ASSERT_EQ(read.highlights.size(), 1u);
    EXPECT_EQ(gbkToUtf8(read.highlights[0]), "标题重点");
}

// A fragment that spells the segment's bytes from the middle of a character is not found.
TEST(Hits, MatchOnlyWhereACharacterStarts) {
    // 中 D6 D0, 文 CE C4: the bytes D0 CE ... straddle two characters.
    const GbkText segment = gbk("中文中文中文中文中文");
    // Starting at byte 1 cuts into 中, so these twelve bytes are found in the segment only off a
    // character start and count nothing.
    const GbkText straddling = segment.substr(1, 12);
    EXPECT_EQ(countHits(segment, {straddling}), 0);
    // Starting at byte 2 begins at 文. These bytes occur at offsets 2 and 6, yet the count is 1, so
    // a fragment counts once however often the segment holds it.
    EXPECT_EQ(countHits(segment, {segment.substr(2, 12)}), 1);
}

// ---- Score, grade and segment length -----------------------------------------------------------

TEST(Score, CaptionRoundsToTwoDecimalsOfAPercent) {
    // Example: 2 of 3 gives 66.67%, and 1 of 32 is 3.125, captioned 3.13%. Trailing zeros go,
    // giving 12.5%, 95% and 100%. An original above the total is shown as 100%, and a zero total
    // gives an empty caption.
    struct Case {
        int original;
        int total;
        const char* caption;
    };
    const Case cases[] = {
        {2, 3, "66.67%"}, {1, 3, "33.33%"}, {1, 8, "12.5%"}, {1, 32, "3.13%"}, {19, 20, "95%"},
        {5, 5, "100%"},   {0, 5, "0%"},     {7, 5, "100%"},  {0, 0, ""},       {1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.original) + " of " + std::to_string(c.total));
        EXPECT_EQ(scoreCaption(c.original, c.total), c.caption);
    }
}

// scorePercent truncates: 2 of 3 gives 66, not 67. The table puts the grade bands at below 60, 60
// to 79, 80 to 89, 90 to 98 and 99 to 100. Grades are compared as GBK.
TEST(Score, GradeOfTheTruncatedPercentage) {
    struct Case {
        int original;
        int total;
        int percent;
        const char* grade;
    };
    const Case cases[] = {
        {0, 5, 0, "别灰心额，还需努力"},     {59, 100, 59, "别灰心额，还需努力"}, {3, 5, 60, "已经合格，有待提升"},
        {2, 3, 66, "已经合格，有待提升"},    {79, 100, 79, "已经合格，有待提升"}, {4, 5, 80, "百尺竿头，更进一步"},
        {89, 100, 89, "百尺竿头，更进一步"}, {9, 10, 90, "非常不错，挑战满分"},   {19, 20, 95, "非常不错，挑战满分"},
        {98, 100, 98, "非常不错，挑战满分"}, {99, 100, 99, "你乃神人，此文原创"}, {5, 5, 100, "你乃神人，此文原创"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.original) + " of " + std::to_string(c.total));
        EXPECT_EQ(scorePercent(c.original, c.total), c.percent);
        EXPECT_EQ(scoreGrade(scorePercent(c.original, c.total)), gbk(c.grade));
    }
}

TEST(SegmentLength, FallsBackToTheDefaultAndIsCappedAt38) {
    // A length of zero or below takes the default 38, and anything above 38 is cut to 38.
    const std::pair<int, int> cases[] = {{0, 38}, {-5, 38}, {1, 1}, {20, 20}, {38, 38}, {39, 38}, {50, 38}};
    for (const auto& [configured, used] : cases) {
        SCOPED_TRACE(configured);
        EXPECT_EQ(effectiveSegmentLength(configured), used);
    }
    // The counts below show that length 0 splits like 38, and that with length 20 a shorter last
    // piece still makes a fourth segment.
    const GbkText article = gbk(poolText(0, 76));
    EXPECT_EQ(articleSegments(article, 38).size(), 2u);
    EXPECT_EQ(articleSegments(article, 0).size(), 2u);
    EXPECT_EQ(articleSegments(article, 20).size(), 4u);
    // An empty article yields no segments, not one empty segment.
    EXPECT_TRUE(articleSegments({}, 38).empty());
}

} // namespace
