// The simple page fetch and the transfer under it, against servers on 127.0.0.1.

#include "test_servers.h"
#include "web/http_transfer.h"
#include "web/page_fetch.h"
#include "web/web_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

using namespace webtest;

namespace {

TEST(FetchPage, SendsHttp10WithAcceptAndTheOldAgentOnly) {
    RawServer server([](const std::string&) {
        return RawResponse{rawResponse("HTTP/1.1 200 OK", "Content-Type: text/html; charset=GBK\r\n", "hello")};
    });
    const std::string url = server.origin() + "/s?wd=%D6%D0&rn=20";
    const FetchedPage page = fetchPage(url);
    EXPECT_EQ(page.body, "hello");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=GBK");
    EXPECT_EQ(page.finalUrl, url);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "GET /s?wd=%D6%D0&rn=20 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nUser-Agent: " + SimpleFetchAgent + "\r\nAccept: */*\r\n\r\n");
}

// The configured agent (浏览器标识) replaces each route's own, and a named host given a fixed
// address is reached without any lookup.
TEST(FetchPage, ConfiguredAgentAndFixedAddresses) {
    RawServer server([](const std::string&) { return RawResponse{rawResponse("HTTP/1.1 200 OK", "", "ok")}; });
    setResolveEntries({"www.engine.example.test:" + std::to_string(server.port()) + ":127.0.0.1"});
    const std::string url = "http://www.engine.example.test:" + std::to_string(server.port()) + "/s?wd=x";
    EXPECT_EQ(fetchPage(url, {}, "Mozilla/5.0 Configured").body, "ok");
    EXPECT_EQ(webRequestPage(url, {}, "Mozilla/5.0 Configured").body, "ok");
    setResolveEntries({});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        EXPECT_NE(request.find("\r\nHost: www.engine.example.test:"), std::string::npos);
        const auto agent = request.find("\r\nUser-Agent: Mozilla/5.0 Configured\r\n");
        EXPECT_NE(agent, std::string::npos);
        EXPECT_EQ(request.find("User-Agent:", agent + 3), std::string::npos); // sent once
        EXPECT_EQ(request.find("MSIE"), std::string::npos);
    }
}

// An agent with a control byte (a bare CR from a hand-edited settings file) would split its header
// line on the wire: each route sends its own agent instead, the simple fetch as the request routine.
TEST(FetchPage, AnAgentWithAControlByteIsNotSent) {
    RawServer server([](const std::string&) { return RawResponse{rawResponse("HTTP/1.1 200 OK", "", "ok")}; });
    const std::string url = server.origin() + "/s?wd=x";
    for (const char* agent : {"A\rB", "A\nB", "A\x01"}) {
        SCOPED_TRACE(agent);
        EXPECT_EQ(fetchPage(url, {}, agent).body, "ok");
        EXPECT_EQ(webRequestPage(url, {}, agent).body, "ok");
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i]);
        const std::string own = i % 2 == 0 ? SimpleFetchAgent : WebRequestDefaultAgent;
        EXPECT_NE(requests[i].find("\r\nUser-Agent: " + own + "\r\n"), std::string::npos);
        EXPECT_EQ(requests[i].find("A\r"), std::string::npos);
        EXPECT_EQ(requests[i].find("A\n"), std::string::npos);
        EXPECT_EQ(requests[i].find("A\x01"), std::string::npos);
    }
}

