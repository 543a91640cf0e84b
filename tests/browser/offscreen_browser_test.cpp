// A program without a window: it stays without Qt while its routes never ask for the browser, and
// starts an offscreen browser on its main thread when one does. One process, the two cases in order.

#include "browser/offscreen_browser.h"
#include "web/http_transfer.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Kept at namespace scope so that argc and argv outlive any Qt application the browser builds from
// them, since Qt's application classes hold on to both for their whole life.
int argc = 1;
char name[] = "offscreen_browser_test";
char* argv[] = {name, nullptr};

// The callable runs without any application and its 7 comes straight back; no route was asked for,
// so started() stays false and no QCoreApplication instance exists afterwards.
TEST(OffscreenBrowser, WithoutAskingNoQt) {
    OffscreenBrowser browser({}, argc, argv);
    EXPECT_EQ(browser.run([] { return 7; }), 7);
    EXPECT_FALSE(browser.started());
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// The served page fills its div from a script 50 ms after loading, so "<em>built</em>" appears
// only in a page a browser has rendered, never in the raw HTML.
TEST(OffscreenBrowser, StartsWhenARouteAsks) {
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1);
    server.Get("/s", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<html><body><div id=w></div><script>setTimeout(function () {"
            " document.getElementById('w').innerHTML = '<div id=\"content_left\"><em>built</em></div>';"
            " }, 50);</script></body></html>",
            "text/html; charset=utf-8");
    });
    // Binds a free loopback port first, so the port is known before the listening thread starts;
    // the loop below waits until the server runs so the fetch cannot reach it too early.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Maps every host under example.test to loopback, so the profile's search host below reaches
    // this server; it is set before the browser is built.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP *.example.test 127.0.0.1\"");
    QTemporaryDir storage;
    BrowserSettings settings;
    settings.profileName = QStringLiteral("offscreen-test");
    settings.storagePath = storage.filePath(QStringLiteral("webengine"));
    std::string body;
    {
        // Scoped so the browser is destroyed before the body is checked and the server is stopped.
        OffscreenBrowser browser(settings, argc, argv);
        const int result = browser.run([&] {
            EngineProfile profile = engineProfiles()[0];
            // The first engine profile is copied and pointed at the local server over plain http.
            profile.searchHost = "www.offscreen.example.test:" + std::to_string(port);
            profile.scheme = "http";
            const auto route = browser.makeRoute();
            const FetchedPage page = route->fetch(profile, buildQueryAddress(profile, "q", 1), {});
            body = page.body;
            return page.rendered ? 0 : 1;
        });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(browser.started());
    }
    // The body holds what the script built and not the script itself, so it came from the rendered
    // page.
    EXPECT_NE(body.find("<em>built</em>"), std::string::npos) << body;
    EXPECT_EQ(body.find("setTimeout"), std::string::npos);
    // Stopping first is what lets listen_after_bind() return, so the join below can finish.
    server.stop();
    serving.join();
}

} // namespace
