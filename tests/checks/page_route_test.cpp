// Route choice: which pages need script (and so the browser), the auto route's switch, and the agent
// each route sends.

#include "checks_test_support.h"

#include "engines/page_route.h"
#include "web/web_request.h"

#include <gtest/gtest.h>

namespace {

const EngineProfile& profileOf(EngineId id) {
    return engineProfiles()[static_cast<std::size_t>(id)];
}

FetchedPage page200(std::string body) {
    FetchedPage page;
    page.status = 200;
    page.contentType = "text/html; charset=utf-8";
    page.finalUrl = "http://engine.example.test/s?wd=x";
    page.body = std::move(body);
    return page;
}

TEST(NeedsScript, PagesAsTheEnginesSendThem) {
    struct Case {
        const char* name;
        EngineId engine;
        FetchedPage page;
        bool expected;
    };
    FetchedPage failed;
    failed.failure = FetchFailure::ConnectFailed;
    FetchedPage sorry = page200(fixturePage("google-sorry.html"));
    sorry.status = 429;
    FetchedPage rendered = page200("<html><script>x()</script></html>");
    rendered.rendered = true;
    const std::vector<Case> cases = {
        {"Google's shell for clients without script", EngineId::Google, page200(fixturePage("google-enablejs.html")),
         true},
        {"a page whose script builds the results", EngineId::Baidu,
         page200("<html><body><div id=wrap></div><script>build('<div id=\"content_left\">')</script></body></html>"),
         true},
        {"a script redirect without results", EngineId::So360,
         page200("<html><script>location.replace('/s?q=x&js=1')</script></html>"), true},
        {"Baidu's results", EngineId::Baidu, page200(fixturePage("baidu-results.html")), false},
        {"360's results", EngineId::So360, page200(fixturePage("360-results.html")), false},
        {"Sogou's results", EngineId::Sogou, page200(fixturePage("sogou-results.html")), false},
        {"Baidu's challenge is a refusal, not a page to render", EngineId::Baidu,
         page200(fixturePage("baidu-captcha.html")), false},
        {"Google's unusual-traffic page", EngineId::Google, sorry, false},
        {"a page without results and without script", EngineId::Baidu, page200("<html><body>none</body></html>"),
         false},
        {"an empty page", EngineId::Baidu, page200(""), false},
        {"no page at all", EngineId::Baidu, failed, false},
        {"a page the browser already rendered", EngineId::Baidu, rendered, false},
        // Google's plain pages hold their results in #ires and bold the words; a script beside them
        // changes nothing.
        {"Google's plain page with a script", EngineId::Google,
         page200("<html><body><script>f()</script><div id=\"ires\"><div class=\"g\"><h3><a href=\"/url?q=a\">"
                 "t</a></h3><span class=\"st\"><b>中文</b></span></div></div></body></html>"),
         false},
        {"Google's results below the notice for clients without script", EngineId::Google,
         page200("<html><body><noscript><a href=\"/httpservice/retry/enablejs?sei=a\">here</a></noscript>"
                 "<script>f()</script><div id=\"rso\"><div class=\"g\"><em>中文</em></div></div></body></html>"),
         false},
        {"Baidu's page for a query without results", EngineId::Baidu,
         page200("<html><body><script>f()</script><div class=\"nors\">抱歉没有找到与</div></body></html>"), false},
        // Toutiao serves its results whole; a shell without #results is filled by its scripts, and its
        // verification slider is a refusal.
        {"Toutiao's shell", EngineId::Toutiao,
         page200("<html><head><title>头条搜索</title></head><body><div id=\"root\"></div><script "
                 "src=\"/search/runtime.js\"></script></body></html>"),
         true},
        {"Toutiao's results", EngineId::Toutiao, page200(resultsPage(EngineId::Toutiao, {"春眠不觉晓处"})), false},
        {"Toutiao's slider", EngineId::Toutiao,
         page200("<html><body><div class=\"captcha_verify_container\">请完成下列验证后继续</div><script>v()</script>"
                 "</body></html>"),
         false},
        {"WeChat's results", EngineId::Weixin, page200(resultsPage(EngineId::Weixin, {"春眠不觉晓处"})), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(needsScript(profileOf(c.engine), c.page), c.expected);
    }
}

// A route that answers from a list and counts its calls.
class ListRoute : public PageRoute {
public:
    ListRoute(std::vector<FetchedPage> pages, int* calls) : pages_(std::move(pages)), calls_(calls) {}
    FetchedPage fetch(const EngineProfile&, const GbkText&, std::stop_token) override {
        const int n = (*calls_)++;
        return pages_[static_cast<std::size_t>(std::min<int>(n, static_cast<int>(pages_.size()) - 1))];
    }

private:
    std::vector<FetchedPage> pages_;
    int* calls_;
};

TEST(AutoRoute, SwitchesForGoodOnThePageThatNeedsScript) {
    const EngineProfile& google = profileOf(EngineId::Google);
    int directCalls = 0;
    int browserCalls = 0;
    int browsersMade = 0;
    FetchedPage renderedPage = page200("<div id=search><div id=rso><em>x</em></div></div>");
    renderedPage.rendered = true;
    AutoRoute route(std::make_unique<ListRoute>(
                        std::vector<FetchedPage>{page200("<html><b>plain</b><div id=search><div id=rso></div></div>"),
                                                 page200(fixturePage("google-enablejs.html"))},
                        &directCalls),
                    [&] {
                        ++browsersMade;
                        return std::make_unique<ListRoute>(std::vector<FetchedPage>{renderedPage}, &browserCalls);
                    });
    EXPECT_FALSE(route.fetch(google, "a", {}).rendered);
    EXPECT_FALSE(route.switched());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(route.fetch(google, "b", {}).rendered);
    EXPECT_TRUE(route.switched());
    EXPECT_EQ(directCalls, 2);
    EXPECT_EQ(browserCalls, 3);
    EXPECT_EQ(browsersMade, 1);
}

TEST(AutoRoute, WithoutABrowserThePageStandsAsFetched) {
    int calls = 0;
    auto direct =
        std::make_unique<ListRoute>(std::vector<FetchedPage>{page200(fixturePage("google-enablejs.html"))}, &calls);
    AutoRoute route(std::move(direct), [] { return std::unique_ptr<PageRoute>(); });
    const FetchedPage page = route.fetch(profileOf(EngineId::Google), "a", {});
    EXPECT_NE(page.body.find("enablejs"), std::string::npos);
    EXPECT_FALSE(route.switched());
}

// The auto route reads a direct page once, to choose; the run is given that reading, which belongs
// to that page alone.
TEST(AutoRoute, GivesTheRunTheReadingOfItsChoice) {
    const EngineProfile& baidu = profileOf(EngineId::Baidu);
    int calls = 0;
    AutoRoute route(std::make_unique<ListRoute>(std::vector<FetchedPage>{page200(fixturePage("baidu-results.html")),
                                                                         page200(fixturePage("baidu-captcha.html"))},
                                                &calls),
                    [] { return std::unique_ptr<PageRoute>(); });
    const FetchedPage results = route.fetch(baidu, "a", {});
    const PageText fresh = readFetchedPage(baidu, results);
    const PageText given = route.read(baidu, results);
    ASSERT_EQ(given.failure, FetchFailure::None);
    EXPECT_EQ(given.kind, fresh.kind);
    EXPECT_EQ(given.highlights, fresh.highlights);
    ASSERT_EQ(given.results.size(), fresh.results.size());
    for (std::size_t i = 0; i < given.results.size(); ++i) {
        EXPECT_EQ(given.results[i].title, fresh.results[i].title);
        EXPECT_EQ(given.results[i].link, fresh.results[i].link);
    }
    const FetchedPage challenge = route.fetch(baidu, "b", {});
    EXPECT_EQ(route.read(baidu, challenge).failure, FetchFailure::Refused);
    EXPECT_EQ(route.read(baidu, results).highlights, fresh.highlights) << "another page is read as it is";
}

TEST(EngineAgent, EachRouteItsOwnUnlessConfigured) {
    EXPECT_EQ(engineAgent(profileOf(EngineId::Baidu), ""), SimpleFetchAgent);
    EXPECT_EQ(engineAgent(profileOf(EngineId::Google), ""), WebRequestDefaultAgent);
    EXPECT_EQ(engineAgent(profileOf(EngineId::Sogou), "Mozilla/5.0 Test"), "Mozilla/5.0 Test");
    // An agent that would not go out as one header line: the route's own, as the routes send.
    EXPECT_EQ(engineAgent(profileOf(EngineId::Baidu), "A\rB"), SimpleFetchAgent);
    EXPECT_EQ(engineAgent(profileOf(EngineId::Google), "A\nB"), WebRequestDefaultAgent);
}

} // namespace
