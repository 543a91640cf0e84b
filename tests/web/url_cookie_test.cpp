// The cookie and URL helpers and the pure parts of the request routine, as tables of cases.

#include "text/codepage.h"
#include "web/url_cookie.h"
#include "web/web_request.h"

#include <gtest/gtest.h>

namespace {

// Each case gives a 1-based start position and the 1-based index of the first match, or -1 when
// there is none. For example, "aXa" searched for "A" from 2 skips the match at 1 and finds the one
// at 3. A start below 1 is raised to 1. Two-byte characters are stepped over as units, so a match
// never begins on a second byte.
TEST(FindTextNoCase, Table) {
    struct Case {
        const char* name;
        GbkText text;
        GbkText needle;
        int start;
        int expected;
    };
    const Case cases[] = {
        {"letters fold both ways", "Set-Cookie: a", "set-COOKIE:", 1, 1},
        {"found later", "abc", "B", 1, 2},
        {"start position skips a match", "aXa", "A", 2, 3},
        {"start below 1 counts as 1", "abc", "A", -5, 1},
        {"start beyond the end", "abc", "a", 4, -1},
        {"absent", "abc", "d", 1, -1},
        {"needle longer than the text", "ab", "abc", 1, -1},
        // 0x81 0x41 is one character whose second byte is "A": no match may start inside it.
        {"second byte of a character is not a start", "\x81\x41xa", "a", 1, 4},
        {"odd offset inside two-byte characters", "\xB0\xA1\xB0\xA1", "\xA1\xB0", 1, -1},
        {"two-byte characters compare exactly", "x\xB0\xA1", "\xB0\xA1", 1, 2},
        {"digits and punctuation compare exactly", "a-1", "A_1", 1, -1},
        {"a lone final lead byte is still compared", "a\xB0", "\xB0", 1, 2},
    };
    // SCOPED_TRACE adds the case name to any failure message, because the whole table runs inside
    // one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findTextNoCase(c.text, c.needle, c.start), c.expected);
        // Only needles with no ASCII letter, the byte-only cases here, are also checked against
        // findText. For those needles, ignoring case cannot change the result.
        const bool hasLetter =
            c.needle.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != GbkText::npos;
        if (!hasLetter) {
            EXPECT_EQ(findText(c.text, c.needle, c.start), c.expected); // the same walk as findText
        }
    }
}

// textBetween returns the text after the first start marker found at or after the start position,
// up to the next end marker after it. It returns empty when either marker is missing or when the
// markers touch, so an empty result does not tell these cases apart.
TEST(TextBetween, Table) {
    const GbkText quote = "#\xD2\xFD\xBA\xC5"; // "#引号"
    // Pins the byte literal to what utf8ToGbk gives, so the cases below stand on the same bytes
    // whatever the encoding of this source file.
    EXPECT_EQ(quote, utf8ToGbk("#引号"));
    struct Case {
        const char* name;
        GbkText text;
        GbkText startMarker;
        GbkText endMarker;
        int start;
        bool caseSensitive;
        GbkText expected;
    };
    // The first two cases show that the quote marker matches a double-quote character in the text,
    // even when it is embedded in a longer marker. With caseSensitive true, the lower-case text no
    // longer matches "Set-Cookie:".
    const Case cases[] = {
        {"quote placeholder in both markers", "x \"a\" y", quote, quote, 1, false, "a"},
        {"placeholder inside a longer marker", "<a href=\"u\">", "href=" + quote, quote, 1, false, "u"},
        {"case ignored by default", "set-cookie: a=1; path=/", "Set-Cookie:", ";", 1, false, " a=1"},
        {"case-sensitive switch", "set-cookie: a=1; path=/", "Set-Cookie:", ";", 1, true, ""},
        {"end marker missing", "abc", "a", "z", 1, false, ""},
        {"start marker missing", "abc", "z", "c", 1, false, ""},
        {"markers touch", "ab", "a", "b", 1, false, ""},
        {"end marker searched after the start marker", "b a1b", "a", "b", 1, false, "1"},
        {"start position", "a1b a2b", "a", "b", 3, false, "2"},
        {"start position below 1", "a1b", "a", "b", 0, false, "1"},
        {"two-byte text between", "[\xD6\xD0\xCE\xC4]", "[", "]", 1, false, "\xD6\xD0\xCE\xC4"},
        {"status line", "HTTP/1.1 301 Moved Permanently\r\n", "HTTP/1.1 ", " Moved", 1, false, "301"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textBetween(c.text, c.startMarker, c.endMarker, c.start, c.caseSensitive), c.expected);
    }
}

