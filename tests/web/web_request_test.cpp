// The request routine against real servers on 127.0.0.1 that record what they receive.

#include "test_servers.h"
#include "web/page_fetch.h"
#include "web/web_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace webtest;

namespace {

using Lines = std::vector<std::string>;

// Tests webRequest and webRequestPage against RawServer instances on the loopback address. Each
// server answers from a lambda with a prebuilt raw response and keeps the text of every request it
// received, so a test can compare request lines, bodies and request counts after the call. Most
// tests are tables run in a loop under SCOPED_TRACE, with a fresh server per case wherever a test
// reads requests()[0] or counts requests. The cookie tests share the system store with fetchPage,
// so the order of calls inside them matters. StandardLines holds, in sending order, the three
// lines the routine adds when the caller supplies none of them.
const std::string StandardLines[] = {"Accept: */*", "Accept-Language: zh-cn",
                                     "Content-Type: application/x-www-form-urlencoded"};

// Tests compare whole lines, so this must match the agent line the routine composes byte for byte.
std::string defaultAgentLine() {
    return std::string("User-Agent: ") + WebRequestDefaultAgent;
}

// Each header line passed in must end in CRLF, as in "X-Test: 1\r\n". The first test's raw header
// text shows the answer also carrying Content-Length and Connection: close after these lines.
RawResponse ok(const std::string& body, const std::string& headers = {}) {
    return {rawResponse("HTTP/1.1 200 OK", headers, body)};
}

// Takes the text between the first and second space of the request line, e.g. "GET /a/B?c=1
// HTTP/1.1" gives "/a/B?c=1". If there is no space, find returns npos, and npos + 1 wraps to 0.
std::string pathOf(const std::string& request) {
    const auto from = request.find(' ') + 1;
    return request.substr(from, request.find(' ', from) - from);
}

bool hasLineStarting(const Lines& lines, const std::string& prefix) {
    for (const std::string& line : lines) {
        // rfind with start position 0 can only match at 0, so this is a starts-with test.
        if (line.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// With only an address, the order is: request line, Host, default agent, Referer set to the full
// address, then the three standard lines.
TEST(WebRequest, AddressAloneSendsTheFourComposedLinesInOrder) {
    RawServer server([](const std::string&) { return ok("body", "X-Test: 1\r\n"); });
    const std::string url = server.origin() + "/a/B?c=1";
    GbkText headers, rawHeaders;
    const Bytes body =
        webRequest(url, 0, {}, nullptr, nullptr, &headers, nullptr, false, nullptr, nullptr, &rawHeaders);

    EXPECT_EQ(body, "body");
    ASSERT_EQ(server.requests().size(), 1u);
    const Lines expected = {"GET /a/B?c=1 HTTP/1.1", "Host: 127.0.0.1:" + std::to_string(server.port()),
                            defaultAgentLine(),      "Referer: " + url,
                            StandardLines[0],        StandardLines[1],
                            StandardLines[2]};
    EXPECT_EQ(requestLines(server.requests()[0]), expected);
    // The header text handed back holds the composed lines after the agent line, joined by CRLF
    // with no trailing CRLF. Host and agent are not part of it.
    EXPECT_EQ(headers, "Referer: " + url +
                           "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                           "Content-Type: application/x-www-form-urlencoded");
    // The raw header text keeps the status line and the blank line that ends the header.
    // Content-Length 4 is the length of "body".
    EXPECT_EQ(rawHeaders, "HTTP/1.1 200 OK\r\nX-Test: 1\r\nContent-Length: 4\r\nConnection: close\r\n\r\n");
}

// The path goes out unnormalised and in its original case. Bytes that cannot be sent as they are
// become uppercase %XX escapes, and a space becomes %20.
TEST(WebRequest, AddressGoesOutAsWrittenWithUnsendableBytesEscaped) {
    RawServer server([](const std::string&) { return ok("x"); });
    struct Case {
        std::string path;
        std::string requestLine;
    };
    const Case cases[] = {
        {"/A/../b/./C?Q=1", "GET /A/../b/./C?Q=1 HTTP/1.1"},             // no normalising, letter case kept
        {"/\xD6\xD0 x?w=\xD6\xD0", "GET /%D6%D0%20x?w=%D6%D0 HTTP/1.1"}, // GBK bytes and a space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestLine);
        // Both cases use one server, so back() is the request this case just made.
        EXPECT_EQ(webRequest(server.origin() + c.path), "x");
        EXPECT_EQ(requestLines(server.requests().back())[0], c.requestLine);
    }
}

// Lines go out in this order: the default agent if the caller gave none, then the caller's lines
// as written, then Referer and any standard lines the caller did not supply.
TEST(WebRequest, CallerHeaderLines) {
    struct Case {
        const char* name;
        GbkText headers;
        Lines sent; // after the request line and Host; "{url}" stands for the address
    };
    const Case cases[] = {
        // "Referer:" is looked for case-sensitively, so a lower-case line gets a second one.
        {"lower-case referer",
         "referer: x",
         {defaultAgentLine(), "referer: x", "Referer: {url}", StandardLines[0], StandardLines[1], StandardLines[2]}},
        // The agent line is looked for without regard to case, and goes out as the caller wrote it.
        {"lower-case user-agent",
         "user-agent: Foo",
         {"user-agent: Foo", "Referer: {url}", StandardLines[0], StandardLines[1], StandardLines[2]}},
        {"accept and agent given",
         "Accept: a\r\nUser-Agent: Foo",
         {"Accept: a", "User-Agent: Foo", "Referer: {url}", StandardLines[1], StandardLines[2]}},
        {"everything given",
         "Referer: r\r\nAccept: a\r\nAccept-Language: en\r\nContent-Type: t",
         {defaultAgentLine(), "Referer: r", "Accept: a", "Accept-Language: en", "Content-Type: t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case keeps requests()[0] this case's request.
        RawServer server([](const std::string&) { return ok("x"); });
        const std::string url = server.origin() + "/h";
        // A copy is needed because the routine takes a pointer to the header text and may write to
        // it.
        GbkText headers = c.headers;
        EXPECT_EQ(webRequest(url, 0, {}, nullptr, nullptr, &headers), "x");
        ASSERT_EQ(server.requests().size(), 1u);
        Lines expected = {"GET /h HTTP/1.1", "Host: 127.0.0.1:" + std::to_string(server.port())};
        for (std::string line : c.sent) {
            // "{url}" is five characters long. It is replaced by the address, which is known only
            // once the server has its port.
            if (const auto at = line.find("{url}"); at != std::string::npos) {
                line.replace(at, 5, url);
            }
            expected.push_back(line);
        }
        EXPECT_EQ(requestLines(server.requests()[0]), expected);
    }
}

// Method 1 sends POST, and Content-Length goes out after the standard lines.
TEST(WebRequest, PostBodies) {
    struct Case {
        const char* name;
        GbkText postText;
        Bytes postBytes;
        Bytes sentBody;
    };
    const Case cases[] = {
        {"text when the bytes are empty", "q=1&w=%D6%D0", "", "q=1&w=%D6%D0"},
        {"bytes take precedence, zero bytes included", "ignored", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"nothing to send", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server([](const std::string&) { return ok("posted"); });
        const std::string url = server.origin() + "/form";
        // A copy is needed because the routine writes the text it sent back into an empty byte
        // buffer.
        Bytes postBytes = c.postBytes;
        EXPECT_EQ(webRequest(url, 1, c.postText, nullptr, nullptr, nullptr, nullptr, false, &postBytes), "posted");
        ASSERT_EQ(server.requests().size(), 1u);
        const std::string request = server.requests()[0];
        const Lines expected = {"POST /form HTTP/1.1", "Host: 127.0.0.1:" + std::to_string(server.port()),
                                defaultAgentLine(),    "Referer: " + url,
                                StandardLines[0],      StandardLines[1],
                                StandardLines[2],      "Content-Length: " + std::to_string(c.sentBody.size())};
        EXPECT_EQ(requestLines(request), expected);
        EXPECT_EQ(requestBody(request), c.sentBody);
        EXPECT_EQ(postBytes, c.sentBody); // the caller's empty buffer takes the text that was sent
    }
}

// The order matters. fetchPage first puts stored=1 into the store, the supplied-cookie call must
// leave the store untouched, a second fetchPage proves that, and a plain webRequest then shows the
// store is used again.
TEST(WebRequest, SuppliedCookiesReplaceTheSystemStore) {
    RawServer server([](const std::string& request) {
        const std::string path = pathOf(request);
        if (path == "/store/set") {
            // Path=/store limits the stored cookie to /store paths, which every later request
            // uses.
            return ok("set", "Set-Cookie: stored=1; Path=/store\r\n");
        }
        return ok("echo", "Set-Cookie: fresh=2; Path=/store\r\nSet-Cookie: other=3; Path=/store\r\n");
    });
    const std::string origin = server.origin();
    ASSERT_EQ(fetchPage(origin + "/store/set").body, "set"); // puts stored=1 into the system store

    // Supplied but empty: no Cookie line at all, and the response's cookies come back merged.
    GbkText cookies, newCookies;
    EXPECT_EQ(webRequest(origin + "/store/echo", 0, {}, &cookies, &newCookies), "echo");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(hasLineStarting(requestLines(server.requests()[1]), "Cookie:"));
    // The response's pairs replace the supplied empty text, joined by "; ".
    EXPECT_EQ(cookies, "fresh=2; other=3");
    EXPECT_EQ(newCookies, "fresh=2;other=3"); // mergeCookies removed the spaces

    // The store neither lent its cookie nor took the response's.
    fetchPage(origin + "/store/echo");
    ASSERT_EQ(server.requests().size(), 3u);
    const Lines storeRequest = requestLines(server.requests()[2]);
    EXPECT_TRUE(hasLineStarting(storeRequest, "Cookie: stored=1"));
    // The line is exactly the stored pair, so neither fresh nor other from the earlier response
    // reached the store.
    EXPECT_FALSE(hasLineStarting(storeRequest, "Cookie: stored=1;"));

    // Without supplied cookies the routine uses the same store as the page fetch.
    webRequest(origin + "/store/echo");
    ASSERT_EQ(server.requests().size(), 4u);
    // This only checks that some Cookie line came from the store.
    EXPECT_TRUE(hasLineStarting(requestLines(server.requests()[3]), "Cookie: "));
}

TEST(WebRequest, SuppliedCookiesAreSentAndMerged) {
    RawServer server([](const std::string&) { return ok("m", "Set-Cookie: b=3; path=/\r\n"); });
    GbkText cookies = "a=1; b=2";
    GbkText newCookies;
    EXPECT_EQ(webRequest(server.origin() + "/merge", 0, {}, &cookies, &newCookies), "m");
    ASSERT_EQ(server.requests().size(), 1u);
    const Lines lines = requestLines(server.requests()[0]);
    // Supplied cookie text goes out unchanged as the last header line.
    EXPECT_EQ(lines.back(), "Cookie: a=1; b=2");
    // The response's b=3 replaces the supplied b=2 and comes first; newCookies gets only the
    // response's pairs.
    EXPECT_EQ(cookies, "b=3; a=1");
    EXPECT_EQ(newCookies, "b=3");
}

// Each Set-Cookie line gives its text up to the first ";", and the entries are joined by "; ". A
// line without ";" gives an empty entry, which is why "a=1; " ends in a separator.
TEST(WebRequest, SetCookieLinesGiveNewCookies) {
    struct Case {
        const char* name;
        std::string headerLines;
        GbkText newCookies;
    };
    const Case cases[] = {
        {"two cookies with attributes", "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n", "a=1; b=2"},
        {"no semicolon after the pair", "Set-Cookie: a=1\r\n", ""},
        {"second without semicolon", "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n", "a=1; "},
        {"the line test is case-sensitive", "set-cookie: c=3; path=/\r\n", ""},
        {"no cookie", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server([&](const std::string&) { return ok("c", c.headerLines); });
        // "localhost" keeps these cookies out of the store's 127.0.0.1 entries used elsewhere.
        const std::string url = "http://localhost:" + std::to_string(server.port()) + "/cookies";
        // The preset "stale" shows the output is overwritten, even when the result is empty.
        GbkText newCookies = "stale";
        EXPECT_EQ(webRequest(url, 0, {}, nullptr, &newCookies), "c");
        EXPECT_EQ(newCookies, c.newCookies);
    }
}

// The Location header value is handed back without the header name or the CRLF.
TEST(WebRequest, LocationOutput) {
    RawServer server([](const std::string& request) {
        if (pathOf(request) == "/with") {
            return ok("w", "Location: http://elsewhere/x\r\n");
        }
        return ok("n");
    });
    GbkText location;
    webRequest(server.origin() + "/with", 0, {}, nullptr, nullptr, nullptr, &location);
    EXPECT_EQ(location, "http://elsewhere/x");

    // Without a Location line an empty variable takes the whole raw header text; a given one stays.
    GbkText rawHeaders;
    location.clear();
    webRequest(server.origin() + "/none", 0, {}, nullptr, nullptr, nullptr, &location, false, nullptr, nullptr,
               &rawHeaders);
    EXPECT_EQ(location, rawHeaders);
    // This checks that the raw header text starts with the status line.
    EXPECT_EQ(rawHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    location = "mine";
    webRequest(server.origin() + "/none", 0, {}, nullptr, nullptr, nullptr, &location);
    EXPECT_EQ(location, "mine");
}

// With noRedirect set, the routine itself follows a 301 whose header has a Location line. A
// Content-Location line alone is not followed, and the 301's own body is returned.
TEST(WebRequest, FollowsA301ToWhereItPoints) {
    RawServer other([](const std::string&) { return ok("on the other server"); });
    struct Case {
        const char* name;
        std::string locationLines; // header lines of the 301 answer
        bool followed;
        std::string followUpPath; // on this server when followUpOther is false
        bool followUpOther;
        Bytes body;
    };
    const Case cases[] = {
        {"relative Location", "Location: /new?x=1\r\n", true, "/new?x=1", false, "moved here"},
        {"absolute Location", "Location: " + other.origin() + "/b\r\n", true, "/b", true, "on the other server"},
        {"no Location", "", false, "", false, "gone"},
        {"only Content-Location", "Content-Location: /new\r\n", false, "", false, "gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server([&](const std::string& request) {
            if (pathOf(request) == "/old") {
                return RawResponse{rawResponse("HTTP/1.1 301 Moved Permanently", c.locationLines, "gone")};
            }
            return ok("moved here");
        });
        // other persists across cases, so its follow-ups are counted as growth since this point.
        const std::size_t otherBefore = other.requests().size();
        const std::string url = server.origin() + "/old";
        GbkText headers, location;
        // noRedirect: curl leaves the 301 to the routine, which follows it itself.
        EXPECT_EQ(webRequest(url, 0, {}, nullptr, nullptr, &headers, &location, true), c.body);

        const auto own = server.requests();
        const auto others = other.requests();
        // Subtracting one leaves out the first request to /old; the rest are follow-ups on either
        // server.
        const std::size_t followUps = (own.size() - 1) + (others.size() - otherBefore);
        EXPECT_EQ(followUps, c.followed ? 1u : 0u);
        if (!c.followed) {
            continue;
        }
        const std::string& followUp = c.followUpOther ? others.back() : own.back();
        EXPECT_EQ(pathOf(followUp), c.followUpPath);
        // The follow-up sends the first request's composed text again: its Referer is the first address.
        Lines first = requestLines(own[0]);
        Lines second = requestLines(followUp);
        // The request line and Host differ by path and server, so only the lines after them are
        // compared.
        first.erase(first.begin(), first.begin() + 2);
        second.erase(second.begin(), second.begin() + 2);
        EXPECT_EQ(second, first);
        EXPECT_TRUE(hasLineStarting(second, "Referer: " + url));
    }
}

// The follow-up repeats the first request's composed lines, including the caller's Cookie line,
// and adds a second Cookie line with the merged text.
TEST(WebRequest, FollowUpSendsTheMergedCookiesAgain) {
    RawServer server([](const std::string& request) {
        if (pathOf(request) == "/old") {
            return RawResponse{
                rawResponse("HTTP/1.1 301 Moved Permanently", "Location: /new\r\nSet-Cookie: s=2; x\r\n", "")};
        }
        return ok("new");
    });
    GbkText cookies = "k=1";
    EXPECT_EQ(webRequest(server.origin() + "/old", 0, {}, &cookies, nullptr, nullptr, nullptr, true), "new");
    ASSERT_EQ(server.requests().size(), 2u);
    const Lines second = requestLines(server.requests()[1]);
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[second.size() - 2], "Cookie: k=1");
    // Merging puts the response's s=2 before the supplied k=1, as in the single-request case.
    EXPECT_EQ(second.back(), "Cookie: s=2; k=1");
    EXPECT_EQ(cookies, "s=2; k=1");
}

// No text from a response or from the caller may put a line of its own into a request: raw
// response headers are split by bytes (a byte 0x81 before CR is no character's first byte there),
// and cookie entries or header lines holding CR, LF or another control byte are not sent.
TEST(WebRequest, NoHeaderLineCanBeInjected) {
    struct Case {
        const char* name;
        std::string movedHeaders; // of the 301 answer to /old
        GbkText cookies;
        GbkText headers;
        GbkText keptCookies; // the caller's cookie text after the call (a Set-Cookie line without ";"
                             // gives an empty entry)
    };
    // The 301 answer carries the injection attempts in cases with movedHeaders; the other cases
    // carry them in the caller's cookie or header text.
    const Case cases[] = {
        {"Set-Cookie value ending in a lead byte", "Set-Cookie: a=\x81\r\nX-Injected: 1; path=/\r\n", "k=1", "", "k=1"},
        {"Set-Cookie value ending in a lead byte, then a cookie",
         "Set-Cookie: a=\x81\r\nX-Injected: 1; path=/\r\nSet-Cookie: b=2; path=/\r\n", "k=1", "", "; b=2; k=1"},
        {"bare LF inside a Set-Cookie line", "Set-Cookie: a=1\nX-Injected: 1; path=/\r\n", "k=1", "", "k=1"},
        {"caller's cookie text holding CR LF", "", "k=1;x=2\r\nX-Injected: 1", "", "k=1"},
        {"caller's cookie entry ending in a lead byte", "", "k=\x81;X-Injected=1", "", "X-Injected=1"},
        // The line is not sent, and the agent taken from it would carry the CR.
        {"bare CR in the agent line", "", "k=1", "User-Agent: A\rX-Injected: 1", "k=1"},
        {"bare CR in a caller's line", "", "k=1", "Referer: r\rX-Injected: 1", "k=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server([&](const std::string& request) {
            if (pathOf(request) == "/old") {
                return RawResponse{
                    rawResponse("HTTP/1.1 301 Moved Permanently", "Location: /new\r\n" + c.movedHeaders, "")};
            }
            return ok("new");
        });
        GbkText cookies = c.cookies;
        GbkText headers = c.headers;
        EXPECT_EQ(webRequest(server.origin() + "/old", 0, {}, &cookies, nullptr, &headers, nullptr, true), "new");
        ASSERT_EQ(server.requests().size(), 2u);
        // Both the first request and the follow-up are checked, because response text reaches only
        // the follow-up.
        for (const std::string& request : server.requests()) {
            for (const std::string& line : requestLines(request)) {
                EXPECT_EQ(line.find("X-Injected:"), std::string::npos) << line;
                // Any CR or LF left inside a split line would start a header line of its own.
                EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(cookies, c.keptCookies);
    }
}

// Without noRedirect the redirect is followed automatically. The routine must not follow it a
// second time, so there are exactly two requests.
TEST(WebRequest, AutomaticRedirectsAndTheRoutinesOwnFollowUpDoNotDouble) {
    RawServer server([](const std::string& request) {
        if (pathOf(request) == "/old") {
            return RawResponse{rawResponse("HTTP/1.1 301 Moved Permanently", "Location: /new\r\n", "")};
        }
        return ok("new");
    });
    GbkText headers;
    EXPECT_EQ(webRequest(server.origin() + "/old", 0, {}, nullptr, nullptr, &headers), "new");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(pathOf(requests[1]), "/new");
    // Equal first and last positions mean Referer appears only once in the header text handed
    // back.
    EXPECT_EQ(headers.find("Referer:"), headers.rfind("Referer:")); // composed once
    // Both requests count against the engine's pace.
    EXPECT_EQ(webRequestPage(server.origin() + "/old").requests, 2);
}

// The routine follows only a status line reading exactly "HTTP/1.1 301 Moved Permanently". 302
// answers, HTTP/1.0 and other reason phrases are returned as they are, with Location still
// reported.
TEST(WebRequest, OtherStatusLinesAreNotFollowedByTheRoutine) {
    const std::string statusLines[] = {"HTTP/1.1 302 Found", "HTTP/1.1 302 Moved Temporarily",
                                       "HTTP/1.0 301 Moved Permanently", "HTTP/1.1 301 Permanent"};
    for (const std::string& statusLine : statusLines) {
        SCOPED_TRACE(statusLine);
        RawServer server([&](const std::string&) {
            return RawResponse{rawResponse(statusLine, "Location: /new\r\n", "redirect page")};
        });
        GbkText location;
        EXPECT_EQ(webRequest(server.origin() + "/old", 0, {}, nullptr, nullptr, nullptr, &location, true),
                  "redirect page");
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(location, "/new");
    }
}

// A Location that points back to itself ends after the first request and ten follow-ups with an
// empty body, whichever side does the following.
TEST(WebRequest, EndlessMovesEndEmpty) {
    for (const bool noRedirect : {true, false}) {
        SCOPED_TRACE(noRedirect ? "the routine follows" : "curl follows");
        RawServer server([](const std::string&) {
            return RawResponse{rawResponse("HTTP/1.1 301 Moved Permanently", "Location: /loop\r\n", "again")};
        });
        GbkText location = "given";
        EXPECT_EQ(webRequest(server.origin() + "/loop", 0, {}, nullptr, nullptr, nullptr, &location, noRedirect), "");
        EXPECT_EQ(server.requests().size(), 11u); // the first request and ten follow-ups
    }
}

TEST(WebRequest, ProxyCarriesPlainHttpOnly) {
    RawServer proxy([](const std::string&) { return ok("via proxy"); });
    const GbkText proxyAddress = "127.0.0.1:" + std::to_string(proxy.port());
    const GbkText url = "http://example.invalid/p?q=1";
    // A supplied proxy has an empty bypass list: the environment's no_proxy does not send the
    // request past it.
    Bytes body;
    {
        // The ScopedEnv restores no_proxy when this block closes, before the checks run.
        const ScopedEnv bypassAll("no_proxy", "*");
        body = webRequest(url, 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, &proxyAddress);
    }
    EXPECT_EQ(body, "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    const Lines lines = requestLines(proxy.requests()[0]);
    // Through a proxy, the request line carries the whole absolute address and Host names the
    // target, not the proxy.
    EXPECT_EQ(lines[0], "GET http://example.invalid/p?q=1 HTTP/1.1");
    EXPECT_EQ(lines[1], "Host: example.invalid");

    // A secure address goes direct, not through the proxy.
    const GbkText secure = "https://127.0.0.1:" + std::to_string(refusedPort()) + "/";
    // refusedPort makes the direct connection fail, so the body is empty, and the unchanged proxy
    // count shows the proxy was not used.
    EXPECT_EQ(webRequest(secure, 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, &proxyAddress), "");
    EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST(WebRequest, SecureAddressSpeaksTls) {
    RawServer server([](const std::string&) { return RawResponse{}; });
    // The upper-case scheme is still recognised as secure.
    const GbkText url = "HTTPS://127.0.0.1:" + std::to_string(server.port()) + "/x";
    EXPECT_EQ(webRequest(url), "");
    ASSERT_EQ(server.requests().size(), 1u);
    ASSERT_FALSE(server.requests()[0].empty());
    EXPECT_EQ(server.requests()[0][0], '\x16'); // a TLS handshake record, not a plain request line
}

// A failed connection leaves every output as the caller set it. postBytes stays empty, so the post
// text is not copied into it.
TEST(WebRequest, RefusedConnectionLeavesTheCallersVariables) {
    const GbkText url = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/";
    GbkText cookies = "c=1", newCookies = "n", headers = "X-A: 1", location = "l", rawHeaders = "r";
    Bytes postBytes;
    EXPECT_EQ(
        webRequest(url, 1, "text", &cookies, &newCookies, &headers, &location, false, &postBytes, nullptr, &rawHeaders),
        "");
    EXPECT_EQ(cookies, "c=1");
    EXPECT_EQ(newCookies, "n");
    EXPECT_EQ(headers, "X-A: 1");
    EXPECT_EQ(location, "l");
    EXPECT_EQ(postBytes, "");
    EXPECT_EQ(rawHeaders, "r");

    const FetchedPage page = webRequestPage(url);
    EXPECT_EQ(page.body, "");
    // Status 0 marks a request that got no answer.
    EXPECT_EQ(page.status, 0);
}

// webRequestPage follows the 302, reports the final answer's status and full Content-Type value,
// and gives the address it ended at.
TEST(WebRequestPage, ReportsStatusTypeAndFinalAddress) {
    RawServer server([](const std::string& request) {
        const std::string path = pathOf(request);
        if (path == "/start") {
            return RawResponse{rawResponse("HTTP/1.1 302 Found", "Location: /final\r\n", "")};
        }
        if (path == "/missing") {
            return RawResponse{rawResponse("HTTP/1.1 404 Not Found", "", "not here")};
        }
        return ok("<html>", "Content-Type: text/html; charset=GB2312\r\n");
    });
    FetchedPage page = webRequestPage(server.origin() + "/start");
    EXPECT_EQ(page.body, "<html>");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=GB2312");
    EXPECT_EQ(page.finalUrl, server.origin() + "/final");

    page = webRequestPage(server.origin() + "/missing");
    // A 404 answer still returns its body, together with the status.
    EXPECT_EQ(page.body, "not here");
    EXPECT_EQ(page.status, 404);
}

} // namespace