// The resolve list takes IP addresses only: for one entry that was not, libcurl refused the whole
// list at every transfer (every engine "no connection"), and replacing the list after such a
// transfer crashed the next one inside libcurl, which still read the freed list.
TEST(HttpTransfer, ResolveEntriesAreIpAddresses) {
    struct Case {
        const char* entry;
        bool valid;
    };
    const Case cases[] = {
        {"h.example.test:80:127.0.0.1", true},
        {"h.example.test:80:::1", true},
        {"h.example.test:80:[::1]", true},
        {"h.example.test:80:127.0.0.1,[::1],::ffff:10.0.0.1", true},
        {"h_1.Example-test:65535:10.0.0.1", true},
        {"h:80:127.0.0.1:8080", false},
        {"h:80:127.0.0.$1", false},
        {"h:80:[::1]hits", false},
        {"h:80:[::1", false},
        {"h:80:[]", false},
        {"h:80:", false},
        {"h:80:127.0.0.1,", false},
        {"h:80:,127.0.0.1", false},
        {"h:80:localhost", false},
        {"h:80:[127.0.0.1]", false},
        {"h:80:256.0.0.1", false},
        {"h:80: 127.0.0.1", false},
        {"h:80:fe80::1%eth0", false},
        {"h:0:127.0.0.1", false},
        {"h:65536:127.0.0.1", false},
        {"h:+80:127.0.0.1", false},
        {"h:-80:127.0.0.1", false},
        {"h::127.0.0.1", false},
        {":80:127.0.0.1", false},
        {"h h:80:127.0.0.1", false},
        {"h\r:80:127.0.0.1", false},
        {"+h:80:127.0.0.1", false},
        {"h:80", false},
        {"", false},
    };
    // Found by fuzzing: a zero byte ended the address where the check read it.
    EXPECT_FALSE(isResolveEntry(std::string("h:80:127.0.0.1\0:junk", 21)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(isResolveEntry(c.entry), c.valid);
    }

    RawServer server([](const std::string&) { return RawResponse{rawResponse("HTTP/1.1 200 OK", "", "ok")}; });
    const std::string port = std::to_string(server.port());
    ASSERT_TRUE(setResolveEntries({"www.one.example.test:" + port + ":127.0.0.1"}));
    EXPECT_EQ(fetchPage("http://www.one.example.test:" + port + "/").body, "ok");
    // A list with one wrong entry is refused whole; the list before stays in use.
    EXPECT_FALSE(setResolveEntries({"www.two.example.test:" + port + ":127.0.0.1", "h:80:127.0.0.1:8080"}));
    EXPECT_EQ(fetchPage("http://www.one.example.test:" + port + "/").body, "ok");
    // Replaced and emptied between transfers of the same handle (a sanitizer build sees any read of
    // a freed list).
    ASSERT_TRUE(setResolveEntries({"www.three.example.test:" + port + ":[::1],127.0.0.1"}));
    EXPECT_EQ(fetchPage("http://www.three.example.test:" + port + "/").body, "ok");
    ASSERT_TRUE(setResolveEntries({}));
    EXPECT_EQ(fetchPage(server.origin() + "/").body, "ok");
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST(FetchPage, FollowsRedirectsAndReportsTheFinalAddress) {
    HttpServer other;
    other.server().Get("/final", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("done", "text/plain; charset=utf-8");
    });
    ASSERT_TRUE(other.start());
    HttpServer server;
    server.server().Get("/r1", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/r2", 302); });
    server.server().Get("/r2", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(other.origin() + "/final", 301);
    });
    ASSERT_TRUE(server.start());

    const FetchedPage page = fetchPage(server.origin() + "/r1");
    EXPECT_EQ(page.body, "done");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(page.finalUrl, other.origin() + "/final");
    EXPECT_EQ(page.requests, 3); // each redirect was a request to pace
}

TEST(FetchPage, ReturnsTheBodyWhateverTheStatus) {
    HttpServer server;
    server.server().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        if (res.status != 500) {
            res.set_content("page " + std::string(req.matches[1]), "text/html");
        }
    });
    ASSERT_TRUE(server.start());
    struct Case {
        int status;
        Bytes body;
    };
    const Case cases[] = {{200, "page 200"}, {404, "page 404"}, {429, "page 429"}, {503, "page 503"}, {500, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const FetchedPage page = fetchPage(server.origin() + "/status/" + std::to_string(c.status));
        EXPECT_EQ(page.status, c.status);
        EXPECT_EQ(page.body, c.body);
    }
}

TEST(FetchPage, RefusedConnectionGivesNothing) {
    const FetchedPage page = fetchPage("http://127.0.0.1:" + std::to_string(refusedPort()) + "/s?wd=x");
    EXPECT_EQ(page.body, "");
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.contentType, "");
    EXPECT_EQ(page.finalUrl, "");
    EXPECT_EQ(page.failure, FetchFailure::ConnectFailed);
}

TEST(FetchPage, ReadsALargeBodyWhole) {
    std::string big(3u << 20, 'x');
    for (std::size_t i = 0; i < big.size(); i += 997) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    HttpServer server;
    server.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    ASSERT_TRUE(server.start());
    EXPECT_EQ(fetchPage(server.origin() + "/big").body, big);
}