// headerValue takes everything after the first colon and trims ASCII and full-width spaces from
// both ends, but leaves tabs. A line with no colon, or only spaces after the colon, yields empty.
TEST(HeaderValue, Table) {
    struct Case {
        GbkText line;
        GbkText expected;
    };
    const Case cases[] = {
        {"Location: http://host/x", "http://host/x"}, // only the first colon counts
        {"NoColon", ""},
        {"X:   ", ""},
        {"Name:\t v ", "\t v"},       // only spaces are trimmed
        {"X:\xA1\xA1v\xA1\xA1", "v"}, // full-width spaces too
        {"Set-Cookie:a=1", "a=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(headerValue(c.line), c.expected);
    }
}

// urlHost lower-cases the host and urlPath keeps its case. The default port is 80, or 443 for
// https in either case. An empty or non-numeric port gives 0. With no slash after the host the
// path is "/", so a query then stays in the host, as "host?q=1".
TEST(AddressParts, Table) {
    struct Case {
        GbkText address;
        GbkText host;
        GbkText hostWithPort;
        int port;
        GbkText path;
    };
    const Case cases[] = {
        {"HTTP://Example.COM:8080/Path", "example.com", "example.com:8080", 8080, "/Path"},
        {"example.com", "example.com", "example.com", 80, "/"},
        {"example.com:81/p", "example.com", "example.com:81", 81, "/p"},
        {"https://host/", "host", "host", 443, "/"},
        {"HTTPS://Host:8443/X?Y=Z", "host", "host:8443", 8443, "/X?Y=Z"},
        {"http://host:8080/", "host", "host:8080", 8080, "/"},
        {"http://host:/", "host", "host:", 0, "/"},
        {"https://host:abc/", "host", "host:abc", 0, "/"},
        {"http://host:8080/a/b?c=1", "host", "host:8080", 8080, "/a/b?c=1"},
        {"http://host", "host", "host", 80, "/"},
        {"http://host?q=1", "host?q=1", "host?q=1", 80, "/"},
        // The host is looked for after the scheme: "t" also occurs in "http".
        {"http://t/x", "t", "t", 80, "/x"},
        {"https://s:9/p", "s", "s:9", 9, "/p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(urlHost(c.address), c.host);
        // With true the port text is kept as written, even when it is empty or not a number, as in
        // "host:abc".
        EXPECT_EQ(urlHost(c.address, true), c.hostWithPort);
        EXPECT_EQ(urlPort(c.address), c.port);
        EXPECT_EQ(urlPath(c.address), c.path);
    }
}

// mergeCookies returns the merged list and also stores it in kept. It rewrites fresh as its valid
// entries joined by ";" without spaces. Fresh entries go in front, and kept entries with the same
// name are dropped. A fresh value of "deleted" removes the name everywhere: "x=0; c=1" with "x=1;
// y=1; x=deleted" leaves "y=1; c=1". Repeated kept names keep the first, and spaces around "=" are
// dropped.
TEST(MergeCookies, RewritesBothArguments) {
    struct Case {
        GbkText kept;
        GbkText fresh;
        GbkText merged;
        GbkText freshAfter;
    };
    const Case cases[] = {
        {"a=1; b=2", "b=3", "b=3; a=1", "b=3"},
        {"a=1; b=2", "b=deleted", "a=1", "b=deleted"},
        {"", "x=1; y=2", "x=1; y=2", "x=1;y=2"},
        {"a=1;a=2", "", "a=1", ""},
        {"a=1", "a=1", "a=1", "a=1"},
        {"", "", "", ""},
        {"c=1", "x=1; x=1", "x=1; c=1", "x=1;x=1"},
        // A name set twice by one response: the later value, as a browser takes it.
        {"c=1", "x=1; x=2", "x=2; c=1", "x=1;x=2"},
        {"x=0; c=1", "x=1; y=1; x=deleted", "y=1; c=1", "x=1;y=1;x=deleted"},
        {"a = 1; b=2", "", "a=1; b=2", ""},
        // Entries that would break the Cookie line are refused, from either side.
        {"a=1", "b=2\r\nX:1; c=3", "c=3; a=1", "c=3"},
        {"a=1\n; b=2", "c=\x7F", "b=2", ""},
        {"a=\x81; b=2", "", "b=2", ""},
        {"a=\xD6\xD0", "b=\x81", "a=\xD6\xD0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kept '" + c.kept + "' fresh '" + c.fresh + "'");
        // These are copies, since both arguments are rewritten in place.
        GbkText kept = c.kept;
        GbkText fresh = c.fresh;
        EXPECT_EQ(mergeCookies(kept, fresh), c.merged);
        EXPECT_EQ(kept, c.merged);
        EXPECT_EQ(fresh, c.freshAfter);
        // Nothing fresh changes nothing.
        GbkText none;
        EXPECT_EQ(mergeCookies(kept, none), c.merged);
    }
}

// Raw header text is split at the bytes CR LF: a byte 0x81 before CR is not taken as the first byte
// of a character, so the next line never joins a cookie value.
TEST(HeaderText, LinesAndTheirScan) {
    // Lines come back without their CR LF. The last empty string is the blank line that ends the
    // head. A lone CR or LF does not split a line.
    EXPECT_EQ(headerTextLines("HTTP/1.1 200 OK\r\nSet-Cookie: a=\x81\r\nX: 1\r\n\r\n"),
              (TextList{"HTTP/1.1 200 OK", "Set-Cookie: a=\x81", "X: 1", ""}));
    EXPECT_EQ(headerTextLines(""), TextList{});
    EXPECT_EQ(headerTextLines("a\rb\nc"), TextList{"a\rb\nc"});

    // Only Set-Cookie lines feed newCookies, each cookie added with a leading "; ". The ";" on the
    // X line is therefore ignored. Location is taken with headerValue.
    const ResponseHeaderScan scan = scanResponseHeaders(
        headerTextLines("HTTP/1.1 301 Moved\r\nSet-Cookie: a=\x81\r\nX: 1; p\r\nSet-Cookie: b=2; p\r\n"
                        "Location: /x\r\n\r\n"));
    EXPECT_TRUE(scan.hasLocation);
    EXPECT_EQ(scan.location, "/x");
    EXPECT_EQ(scan.newCookies, "; b=2"); // the first line has no ";" inside it
    EXPECT_FALSE(scanResponseHeaders({"HTTP/1.1 200 OK"}).hasLocation);

    // CR and 0x7F count as control bytes; a tab and bytes above 0x7F do not.
    EXPECT_TRUE(holdsControlByte("a\rb"));
    EXPECT_TRUE(holdsControlByte("\x7F"));
    EXPECT_FALSE(holdsControlByte("a\tb\xD6\xD0"));
    EXPECT_EQ(cookieHeaderText("a=1; b=2"), "a=1; b=2");
    // Entries are split at ";". The entry holding CR LF and the one ending in a lone 0x81 byte are
    // dropped, so only "a=1" reaches the Cookie line.
    EXPECT_EQ(cookieHeaderText("a=1;b=\r\nX: 1;c=\x81"), "a=1");
}

// cookieName trims spaces and stops at the first "=". An entry with no "=" is all name.
// hasCookieName compares names with case.
TEST(CookieItems, Table) {
    EXPECT_EQ(cookieName(" a =1"), "a");
    EXPECT_EQ(cookieName("flag"), "flag");
    EXPECT_EQ(cookieName("=v"), "");
    EXPECT_EQ(cookieName("a=b=c"), "a");

    const TextList entries = {"a=1", "b=2"};
    EXPECT_TRUE(hasCookieName(entries, "b"));
    EXPECT_FALSE(hasCookieName(entries, "B"));
    EXPECT_FALSE(hasCookieName({}, ""));

    struct Case {
        GbkText text;
        GbkText separator;
        GbkText expected;
    };
    // dedupeItems keeps the first of each repeated item in order. For example, "a;;b;;" at ";"
    // gives "a;;b", and the trailing separator of "a; a; " goes too. An empty separator leaves the
    // text whole.
    const Case cases[] = {
        {"a; b; a", "; ", "a; b"}, {"", "; ", ""}, {"a;;b;;", ";", "a;;b"}, {"a; a; ", "; ", "a"}, {"ab", "", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "' at '" + c.separator + "'");
        EXPECT_EQ(dedupeItems(c.text, c.separator), c.expected);
    }

    // itemIndex is 1-based and gives the first position of a repeated item, or -1 when the item is
    // absent or the list is empty.
    EXPECT_EQ(itemIndex({"a", "b", "a"}, "a"), 1);
    EXPECT_EQ(itemIndex({"a", "b", "a"}, "b"), 2);
    EXPECT_EQ(itemIndex({"a", "b"}, "c"), -1);
    EXPECT_EQ(itemIndex({}, ""), -1);
}

// The value after the first "user-agent:" found case-insensitively, even inside another name, runs
// to the end of its line and is trimmed of spaces. Without such text the default agent is used.
TEST(RequestAgent, Table) {
    struct Case {
        GbkText headers;
        GbkText agent;
    };
    const Case cases[] = {
        {"", WebRequestDefaultAgent},
        {"referer: x", WebRequestDefaultAgent},
        {"user-agent: Foo", "Foo"}, // the agent test ignores case
        {"Accept: a\r\nUser-Agent: Foo", "Foo"},
        {"User-Agent:  Foo Bar  \r\nX: y", "Foo Bar"},
        {"X-User-Agent: Bar\r\nUser-Agent: Foo", "Bar"}, // the first occurrence, wherever it stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        EXPECT_EQ(requestAgent(c.headers), c.agent);
    }
}

// The caller's lines stay first. A Referer line carrying the address is added unless "Referer"
// occurs with that case anywhere, and each standard line is added unless its name is already
// there. A Cookie line is appended whenever cookies are given, even after an existing one.
TEST(ComposeRequestHeaders, Table) {
    const GbkText url = "http://h/p?q=1";
    const GbkText standard = "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: "
                             "application/x-www-form-urlencoded";
    struct Case {
        const char* name;
        GbkText headers;
        GbkText cookies;
        GbkText expected;
    };
    const Case cases[] = {
        {"nothing given", "", "", "Referer: " + url + standard},
        {"the Referer test is case-sensitive", "referer: x", "", "referer: x\r\nReferer: " + url + standard},
        {"caller's lines kept in front", "Referer: r\r\nAccept: a", "",
         "Referer: r\r\nAccept: a\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
        {"cookies appended", "", "a=1; b=2", "Referer: " + url + standard + "\r\nCookie: a=1; b=2"},
        {"a second Cookie line on a follow-up", "Referer: " + url + standard + "\r\nCookie: a=1", "a=2",
         "Referer: " + url + standard + "\r\nCookie: a=1\r\nCookie: a=2"},
        {"a name inside another line counts", "X-Referer: y", "", "X-Referer: y" + standard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(composeRequestHeaders(c.headers, url, c.cookies), c.expected);
    }
    // Control bytes of an address never make a line of their own: they go out as %XX, as in the
    // request line.
    EXPECT_EQ(composeRequestHeaders("", "http://h/?\r\nX: 1\x7F", ""), "Referer: http://h/?%0D%0AX: 1%7F" + standard);
}

// An absolute location is returned as written. A "/" path keeps the current scheme, host and port,
// with the scheme and host lower-cased. A "//" location takes the current scheme. A relative
// location replaces the last path segment before any query. An empty location gives empty.
TEST(FollowUpAddress, Table) {
    struct Case {
        GbkText current;
        GbkText location;
        GbkText expected;
    };
    const Case cases[] = {
        {"http://h:8080/a/b?c", "http://other/x", "http://other/x"},
        {"http://h/a", "HTTPS://Other/X", "HTTPS://Other/X"},
        {"http://h:8080/a/b?c", "/next?q=1", "http://h:8080/next?q=1"},
        {"HTTPS://H/a", "/n", "https://h/n"},
        {"http://h/a", "//cdn:81/x", "http://cdn:81/x"},
        {"http://h/a/b?x=/y", "c?d=1", "http://h/a/c?d=1"},
        {"http://h", "c", "http://h/c"},
        {"http://h/a", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current + " -> " + c.location);
        EXPECT_EQ(followUpAddress(c.current, c.location), c.expected);
    }
}

} // namespace
