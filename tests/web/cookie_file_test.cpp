// The cookie file and the store's lines: only a line of one cookie reaches libcurl's store (its
// cookie list also takes commands, and splits a line at every run of TABs), no cookie with a control
// byte reaches a request, and no line is left out without a note.

#include "test_servers.h"
#include "web/cookie_file.h"
#include "web/http_transfer.h"
#include "web/page_fetch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace webtest;
using testsupport::ScratchDir;

namespace {

std::string cookieLine(const std::string& name, const std::string& value, const std::string& expiry = "0") {
    return "h.example.test\tFALSE\t/\tFALSE\t" + expiry + "\t" + name + "\t" + value;
}

TEST(CookieLines, OnlyOneCookieOfSevenFieldsPasses) {
    struct Case {
        const char* name;
        std::string line;
        CookieLineFault fault;
    };
    const Case cases[] = {
        {"a host-only cookie", cookieLine("id", "42"), CookieLineFault::None},
        {"HttpOnly, domain", "#HttpOnly_.example.test\tTRUE\t/p\tTRUE\t2000000000\tid\ta=b", CookieLineFault::None},
        {"an empty value", cookieLine("id", ""), CookieLineFault::None},
        {"GBK bytes in the value", cookieLine("id", "\xD6\xD0"), CookieLineFault::None},
        // libcurl's cookie-list commands: "ALL" emptied the whole store, "SESS" its session cookies.
        {"ALL", "ALL", CookieLineFault::NotACookie},
        {"all, any case", "aLl", CookieLineFault::NotACookie},
        {"SESS", "SESS", CookieLineFault::NotACookie},
        {"FLUSH", "FLUSH", CookieLineFault::NotACookie},
        {"RELOAD", "reload", CookieLineFault::NotACookie},
        {"a header text", "Set-Cookie: a=1; domain=h.example.test\tFALSE\t/\tFALSE\t0\tb\tc",
         CookieLineFault::NotACookie},
        {"set-cookie, any case", "set-cookie: a=1", CookieLineFault::NotACookie},
        {"a comment", "# h.example.test\tFALSE\t/\tFALSE\t0\tid\t42", CookieLineFault::NotACookie},
        {"six fields", "h.example.test\tFALSE\t/\tFALSE\t0\tid", CookieLineFault::NotACookie},
        // A TAB in the value: libcurl dropped the cookie. An empty name: it took "b" as the name.
        {"a TAB in the value", cookieLine("id", "a\tb"), CookieLineFault::NotACookie},
        {"an empty name", cookieLine("", "b\tc"), CookieLineFault::NotACookie},
        {"an empty path", "h.example.test\tFALSE\t\tFALSE\t0\tid\t42", CookieLineFault::NotACookie},
        {"a control byte in the value", cookieLine("a", "x\x01y"), CookieLineFault::ControlByte},
        {"DEL in the value", cookieLine("ctl", "x\x7Fz"), CookieLineFault::ControlByte},
        {"a CR in the name", cookieLine("a\rb", "1"), CookieLineFault::ControlByte},
        {"a zero byte in the domain", std::string("h\0x\tFALSE\t/\tFALSE\t0\tid\t1", 25), CookieLineFault::ControlByte},
        {"empty", "", CookieLineFault::NotACookie},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cookieLineFault(c.line), c.fault);
        EXPECT_EQ(cookieLineFaultText(c.fault).empty(), c.fault == CookieLineFault::None);
    }
}

TEST(CookieFile, LinesLeftOutAreNoted) {
    const std::string text = "# Netscape HTTP Cookie File\n" + cookieLine("first", "1") + "\r\nALL\n\n#HttpOnly_" +
                             cookieLine("ho", "2") + "\n" + cookieLine("ctl", "x\x01y") + "\n" + cookieLine("last", "");
    const CookieFileLines read = cookieFileLines(text);
    EXPECT_EQ(read.lines, (std::vector<std::string>{cookieLine("first", "1"), "#HttpOnly_" + cookieLine("ho", "2"),
                                                    cookieLine("last", "")}));
    EXPECT_EQ(read.notes, (std::vector<std::string>{
                              "line 3 left out: not a cookie line (seven fields separated by TABs)",
                              "line 6 left out: a control byte in the cookie",
                          }));
}

// Replayed on the wire: a file with cookies around libcurl's commands and a cookie with control
// bytes. Before, the request after it carried only the cookies below the last command, and
// "ctl=x\x01y\x7fz" in its Cookie line.
TEST(CookieFile, NeitherCommandsNorControlBytesReachTheStore) {
    clearCookieStore();
    RawServer server([](const std::string&) { return RawResponse{rawResponse("HTTP/1.1 200 OK", "", "ok")}; });
    ASSERT_TRUE(setResolveEntries({"h.example.test:" + std::to_string(server.port()) + ":127.0.0.1"}));
    ScratchDir dir;
    const std::string file = dir.file("cookies.txt");
    std::ofstream(file, std::ios::binary) << cookieLine("first", "1") << "\nALL\n"
                                          << cookieLine("session", "s") << "\nsess\nFLUSH\nReload\n"
                                          << cookieLine("ctl", "x\x01y\x7Fz") << "\n"
                                          << cookieLine("second", "2", "4102444800") << "\n";
    const CookieFileLoad load = loadCookieFile(file);
    EXPECT_TRUE(load.found);
    EXPECT_EQ(load.notes.size(), 5u);
    for (const std::string& note : load.notes) {
        EXPECT_EQ(note.rfind("cookie file '" + file + "', line ", 0), 0u) << note;
    }
    // Commands handed to the store itself do nothing either.
    EXPECT_TRUE(addToCookieStore({"ALL", "SESS", "FLUSH", "RELOAD"}));

    const std::string url = "http://h.example.test:" + std::to_string(server.port()) + "/s";
    EXPECT_EQ(fetchPage(url).body, "ok");
    setResolveEntries({});
    ASSERT_EQ(server.requests().size(), 1u);
    std::string cookies;
    for (const std::string& line : requestLines(server.requests()[0])) {
        EXPECT_FALSE(std::any_of(line.begin(), line.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        })) << line;
        if (line.rfind("Cookie: ", 0) == 0) {
            cookies = line;
        }
    }
    for (const char* entry : {"first=1", "session=s", "second=2"}) {
        EXPECT_NE(cookies.find(entry), std::string::npos) << cookies;
    }
    EXPECT_EQ(cookies.find("ctl"), std::string::npos) << cookies;
}

// A server may set a cookie with a TAB in its value; the transfers send it, but it has no line of
// seven fields, so the saved file leaves it out rather than hold a line that the next start refuses.
TEST(CookieFile, SavedFileHoldsOnlyLinesItCanLoad) {
    clearCookieStore();
    RawServer server([](const std::string&) {
        return RawResponse{
            rawResponse("HTTP/1.1 200 OK", "Set-Cookie: tab=a\tb; Path=/\r\nSet-Cookie: plain=p; Path=/\r\n", "ok")};
    });
    ASSERT_EQ(fetchPage(server.origin() + "/").body, "ok");
    ScratchDir dir;
    const std::string file = dir.file("cookies.txt");
    ASSERT_TRUE(saveCookieFile(file));
    std::ifstream in(file, std::ios::binary);
    const CookieFileLines saved = cookieFileLines(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_TRUE(saved.notes.empty());
    ASSERT_EQ(saved.lines.size(), 1u);
    EXPECT_NE(saved.lines[0].find("\tplain\tp"), std::string::npos) << saved.lines[0];
}

} // namespace