TEST(FetchPage, SharesCookiesBetweenFetches) {
    HttpServer server;
    server.server().Get("/shared/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "s1=v1; Path=/shared");
        res.set_content("set", "text/plain");
    });
    server.server().Get("/shared/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    ASSERT_TRUE(server.start());
    EXPECT_EQ(fetchPage(server.origin() + "/shared/echo").body, "");
    ASSERT_EQ(fetchPage(server.origin() + "/shared/set").body, "set");
    EXPECT_EQ(fetchPage(server.origin() + "/shared/echo").body, "s1=v1");
    // The request routine without its own cookies reads the same store, from another thread too.
    FetchedPage fromThread;
    std::thread([&] { fromThread = webRequestPage(server.origin() + "/shared/echo"); }).join();
    EXPECT_EQ(fromThread.body, "s1=v1");
}

TEST(FetchPage, HonoursTheProxyEnvironment) {
    RawServer proxy([](const std::string&) { return RawResponse{rawResponse("HTTP/1.1 200 OK", "", "proxied")}; });
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
    FetchedPage page;
    {
        const ScopedEnv viaProxy("http_proxy", proxyUrl);
        page = fetchPage("http://example.invalid/web?query=x");
    }
    EXPECT_EQ(page.body, "proxied");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(requestLines(proxy.requests()[0])[0], "GET http://example.invalid/web?query=x HTTP/1.0");
}

