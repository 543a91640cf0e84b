// The browser route: pages whose results a script builds are read after the script ran, through
// the auto route from the first segment on, and give the same values as the same results served
// as plain HTML; a stop ends a run that waits for the browser at once.

#include "browser_test_support.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// 100 distinct characters: three segments of 38, 38 and 24; only the first holds 阿.
const std::string ArticleUtf8 =
    "啊阿埃挨哎唉哀皑癌蔼矮艾碍爱隘鞍氨安俺按暗岸胺案肮昂盎凹敖熬翱袄傲奥懊澳芭捌扒叭吧笆八疤巴拔跋靶把耙坝"
    "霸罢爸白柏百摆佰败拜稗斑班搬扳般颁板版扮拌伴瓣半办绊邦帮梆榜膀绑棒磅蚌镑傍谤苞胞包褒剥薄雹保堡饱宝抱报";
const std::string Unrelated = "与本文毫无关系的另外一段文字";

std::string fixture(const char* name) {
    std::ifstream in(std::filesystem::path(PAGE_FIXTURE_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The highlight an engine gives a query: the query itself for the first segment, else a text found
// nowhere in the article.
std::string highlightFor(const std::string& queryGbk) {
    const std::string query = gbkToUtf8(queryGbk);
    return query.find("阿") != std::string::npos ? query : Unrelated;
}

// The results inside the engine's container, each highlight in <em>; the entries are results to
// Baidu (.result) and Google (.g) alike.
std::string resultsMarkup(EngineId engine, const std::string& highlight) {
    const std::string entries = "<div class=\"result c-container g\"><h3><a href=\"#\"><em>" + highlight +
                                "</em></a></h3></div><div class=\"result c-container g\"><em>" + Unrelated +
                                "</em> and more</div>";
    return engine == EngineId::Google ? "<div id=\"search\"><div id=\"rso\">" + entries + "</div></div>"
                                      : "<div id=\"content_left\">" + entries + "</div>";
}

// The same results built by a script 50 ms after the page loaded; the script's own literal holds
// the highlights too, as real engines' scripts do. Google's page carries its notice for clients
// without script above the results, as its real pages do: the rendered document still holds it.
std::string scriptBuiltPage(EngineId engine, const std::string& highlight) {
    std::string markup = resultsMarkup(engine, highlight);
    std::string literal;
    for (const char c : markup)
        literal += c == '\'' ? std::string("\\'") : std::string(1, c);
    const std::string notice =
        engine == EngineId::Google
            ? "<noscript><meta content=\"0;url=/httpservice/retry/enablejs?sei=a\" http-equiv=\"refresh\">"
              "<div>Please click <a href=\"/httpservice/retry/enablejs?sei=a\">here</a></div></noscript>"
            : "";
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>results</title></head><body>" + notice +
           "<div id=\"wrapper\"></div><script>setTimeout(function () {"
           " document.getElementById('wrapper').innerHTML = '" +
           literal + "'; }, 50);</script></body></html>";
}

std::string plainPage(EngineId engine, const std::string& highlight) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>results</title></head><body>"
           "<div id=\"wrapper\">" +
           resultsMarkup(engine, highlight) + "</div></body></html>";
}

// A browser asks for HTML by name; the transfers send "Accept: */*".
bool fromBrowser(const httplib::Request& request) {
    return request.get_header_value("Accept").find("text/html") != std::string::npos;
}

std::string queryOf(EngineId engine, const httplib::Request& request) {
    return request.get_param_value(engine == EngineId::Google ? "q" : "wd");
}

CheckRunInput articleInput() {
    CheckRunInput input;
    input.article = utf8ToGbk(ArticleUtf8);
    input.segmentLength = 38;
    input.retryPause = std::chrono::milliseconds(10);
    return input;
}

} // namespace

class BrowserRouteTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scriptBuiltThroughAuto_data();
    void scriptBuiltThroughAuto();
    void stopEndsTheWait();
    void eachPageItsOwnDocument();
    void pagesTheBrowserCannotRead_data();
    void pagesTheBrowserCannotRead();
    void pagesWithoutResultsAreUnrecognised_data();
    void pagesWithoutResultsAreUnrecognised();
    void selfReloadingPagesCostBoundedRequests_data();
    void selfReloadingPagesCostBoundedRequests();
    void containerFilledAfterLoad_data();
    void containerFilledAfterLoad();
    void routesAgreeOnMarkupNotShown();

private:
    std::unique_ptr<PageRoute> browserRoute() { return std::make_unique<BrowserRoute>(session_.get()); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<BrowserSession> session_;
};

void BrowserRouteTest::init() {
    clearCookieStore();
    dir_ = std::make_unique<QTemporaryDir>();
    BrowserSettings settings;
    settings.profileName = QStringLiteral("route-test");
    settings.storagePath = dir_->filePath(QStringLiteral("webengine"));
    settings.settleTime = std::chrono::milliseconds(500);
    session_ = std::make_unique<BrowserSession>(settings);
}

void BrowserRouteTest::cleanup() {
    session_.reset();
    dir_.reset();
}

void BrowserRouteTest::scriptBuiltThroughAuto_data() {
    QTest::addColumn<int>("engine");
    QTest::newRow("Baidu: results built by a timer") << int(EngineId::Baidu);
    QTest::newRow("Google: a shell for clients without script") << int(EngineId::Google);
}

// Through auto, the first segment's page shows it needs script; that segment and the rest go
// through the browser, and the values are those of the same results served as plain HTML.
void BrowserRouteTest::scriptBuiltThroughAuto() {
    QFETCH(int, engine);
    const auto id = static_cast<EngineId>(engine);
    std::atomic<int> direct{0};
    std::atomic<int> browser{0};
    std::mutex agentsMutex;
    std::set<std::string> browserAgents;
    EngineServer scripted([&](const httplib::Request& request, httplib::Response& response) {
        const std::string highlight = highlightFor(queryOf(id, request));
        if (!fromBrowser(request)) {
            ++direct;
            // Google's shell for clients without script; Baidu's page without its results.
            const std::string shell =
                id == EngineId::Google ? fixture("google-enablejs.html") : scriptBuiltPage(id, highlight);
            return response.set_content(shell, "text/html; charset=utf-8");
        }
        ++browser;
        {
            std::lock_guard lock(agentsMutex);
            browserAgents.insert(request.get_header_value("User-Agent"));
        }
        response.set_content(scriptBuiltPage(id, highlight), "text/html; charset=utf-8");
    });
    EngineServer plain([&](const httplib::Request& request, httplib::Response& response) {
        response.set_content(plainPage(id, highlightFor(queryOf(id, request))), "text/html; charset=utf-8");
    });

    EngineProfile profile = engineProfiles()[static_cast<std::size_t>(id)];
    profile.searchHost = scripted.host(id == EngineId::Google ? "www.google.example.test" : "www.baidu.example.test");
    profile.scheme = "http";
    RecordedRun run(profile, articleInput(),
                    chosenRoute(profile, RouteChoice::Auto, {}, [this] { return browserRoute(); }));
    QTRY_VERIFY_WITH_TIMEOUT(run.done(), 60000);
    QCOMPARE(direct.load(), 1);
    QCOMPARE(browser.load(), 3);
    QCOMPARE(run.questions(), 0);
    QCOMPARE(run.summary().outcome, RunOutcome::Scored);
    QCOMPARE(run.summary().caption, GbkText("66.67%"));
    // The browser sends the engine the same agent as the engine's transfers.
    QCOMPARE(browserAgents, std::set<std::string>{engineAgent(profile, {})});

    // The reference: the same results as plain HTML, read directly.
    EngineProfile plainProfile = profile;
    plainProfile.searchHost = plain.host("plain.example.test");
    plainProfile.scheme = "http";
    RecordedRun reference(plainProfile, articleInput(), standardRoute(plainProfile));
    QTRY_VERIFY_WITH_TIMEOUT(reference.done(), 30000);
    const auto results = run.results();
    const auto expected = reference.results();
    QCOMPARE(results.size(), std::size_t(3));
    QCOMPARE(results.size(), expected.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        QCOMPARE(results[i].state, expected[i].state);
        QCOMPARE(results[i].hits, expected[i].hits); // the script's literals are not counted
    }
    QCOMPARE(results[0].hits, 1);
    QCOMPARE(run.summary().caption, reference.summary().caption);
    QCOMPARE(session_->pageCount(), 1);

    // The command-line checker takes the same route on its own, starting its offscreen browser.
    const int directBefore = direct;
    int status = 0;
    const QByteArray json =
        runChecker({QStringLiteral("--engines"), QString::fromStdString(profile.key), QStringLiteral("--format"),
                    QStringLiteral("json"), QStringLiteral("--engine-host"),
                    QString::fromStdString(profile.key + "=" + profile.searchHost), QStringLiteral("--resolve"),
                    QString::fromStdString(profile.searchHost + ":127.0.0.1"), QStringLiteral("--cookies"),
                    dir_->filePath(QStringLiteral("cli-cookies.txt"))},
                   QString::fromStdString(ArticleUtf8), dir_->filePath(QStringLiteral("data")), status);
    QCOMPARE(status, 0);
    QVERIFY2(json.contains("66.67%"), json.constData());
    QCOMPARE(direct.load(), directBefore + 1);
}

// A run that waits for the browser's page ends at once on a stop.
void BrowserRouteTest::stopEndsTheWait() {
    std::atomic<int> requests{0};
    std::atomic<bool> released{false};
    EngineServer slow([&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        for (int i = 0; i < 500 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content("<html><body></body></html>", "text/html");
    });
    EngineProfile profile = engineProfiles()[0];
    profile.searchHost = slow.host("www.slow.example.test");
    profile.scheme = "http";
    RecordedRun run(profile, articleInput(), browserRoute());
    QTRY_VERIFY_WITH_TIMEOUT(requests.load() >= 1, 20000);
    QElapsedTimer stopping;
    stopping.start();
    run.stop();
    QTRY_VERIFY_WITH_TIMEOUT(run.done(), 1000);
    QVERIFY(stopping.elapsed() < 1000);
    QCOMPARE(run.summary().stopReason, StopReason::User);
    released = true;
}

// Page after page on the same engine's page: each fetch hands back its own document, never the one
// before, whose results container is already there while the next load starts.
void BrowserRouteTest::eachPageItsOwnDocument() {
    EngineServer plain([](const httplib::Request& request, httplib::Response& response) {
        response.set_content(plainPage(EngineId::Baidu, "query " + request.get_param_value("wd")),
                             "text/html; charset=utf-8");
    });
    EngineProfile profile = engineProfiles()[0];
    profile.searchHost = plain.host("www.plain.example.test");
    profile.scheme = "http";
    BrowserRoute route(session_.get());
    std::vector<FetchedPage> pages;
    std::atomic<bool> done{false};
    std::thread asking([&] {
        for (int i = 0; i < 30; ++i)
            pages.push_back(route.fetch(profile, buildQueryAddress(profile, "q" + std::to_string(i), 1), {}));
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    asking.join();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        QVERIFY(pages[i].rendered);
        QVERIFY2(pages[i].body.find("<em>query q" + std::to_string(i) + "</em>") != std::string::npos,
                 pages[i].body.substr(0, 300).c_str());
    }
}

void BrowserRouteTest::pagesTheBrowserCannotRead_data() {
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("status"); // what the server answers, with a body
    QTest::addColumn<bool>("noServer");
    QTest::addColumn<int>("failure"); // FetchFailure after readFetchedPage
    QTest::newRow("360 Search refuses with 403") << int(EngineId::So360) << 403 << false << int(FetchFailure::Refused);
    QTest::newRow("Baidu throttles with 429") << int(EngineId::Baidu) << 429 << false << int(FetchFailure::Refused);
    QTest::newRow("an empty answer") << int(EngineId::So360) << 200 << false << int(FetchFailure::EmptyPage);
    QTest::newRow("nothing listens") << int(EngineId::Baidu) << 0 << true << int(FetchFailure::ConnectFailed);
}

// A refusal by status, an empty page and a failed connection keep their meaning on the browser
// route: a refused 360 page must not count as a page without highlights (an original segment).
void BrowserRouteTest::pagesTheBrowserCannotRead() {
    QFETCH(int, engine);
    QFETCH(int, status);
    QFETCH(bool, noServer);
    QFETCH(int, failure);
    auto server = std::make_unique<EngineServer>([&](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(status == 200 ? "" : "<html><body>Forbidden</body></html>", "text/html");
    });
    EngineProfile profile = engineProfiles()[static_cast<std::size_t>(engine)];
    profile.searchHost = server->host("www.refusing.example.test");
    profile.scheme = "http";
    if (noServer)
        server.reset();
    BrowserRoute route(session_.get());
    std::optional<FetchedPage> page;
    std::thread asking([&] { page = route.fetch(profile, buildQueryAddress(profile, "abc", 1), {}); });
    QTRY_VERIFY_WITH_TIMEOUT(page.has_value(), 30000);
    asking.join();
    QCOMPARE(int(readFetchedPage(profile, *page).failure), failure);
}

void BrowserRouteTest::pagesWithoutResultsAreUnrecognised_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("maximumLoads");
    QTest::newRow("a page that shows nothing the engine would")
        << QByteArray("<html><body><p>请稍候</p></body></html>") << 1;
    // A shell that reloads itself for ever: the fetch ends after a few loads, not at the time-out.
    QTest::newRow("a page that reloads itself")
        << QByteArray("<html><body><script>setTimeout(function () { location.reload(); }, 10);</script></body></html>")
        << 6;
}

// In the browser, a page that shows neither results nor the engine's "no results" sign within the
// wait is read as it stands and found unrecognised: it is never counted as a page without highlights.
void BrowserRouteTest::pagesWithoutResultsAreUnrecognised() {
    QFETCH(QByteArray, body);
    QFETCH(int, maximumLoads);
    std::atomic<int> loads{0};
    EngineServer server([&](const httplib::Request&, httplib::Response& response) {
        ++loads;
        response.set_content(body.toStdString(), "text/html; charset=utf-8");
    });
    EngineProfile profile = engineProfiles()[static_cast<std::size_t>(EngineId::Baidu)];
    profile.searchHost = server.host("www.shell.example.test");
    profile.scheme = "http";
    BrowserRoute route(session_.get());
    std::optional<FetchedPage> page;
    std::thread asking([&] { page = route.fetch(profile, buildQueryAddress(profile, "abc", 1), {}); });
    QTRY_VERIFY_WITH_TIMEOUT(page.has_value(), 30000);
    asking.join();
    QVERIFY2(loads.load() <= maximumLoads, qPrintable(QString::number(loads.load())));
    QCOMPARE(int(readFetchedPage(profile, *page).failure), int(FetchFailure::Unrecognised));
}

void BrowserRouteTest::selfReloadingPagesCostBoundedRequests_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("browserOnly"); // else the auto route: a direct fetch first
    const std::filesystem::path realShell =
        std::filesystem::path(REAL_PAGES_DIR) / "baidu" / "aql-https-redirect-shell-2018-03-27.html";
    if (std::filesystem::exists(realShell)) {
        std::ifstream in(realShell, std::ios::binary);
        const std::string shell{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        QTest::newRow("Baidu's shell that replaces itself") << QByteArray::fromStdString(shell) << false;
    } else {
        qInfo("no real pages at %s: Baidu's own shell is not tried (the pages are not part of the project)",
              REAL_PAGES_DIR);
    }
    QTest::newRow("a page that replaces itself")
        << QByteArray::fromStdString(fixture("structure-self-reloading-shell.html")) << false;
    QTest::newRow("a page that reloads with a new query string each time")
        << QByteArray::fromStdString(fixture("structure-reloading-with-new-query.html")) << false;
    QTest::newRow("a refresh to itself")
        << QByteArray("<html><head><meta http-equiv=\"refresh\" content=\"0\"></head><body></body></html>") << true;
    // Answered with 302 to the same address. These two in the browser alone: a page without script
    // is read directly (and the transfers follow ten redirects).
    QTest::newRow("a redirect to itself") << QByteArray() << true;
}

// A page that navigates for ever costs the engine a bounded number of requests: one direct fetch,
// then at most five navigations per fetch in the browser and one retry, and none once the segment is
// done (the page stays as it stands). Each of those requests counts against the engine's pace.
void BrowserRouteTest::selfReloadingPagesCostBoundedRequests() {
    QFETCH(QByteArray, body);
    QFETCH(bool, browserOnly);
    std::atomic<int> requests{0};
    EngineServer server([&](const httplib::Request& request, httplib::Response& response) {
        ++requests;
        if (body.isEmpty()) {
            response.set_redirect(request.target, 302);
            return;
        }
        response.set_content(body.toStdString(), "text/html");
    });
    EngineProfile profile = engineProfiles()[static_cast<std::size_t>(EngineId::Baidu)];
    profile.searchHost = server.host("www.baidu.example.test");
    CheckRunInput input = articleInput();
    input.article = utf8ToGbk(ArticleUtf8.substr(0, 30 * 3)); // one segment
    RecordedRun run(profile, input,
                    chosenRoute(profile, browserOnly ? RouteChoice::Browser : RouteChoice::Auto, {},
                                [this] { return browserRoute(); }));
    QTRY_VERIFY_WITH_TIMEOUT(run.done(), 90000);
    QTest::qWait(1000); // a page left navigating would go on asking the server meanwhile
    qInfo("%d requests for the segment", requests.load());
    QVERIFY2(requests.load() <= 12, qPrintable(QString::number(requests.load())));
    const auto results = run.results();
    QCOMPARE(results.size(), std::size_t(1));
    QCOMPARE(results[0].state, SegmentState::Unchecked);
    QCOMPARE(run.summary().outcome, RunOutcome::Unchecked);
}

void BrowserRouteTest::containerFilledAfterLoad_data() {
    QTest::addColumn<int>("fillAfter"); // milliseconds after load; -1: never
    QTest::newRow("filled 50 ms after load") << 50;
    QTest::newRow("filled 1.5 s after load") << 1500;
    QTest::newRow("never filled") << -1;
}

// A page is read when it is whole: a results container that its script fills after load is waited
// for (past the settle time, up to the page time-out), and scores as its results say; a container
// still empty at the end is unrecognised, never a results page without highlights.
void BrowserRouteTest::containerFilledAfterLoad() {
    QFETCH(int, fillAfter);
    EngineServer server([&](const httplib::Request& request, httplib::Response& response) {
        std::string literal;
        for (const char c : resultsMarkup(EngineId::Google, highlightFor(queryOf(EngineId::Google, request))))
            literal += c == '\'' ? std::string("\\'") : std::string(1, c);
        const std::string fill = fillAfter < 0 ? std::string()
                                               : "<script>setTimeout(function () {"
                                                 " document.getElementById('rso').outerHTML = '" +
                                                     literal + "'; }, " + std::to_string(fillAfter) + ");</script>";
        response.set_content("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
                             "<div id=\"search\"><div id=\"rso\"></div></div>" +
                                 fill + "</body></html>",
                             "text/html; charset=utf-8");
    });
    BrowserSettings settings = session_->settings();
    settings.pageTimeout = std::chrono::milliseconds(5000);
    session_.reset();
    session_ = std::make_unique<BrowserSession>(settings);
    EngineProfile profile = engineProfiles()[static_cast<std::size_t>(EngineId::Google)];
    profile.searchHost = server.host("www.google.example.test");
    RecordedRun run(profile, articleInput(), browserRoute());
    QTRY_VERIFY_WITH_TIMEOUT(run.done(), 90000);
    const auto results = run.results();
    QCOMPARE(results.size(), std::size_t(3));
    if (fillAfter < 0) {
        QCOMPARE(run.summary().outcome, RunOutcome::Unchecked);
        for (const SegmentResult& result : results) {
            QCOMPARE(result.state, SegmentState::Unchecked);
            QCOMPARE(result.failure, FetchFailure::Unrecognised);
        }
        return;
    }
    QCOMPARE(run.summary().outcome, RunOutcome::Scored);
    QCOMPARE(run.summary().caption, GbkText("66.67%"));
    QCOMPARE(results[0].hits, 1);
}

// Markup that a browser shows as text or never shows holds no highlight on either route: the
// browser's document (with template content, noscript and xmp text in it) reads as the page sent.
void BrowserRouteTest::routesAgreeOnMarkupNotShown() {
    const std::vector<std::string> hidden = {
        "<template><em>模板里的高亮</em></template>",
        "<textarea><em>文本框里的高亮</em></textarea>",
        "<xmp><em>xmp里的高亮</em></xmp>",
        "<iframe><em>iframe里的高亮</em></iframe>",
        "<noembed><em>noembed里的高亮</em></noembed>",
        "<noframes><em>noframes里的高亮</em></noframes>",
        "<noscript><em>noscript里的高亮</em></noscript>",
        "<title><em>标题里的高亮</em></title>",
        "<![CDATA[<em>CDATA里的高亮]]>",
        "<script><!--<script></script><em>脚本里的高亮</em></script>",
        "<plaintext><em>纯文本里的高亮</em>",
    };
    std::string body = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><ul class=\"result\">";
    for (std::size_t i = 0; i < hidden.size(); ++i) {
        body += "<li class=\"res-list\"><h3><a href=\"/l" + std::to_string(i) + "\"><em>真的高亮" + std::to_string(i) +
                "</em></a></h3>" + (i + 1 < hidden.size() ? hidden[i] + "</li>" : hidden[i]);
    }
    EngineServer server([&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "text/html; charset=utf-8");
    });
    EngineProfile profile = engineProfiles()[static_cast<std::size_t>(EngineId::So360)];
    profile.searchHost = server.host("www.so.example.test");
    BrowserRoute route(session_.get());
    std::optional<FetchedPage> page;
    std::thread asking([&] { page = route.fetch(profile, buildQueryAddress(profile, "abc", 1), {}); });
    QTRY_VERIFY_WITH_TIMEOUT(page.has_value(), 30000);
    asking.join();
    QVERIFY(page->rendered);
    FetchedPage direct;
    direct.status = 200;
    direct.body = body;
    direct.contentType = "text/html; charset=utf-8";
    const PageText fromBrowser = readFetchedPage(profile, *page);
    const PageText fromDirect = readFetchedPage(profile, direct);
    QCOMPARE(int(fromBrowser.failure), int(FetchFailure::None));
    QCOMPARE(int(fromDirect.failure), int(FetchFailure::None));
    QCOMPARE(fromDirect.highlights.size(), hidden.size());
    QCOMPARE(fromBrowser.highlights, fromDirect.highlights);
    QCOMPARE(fromBrowser.results.size(), fromDirect.results.size());
    for (std::size_t i = 0; i < fromDirect.results.size(); ++i) {
        QCOMPARE(fromBrowser.results[i].highlights, fromDirect.results[i].highlights);
        QCOMPARE(fromBrowser.results[i].title, fromDirect.results[i].title);
    }
}

BROWSER_TEST_MAIN(BrowserRouteTest)
#include "browser_route_test.moc"