TEST(FetchPage, ConcurrentFetchesFromFourThreads) {
    HttpServer server;
    server.server().Get(R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("page " + std::string(req.matches[1]), "text/plain");
    });
    server.server().Get(R"(/c/(\d+)/set)", [](const httplib::Request& req, httplib::Response& res) {
        const std::string t = req.matches[1];
        res.set_header("Set-Cookie", "t" + t + "=" + t + "; Path=/c/" + t);
    });
    server.server().Get(R"(/c/(\d+)/echo)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    ASSERT_TRUE(server.start());

    constexpr int Threads = 4;
    constexpr int Fetches = 30;
    std::vector<int> failures(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            const std::string base = server.origin();
            fetchPage(base + "/c/" + std::to_string(t) + "/set");
            for (int i = 0; i < Fetches; ++i) {
                const std::string n = std::to_string(t * 1000 + i);
                const Bytes body =
                    (i % 2 == 0) ? fetchPage(base + "/n/" + n).body : webRequestPage(base + "/n/" + n).body;
                failures[t] += body != "page " + n;
            }
            const std::string own = "t" + std::to_string(t) + "=" + std::to_string(t);
            failures[t] += fetchPage(base + "/c/" + std::to_string(t) + "/echo").body != own;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

// ---- The transfer's limits, with short timeouts ------------------------------------------------

HttpTransfer quickTransfer(const std::string& url) {
    HttpTransfer request;
    request.url = url;
    request.userAgent = "test";
    request.useSystemProxy = false;
    request.connectTimeoutSeconds = 2;
    request.stallTimeoutSeconds = 1;
    request.totalTimeoutSeconds = 60;
    return request;
}

TEST(HttpTransfer, AStalledServerEndsTheTransfer) {
    struct Case {
        const char* name;
        std::string sent; // what the server sends before it stops sending
    };
    const Case cases[] = {
        {"nothing at all", ""},
        {"headers only", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"},
        {"part of the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf a page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server([&](const std::string&) { return RawResponse{c.sent, true}; });
        const auto started = std::chrono::steady_clock::now();
        const HttpResult result = performTransfer(quickTransfer(server.origin() + "/"));
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.body, ""); // a partial page is not handed on as if it were whole
        EXPECT_EQ(result.status, 0);
        EXPECT_LT(seconds, 30) << "ended by the total limit, not by the stall limit";
        EXPECT_EQ(result.failure, FetchFailure::TimedOut);
    }
}

TEST(HttpTransfer, BodyCap) {
    const std::string body(2000, 'b');
    RawServer server([&](const std::string&) { return RawResponse{rawResponse("HTTP/1.1 200 OK", "", body)}; });
    HttpTransfer request = quickTransfer(server.origin() + "/");
    request.maxBodyBytes = 1999;
    HttpResult result = performTransfer(request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, FetchFailure::TooLarge);
    EXPECT_EQ(result.body, "");
    request.maxBodyBytes = 2000;
    result = performTransfer(request);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.body, body);
}

TEST(HttpTransfer, RawHeadersOfTheFinalResponseWithCrLf) {
    RawServer server([](const std::string& request) {
        if (request.find("GET /first ") == 0) {
            return RawResponse{rawResponse("HTTP/1.1 302 Found", "Location: /last\r\nSet-Cookie: r=1\r\n", "")};
        }
        // Bare LF line ends, as some servers send them.
        return RawResponse{"HTTP/1.1 200 OK\nX-Last: 1\nContent-Length: 2\nConnection: close\n\nhi"};
    });
    const HttpResult result = performTransfer(quickTransfer(server.origin() + "/first"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.body, "hi");
    EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nX-Last: 1\r\nContent-Length: 2\r\nConnection: close\r\n\r\n");
}

// Transfers with the cookie store reuse one handle per thread. Switching its cookie engine on for
// every transfer left 64 bytes behind per request with this libcurl (its cookie-file list survives
// curl_easy_reset): a long check grew the heap in a straight line. The store must still work on the
// reused handle after thousands of transfers, without the growth.
TEST(HttpTransfer, ReusedHandleKeepsTheCookieStoreWithoutGrowing) {
    HttpServer server;
    server.server().Get("/grow/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "g=1; Path=/grow");
        res.set_content("set", "text/plain");
    });
    server.server().Get("/grow/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server.server().set_tcp_nodelay(true);
    ASSERT_TRUE(server.start());
    HttpTransfer request = quickTransfer(server.origin() + "/grow/set");
    request.useCookieStore = true;
    std::thread([&] {
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(performTransfer(request).ok);
        }
        const std::size_t before = mallinfo2().uordblks;
        constexpr int Transfers = 3000;
        for (int i = 0; i < Transfers; ++i) {
            ASSERT_TRUE(performTransfer(request).ok);
        }
        const std::size_t after = mallinfo2().uordblks;
        // The leak was 64 bytes a transfer (192,000 here); allow for allocator noise.
        EXPECT_LT(after, before + 16 * 1024) << "before " << before << ", after " << after;
        // The store still works (other tests of this program may have left cookies there too).
        request.url = server.origin() + "/grow/echo";
        EXPECT_NE(performTransfer(request).body.find("g=1"), std::string::npos);
    }).join();
}

TEST(HttpTransfer, RedirectsCanBeSwitchedOff) {
    RawServer server([](const std::string&) {
        return RawResponse{rawResponse("HTTP/1.1 302 Found", "Location: /elsewhere\r\n", "moved")};
    });
    HttpTransfer request = quickTransfer(server.origin() + "/here");
    request.followRedirects = false;
    const HttpResult result = performTransfer(request);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.status, 302);
    EXPECT_EQ(result.body, "moved");
    EXPECT_EQ(server.requests().size(), 1u);
}

// ---- Failure kinds and the stop ------------------------------------------------------------------

// Every libcurl result the tool can meet maps to the kind the user is told of.
TEST(FailureKinds, FromCurlCodes) {
    struct Case {
        int code;
        FetchFailure failure;
        const char* key;
    };
    const Case cases[] = {
        {0, FetchFailure::None, ""},                    // CURLE_OK
        {6, FetchFailure::HostNotFound, "dns"},         // CURLE_COULDNT_RESOLVE_HOST
        {5, FetchFailure::HostNotFound, "dns"},         // CURLE_COULDNT_RESOLVE_PROXY
        {7, FetchFailure::ConnectFailed, "connect"},    // CURLE_COULDNT_CONNECT
        {52, FetchFailure::ConnectFailed, "connect"},   // CURLE_GOT_NOTHING
        {56, FetchFailure::ConnectFailed, "connect"},   // CURLE_RECV_ERROR
        {18, FetchFailure::ConnectFailed, "connect"},   // CURLE_PARTIAL_FILE
        {47, FetchFailure::ConnectFailed, "connect"},   // CURLE_TOO_MANY_REDIRECTS
        {28, FetchFailure::TimedOut, "timeout"},        // CURLE_OPERATION_TIMEDOUT
        {63, FetchFailure::TooLarge, "too-large"},      // CURLE_FILESIZE_EXCEEDED
        {42, FetchFailure::Stopped, "stopped"},         // CURLE_ABORTED_BY_CALLBACK
        {61, FetchFailure::Undecodable, "undecodable"}, // CURLE_BAD_CONTENT_ENCODING
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(failureOfCurlCode(c.code), c.failure);
        EXPECT_EQ(failureKey(c.failure), c.key);
    }
    EXPECT_EQ(failureKey(FetchFailure::Refused), "refused");
    EXPECT_EQ(failureKey(FetchFailure::EmptyPage), "empty");
    for (FetchFailure f : {FetchFailure::HostNotFound, FetchFailure::ConnectFailed, FetchFailure::TimedOut,
                           FetchFailure::TooLarge, FetchFailure::Undecodable}) {
        EXPECT_TRUE(isNetworkFailure(f)) << failureKey(f);
    }
    for (FetchFailure f : {FetchFailure::None, FetchFailure::Stopped, FetchFailure::Refused, FetchFailure::EmptyPage}) {
        EXPECT_FALSE(isNetworkFailure(f)) << failureKey(f);
    }
}

// A stop ends a transfer that waits on a silent server at once, and a stopped token sends nothing.
TEST(HttpTransfer, StopEndsTheTransferAtOnce) {
    RawServer stalled([](const std::string&) { return RawResponse{"", true}; });
    std::stop_source stop;
    HttpResult result;
    std::thread worker([&] {
        HttpTransfer request = quickTransfer(stalled.origin() + "/");
        request.stallTimeoutSeconds = 600;
        request.stop = stop.get_token();
        result = performTransfer(request);
    });
    while (stalled.requests().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto stoppedAt = std::chrono::steady_clock::now();
    stop.request_stop();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::milliseconds(500));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, FetchFailure::Stopped);

    RawServer live([](const std::string&) { return RawResponse{rawResponse("HTTP/1.1 200 OK", "", "x")}; });
    EXPECT_EQ(fetchPage(live.origin() + "/", stop.get_token()).failure, FetchFailure::Stopped);
    EXPECT_EQ(webRequestPage(live.origin() + "/", stop.get_token()).failure, FetchFailure::Stopped);
    EXPECT_TRUE(live.requests().empty());
    // Another check's token is untouched by this stop.
    EXPECT_EQ(fetchPage(live.origin() + "/").body, "x");
}

TEST(WebRequestPage, ReportsWhyNothingCameBack) {
    EXPECT_EQ(webRequestPage("http://127.0.0.1:" + std::to_string(refusedPort()) + "/search?q=x").failure,
              FetchFailure::ConnectFailed);
    RawServer loop([](const std::string&) {
        return RawResponse{rawResponse("HTTP/1.1 301 Moved Permanently", "Location: /again\r\n", "")};
    });
    const FetchedPage endless = webRequestPage(loop.origin() + "/search?q=x");
    EXPECT_EQ(endless.failure, FetchFailure::ConnectFailed);
    // A move without end still cost the engine its requests: the first and ten follow-ups.
    EXPECT_EQ(endless.requests, 11);
    const FetchedPage redirected = fetchPage(loop.origin() + "/search?q=x");
    EXPECT_EQ(redirected.failure, FetchFailure::ConnectFailed);
    EXPECT_EQ(redirected.requests, 11);
}

// A host that does not resolve. Only inside a network namespace of its own, with nothing but an
// unconfigured loopback, so that the lookup cannot leave the machine: the test runs itself again
// under `unshare -n`, and says it skipped where that is not available.
TEST(FetchPage, HostThatDoesNotResolve) {
    if (std::getenv("ORIGINALITY_IN_NETNS")) {
        EXPECT_EQ(fetchPage("http://no-such-host.invalid/s?wd=x").failure, FetchFailure::HostNotFound);
        EXPECT_EQ(webRequestPage("http://no-such-host.invalid/search?q=x").failure, FetchFailure::HostNotFound);
        return;
    }
    if (std::system("unshare -n true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no network namespace to be had (unshare -n needs root)";
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "ORIGINALITY_IN_NETNS=1 unshare -n '" + self +
                                "' --gtest_filter=FetchPage.HostThatDoesNotResolve >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the fetch in the namespace did not report dns";
}

} // namespace
