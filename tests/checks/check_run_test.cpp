// Whole check runs against a local HTTP server that plays the engines: rows, hits and values,
// blocks and refusals, failures of the network, and runs side by side.

#include "checks_test_support.h"

#include "checks/check_run.h"
#include "engines/engine_profile.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <stop_token>

namespace {

using namespace std::chrono_literals;

const EngineId AllEngines[] = {EngineId::Baidu, EngineId::Google, EngineId::So360, EngineId::Sogou, EngineId::Bing};

const EngineProfile& profileOf(EngineId id) {
    return engineProfiles()[static_cast<std::size_t>(id)];
}

// One run, segments of `length` characters, with a short back-off after refusals.
RunOutcome runOnce(const EngineProfile& profile, FakeWindow& window, std::optional<int> length = 10,
                   const std::string& settingsPath = {}) {
    CheckRunInput input;
    input.minimumBackOff = 20ms;
    input.maximumBackOff = 40ms;
    return runWith(profile, window, length, settingsPath, {}, input).outcome;
}

// A fragment of the segment that is too short to count (five characters) and one of eight
// characters that the segment does not hold: a page with highlights and no hit.
std::vector<std::string> missHighlights(const std::string& segment) {
    return {leadingChars(segment, 5), "相关网页来源示例"};
}

Reply page(EngineId engine, const std::vector<std::string>& highlights) {
    return Reply{200, "text/html; charset=utf-8", resultsPage(engine, highlights), {}};
}

// Every segment whose index is in `hitSegments` gets one hit (its first six characters are
// highlighted); the others get highlights that are no hit.
EngineScript scoringScript(const TestArticle& article, std::set<int> hitSegments) {
    return [article, hitSegments](const EngineQuery& q) -> Reply {
        if (!q.engine) {
            return Reply{404, "text/plain", "no such page", {}};
        }
        const int i = article.indexOf(q.text);
        EXPECT_GE(i, 0) << "a query for no segment of the article: " << q.target;
        if (i < 0) {
            return Reply{404, "text/plain", "no such segment", {}};
        }
        auto highlights = missHighlights(article.segments[static_cast<std::size_t>(i)]);
        if (hitSegments.count(i)) {
            highlights.push_back(leadingChars(article.segments[static_cast<std::size_t>(i)], 6));
        }
        return page(*q.engine, highlights);
    };
}

// Checks that row r holds the segment's number and text and nothing else.
void expectBareRow(const GridRow& row, int number, const std::string& segmentUtf8) {
    EXPECT_TRUE(row.onlyNumberAndText()) << "row " << number << " has " << row.cells.size() << " cells";
    EXPECT_EQ(row.cells.at(0), intToText(number));
    EXPECT_EQ(row.cells.at(1), gbk(segmentUtf8));
}

void expectFullRow(const GridRow& row, int number, const std::string& segmentUtf8, int hits, const GbkText& address) {
    ASSERT_EQ(row.cells.size(), 4u) << "row " << number;
    EXPECT_EQ(row.cells.at(0), intToText(number));
    EXPECT_EQ(row.cells.at(1), gbk(segmentUtf8));
    EXPECT_EQ(row.cells.at(2), intToText(hits));
    EXPECT_EQ(row.cells.at(3), address);
    EXPECT_EQ(row.colours.at(3), AddressColour);
}

// An unchecked segment: "未查" in grey, and the address it was queried at.
void expectUncheckedRow(const GridRow& row, int number, const std::string& segmentUtf8, const GbkText& address) {
    ASSERT_EQ(row.cells.size(), 4u) << "row " << number;
    EXPECT_EQ(row.cells.at(1), gbk(segmentUtf8));
    EXPECT_EQ(row.cells.at(2), gbk("未查"));
    EXPECT_EQ(row.colours.at(2), UncheckedColour);
    EXPECT_EQ(row.cells.at(3), address);
}

// ---- Rows and values ----------------------------------------------------------------------

TEST(CheckRun, ScoresWholeArticles) {
    struct Case {
        EngineId engine;
        int segments;
        std::set<int> hitSegments;
        const char* caption;
        const char* grade;
    };
    const Case cases[] = {
        {EngineId::Baidu, 3, {0}, "66.67%", "已经合格，有待提升"},
        {EngineId::Google, 3, {0, 2}, "33.33%", "别灰心额，还需努力"},
        {EngineId::Sogou, 8, {0, 1, 2, 3, 4, 5, 6}, "12.5%", "别灰心额，还需努力"},
        {EngineId::So360, 5, {}, "100%", "你乃神人，此文原创"},
        {EngineId::Baidu, 5, {0, 1, 2, 3, 4}, "0%", "别灰心额，还需努力"},
        {EngineId::Sogou, 20, {7}, "95%", "非常不错，挑战满分"},
    };
    for (const Case& c : cases) {
        const TestArticle article(c.segments, 10);
        FakeEngines engines(scoringScript(article, c.hitSegments));
        const EngineProfile profile = engines.profile(c.engine);
        SCOPED_TRACE(profile.key + " " + c.caption);
        FakeWindow window(article.text());

        EXPECT_EQ(runOnce(profile, window), RunOutcome::Scored);

        const auto rows = window.rows();
        ASSERT_EQ(rows.size(), article.segments.size());
        for (int i = 0; i < c.segments; ++i) {
            const std::string& segment = article.segments[static_cast<std::size_t>(i)];
            expectFullRow(rows[static_cast<std::size_t>(i)], i + 1, segment, c.hitSegments.count(i) ? 1 : 0,
                          buildQueryAddress(profile, gbk(segment), profile.pagesPerSegment));
        }
        EXPECT_EQ(window.value(), c.caption);
        EXPECT_EQ(window.hint(), gbk(c.grade));
        EXPECT_EQ(window.charCount(), c.segments * 10);
        EXPECT_EQ(engines.queries().size(), static_cast<std::size_t>(c.segments * profile.pagesPerSegment));
        EXPECT_TRUE(window.questions().empty());
    }
}

// What a run reports, in order: started with the count, then each segment started and finished,
// then the end.
TEST(CheckRun, ReportsInOrder) {
    const TestArticle article(2, 10);
    FakeEngines engines(scoringScript(article, {}));
    const EngineProfile profile = engines.profile(EngineId::Baidu);
    FakeWindow window(article.text());
    runOnce(profile, window);
    const std::vector<std::string> expected = {"runStarted",     "segmentStarted",  "segmentFinished",
                                               "segmentStarted", "segmentFinished", "runFinished"};
    EXPECT_EQ(window.log(), expected);
    EXPECT_EQ(window.charCount(), 20);
}

TEST(CheckRun, So360QueriesTwoPagesAndKeepsTheSecondAddress) {
    const TestArticle article(2, 10);
    // The same hit on both pages counts twice.
    FakeEngines engines([&article](const EngineQuery& q) {
        const std::string& segment = article.segments[static_cast<std::size_t>(article.indexOf(q.text))];
        return page(EngineId::So360, {leadingChars(segment, 6), "相关网页来源示例"});
    });
    const EngineProfile profile = engines.profile(EngineId::So360);
    FakeWindow window(article.text());
    EXPECT_EQ(runOnce(profile, window), RunOutcome::Scored);

    const auto rows = window.rows();
    ASSERT_EQ(rows.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const GbkText address = buildQueryAddress(profile, gbk(article.segments[static_cast<std::size_t>(i)]), 2);
        EXPECT_TRUE(address.ends_with("&pn=2"));
        expectFullRow(rows[static_cast<std::size_t>(i)], i + 1, article.segments[static_cast<std::size_t>(i)], 2,
                      address);
    }
    const auto queries = engines.queries();
    ASSERT_EQ(queries.size(), 4u);
    const int pages[] = {1, 2, 1, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(queries[i].page, pages[i]);
        EXPECT_EQ(queries[i].text, article.segments[i / 2]);
    }
    EXPECT_EQ(window.value(), "0%");
}

// 360 Search asks after each page: an empty first page asks, and after OK the second page counts;
// a first page with content and an empty second one asks nothing; two empty pages ask twice and,
// answered OK, leave the segment unchecked and the run without a value.
TEST(CheckRun, So360BlockTestAfterEachPage) {
    struct Case {
        const char* name;
        bool firstEmpty;
        bool secondEmpty;
        int questions;
        std::optional<int> hits; // none: the segment is unchecked
        const char* caption;
    };
    const Case cases[] = {
        {"empty first page", true, false, 1, 1, "0%"},
        {"empty second page", false, true, 0, 1, "0%"},
        {"both empty", true, true, 2, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestArticle article(1, 10);
        FakeEngines engines([&](const EngineQuery& q) {
            const bool empty = q.page == 1 ? c.firstEmpty : c.secondEmpty;
            return empty ? Reply{200, "text/html", "", {}}
                         : page(EngineId::So360, {leadingChars(article.segments[0], 6)});
        });
        const EngineProfile profile = engines.profile(EngineId::So360);
        FakeWindow window(article.text());
        EXPECT_EQ(runOnce(profile, window), c.hits ? RunOutcome::Scored : RunOutcome::Unchecked);
        EXPECT_EQ(window.questions().size(), static_cast<std::size_t>(c.questions));
        EXPECT_EQ(engines.queries().size(), 2u);
        const auto rows = window.rows();
        ASSERT_EQ(rows.size(), 1u);
        const GbkText address = buildQueryAddress(profile, gbk(article.segments[0]), 2);
        if (c.hits) {
            expectFullRow(rows[0], 1, article.segments[0], *c.hits, address);
        } else {
            expectUncheckedRow(rows[0], 1, article.segments[0], address);
            EXPECT_EQ(window.results().at(0).failure, FetchFailure::EmptyPage);
        }
        EXPECT_EQ(window.value(), c.caption);
    }
}

// Each occurrence of a fragment counts; fragments under 12 bytes and fragments the segment does
// not hold do not.
TEST(CheckRun, HitsCountEachOccurrenceOfALongEnoughFragment) {
    const TestArticle article(1, 10);
    const std::string& segment = article.segments[0];
    const std::string six = leadingChars(segment, 6);
    FakeEngines engines([&](const EngineQuery&) {
        return page(EngineId::Baidu, {six, leadingChars(segment, 5), six, "相关网页来源示例", six, segment});
    });
    const EngineProfile profile = engines.profile(EngineId::Baidu);
    FakeWindow window(article.text());
    runOnce(profile, window);
    const auto rows = window.rows();
    ASSERT_EQ(rows.size(), 1u);
    expectFullRow(rows[0], 1, segment, 4, buildQueryAddress(profile, gbk(segment), 1));
    EXPECT_EQ(window.value(), "0%");
}

// A page without any highlight: Baidu, Google and Sogou leave the row bare and the segment not
// original; 360 Search and Bing write 0 and the address and count it original.
TEST(CheckRun, PageWithoutHighlights) {
    for (EngineId id : AllEngines) {
        const TestArticle article(2, 10);
        FakeEngines engines([](const EngineQuery& q) { return page(*q.engine, {}); });
        const EngineProfile profile = engines.profile(id);
        SCOPED_TRACE(profile.key);
        FakeWindow window(article.text());
        EXPECT_EQ(runOnce(profile, window), RunOutcome::Scored);
        const auto rows = window.rows();
        ASSERT_EQ(rows.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const std::string& segment = article.segments[static_cast<std::size_t>(i)];
            if (profile.countPageWithoutHighlight) {
                expectFullRow(rows[static_cast<std::size_t>(i)], i + 1, segment, 0,
                              buildQueryAddress(profile, gbk(segment), profile.pagesPerSegment));
            } else {
                expectBareRow(rows[static_cast<std::size_t>(i)], i + 1, segment);
            }
        }
        EXPECT_EQ(window.value(), profile.countPageWithoutHighlight ? "100%" : "0%");
        EXPECT_TRUE(window.questions().empty());
    }
}

// ---- Encodings ------------------------------------------------------------------------------

TEST(CheckRun, PagesAreReadInTheirDeclaredEncoding) {
    struct Case {
        const char* name;
        EngineId engine;
        bool gbBody;
        const char* contentType;
        bool blocked;
    };
    const Case cases[] = {
        {"baidu utf-8", EngineId::Baidu, false, "text/html; charset=utf-8", false},
        {"baidu gbk page declaring its charset", EngineId::Baidu, true, "text/html; charset=GBK", false},
        {"baidu gbk page without charset", EngineId::Baidu, true, "text/html", true},
        {"sogou gb18030 declared", EngineId::Sogou, true, "text/html;charset=gb18030", false},
        {"google gb2312 page declaring its charset", EngineId::Google, true, "text/html; charset=GB2312", false},
        {"google gb2312 page without charset", EngineId::Google, true, "text/html", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestArticle article(1, 10);
        FakeEngines engines([&](const EngineQuery& q) {
            const std::string body = resultsPage(*q.engine, {leadingChars(article.segments[0], 6)});
            return Reply{200, c.contentType, c.gbBody ? gbk(body) : body, {}};
        });
        const EngineProfile profile = engines.profile(c.engine);
        FakeWindow window(article.text());
        window.answerWith({false});
        const RunOutcome outcome = runOnce(profile, window);
        const auto rows = window.rows();
        ASSERT_EQ(rows.size(), 1u);
        if (c.blocked) {
            // Not readable as UTF-8: a broken page, asked about as such after one more try.
            EXPECT_EQ(outcome, RunOutcome::Stopped);
            ASSERT_EQ(window.asked().size(), 1u);
            EXPECT_EQ(window.asked()[0].kind, RunQuestion::Kind::NetworkFailure);
            EXPECT_EQ(window.asked()[0].failure, FetchFailure::Undecodable);
            EXPECT_EQ(engines.queries().size(), 2u);
            expectBareRow(rows[0], 1, article.segments[0]);
        } else {
            EXPECT_EQ(outcome, RunOutcome::Scored);
            EXPECT_TRUE(window.questions().empty());
            expectFullRow(rows[0], 1, article.segments[0], 1, buildQueryAddress(profile, gbk(article.segments[0]), 1));
        }
    }
}

TEST(CheckRun, BodyThatIsNotUtf8IsUndecodable) {
    const TestArticle article(1, 10);
    FakeEngines engines([](const EngineQuery&) {
        return Reply{200, "text/html", "<html><em>\xFF\xFE\xE4\xB8</em></html>", {}};
    });
    for (EngineId id : AllEngines) {
        const EngineProfile profile = engines.profile(id);
        SCOPED_TRACE(profile.key);
        FakeWindow window(article.text());
        window.answerWith({false});
        EXPECT_EQ(runOnce(profile, window), RunOutcome::Stopped);
        EXPECT_EQ(window.summary().stopReason, StopReason::Network);
        ASSERT_EQ(window.asked().size(), 1u);
        EXPECT_EQ(window.asked()[0].failure, FetchFailure::Undecodable);
        EXPECT_TRUE(window.opened().empty());
    }
}

// ---- Network failures -----------------------------------------------------------------------

// A refused connection is the network's failure, not the engine's: it is tried once more, then the
// user is asked with a message that names the engine and the cause, and nothing is opened.
TEST(CheckRun, RefusedConnectionAsksAboutTheNetwork) {
    const TestArticle article(2, 10);
    const std::string host = "127.0.0.1:" + std::to_string(refusedPort());
    for (EngineId id : AllEngines) {
        EngineProfile profile = profileOf(id);
        profile.searchHost = host;
        profile.scheme = "http";
        SCOPED_TRACE(profile.key);
        FakeWindow window(article.text());
        window.answerWith({false});
        EXPECT_EQ(runOnce(profile, window), RunOutcome::Stopped);
        EXPECT_EQ(window.summary().stopReason, StopReason::Network);
        EXPECT_EQ(window.summary().stopFailure, FetchFailure::ConnectFailed);
        ASSERT_EQ(window.asked().size(), 1u);
        const auto asked = window.asked();
        const RunQuestion& question = asked[0];
        EXPECT_EQ(question.kind, RunQuestion::Kind::NetworkFailure);
        EXPECT_EQ(question.failure, FetchFailure::ConnectFailed);
        EXPECT_EQ(question.text, networkFailureQuestion(profile, FetchFailure::ConnectFailed).text);
        EXPECT_NE(findText(question.text, profile.tabText), -1) << "the message names the engine";
        EXPECT_NE(findText(question.text, failureDescription(FetchFailure::ConnectFailed)), -1);
        const auto rows = window.rows();
        ASSERT_EQ(rows.size(), 1u);
        expectBareRow(rows[0], 1, article.segments[0]);
        EXPECT_EQ(window.value(), "");
        EXPECT_TRUE(window.opened().empty());
    }
}

// A server that answers the n-th connection with the n-th scripted reply (the last one repeats): it
// reads the request, sends the reply's bytes (none at all, or a part of a response), stays silent
// for the reply's hold and then drops the connection. The fetch's own stall limit is far longer;
// dropping the connection is how a stalled server usually ends, and it must end as a failed page
// rather than as a page.
class ScriptedConnections {
public:
    struct ScriptedReply {
        std::string bytes;
        std::chrono::milliseconds hold{0};
    };

    explicit ScriptedConnections(std::vector<ScriptedReply> replies) : replies_(std::move(replies)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedConnections() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            const std::size_t n = static_cast<std::size_t>(connections_++);
            const ScriptedReply& reply = replies_[std::min(n, replies_.size() - 1)];
            char buffer[4096];
            pollfd c{client, POLLIN, 0};
            if (::poll(&c, 1, 2000) > 0) {
                [[maybe_unused]] auto got = ::recv(client, buffer, sizeof(buffer), 0);
            }
            if (!reply.bytes.empty()) {
                [[maybe_unused]] auto sent = ::send(client, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
            }
            const auto until = std::chrono::steady_clock::now() + reply.hold;
            while (!stop_ && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(20ms);
            }
            ::close(client);
        }
    }

    std::vector<ScriptedReply> replies_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

TEST(CheckRun, ServerThatDropsTheConnectionIsANetworkFailure) {
    const TestArticle article(1, 10);
    const std::string body = resultsPage(EngineId::Baidu, {leadingChars(article.segments[0], 6)});
    struct Case {
        const char* name;
        std::string prefix;
    };
    const Case cases[] = {
        {"says nothing", ""},
        {"headers and half the body", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                          std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedConnections server({{c.prefix, 300ms}});
        EngineProfile profile = profileOf(EngineId::Baidu);
        profile.searchHost = server.host();
        profile.scheme = "http";
        FakeWindow window(article.text());
        window.answerWith({false});
        EXPECT_EQ(runOnce(profile, window), RunOutcome::Stopped);
        ASSERT_EQ(window.asked().size(), 1u);
        EXPECT_EQ(window.asked()[0].failure, FetchFailure::ConnectFailed);
        EXPECT_EQ(server.connections(), 2) << "tried once more";
    }
}

// ---- Refusals -------------------------------------------------------------------------------

// Each kind of refusal of each engine is answered with the block message, even when what came
// back would have passed for a results page.
TEST(CheckRun, RefusalsAreBlocks) {
    const TestArticle article(1, 10);
    const std::string six = leadingChars(article.segments[0], 6);
    struct Case {
        const char* name;
        EngineId engine;
        std::function<Reply(const EngineQuery&)> answer;
    };
    auto results = [six](EngineId e) {
        return resultsPage(e, {six});
    };
    auto fixture = [](int status, const char* file) {
        return Reply{status, "text/html; charset=utf-8", fixturePage(file), {}};
    };
    const Case cases[] = {
        {"baidu captcha page with status 200", EngineId::Baidu,
         [&](const EngineQuery&) {
             return fixture(200, "baidu-captcha.html");
         }},
        {"baidu 429 with a results page", EngineId::Baidu,
         [&](const EngineQuery&) {
             return Reply{429, "text/html; charset=utf-8", results(EngineId::Baidu), {}};
         }},
        {"baidu 503", EngineId::Baidu,
         [&](const EngineQuery&) {
             return Reply{503, "text/plain", "busy", {}};
         }},
        {"sogou redirect to /antispider/", EngineId::Sogou,
         [&](const EngineQuery& q) {
             return q.engine ? Reply{302, "", "", "/antispider/?from=%2Fweb%3Fquery%3Dx"}
                             : fixture(200, "sogou-antispider.html");
         }},
        {"sogou antispider page with status 200", EngineId::Sogou,
         [&](const EngineQuery&) {
             return fixture(200, "sogou-antispider.html");
         }},
        {"sogou 403 with a results page", EngineId::Sogou,
         [&](const EngineQuery&) {
             return Reply{403, "text/html; charset=utf-8", results(EngineId::Sogou), {}};
         }},
        {"google redirect to /sorry/ answered 429", EngineId::Google,
         [&](const EngineQuery& q) {
             return q.engine ? Reply{302, "", "", "/sorry/index?continue=x"} : fixture(429, "google-sorry.html");
         }},
        {"google redirect to /sorry/ answered 200 with bold text", EngineId::Google,
         [&](const EngineQuery& q) {
             return q.engine ? Reply{302, "", "", "/sorry/index?continue=x"}
                             : Reply{200, "text/html; charset=utf-8", results(EngineId::Google), {}};
         }},
        {"google unusual-traffic page with status 200", EngineId::Google,
         [&](const EngineQuery&) {
             return fixture(200, "google-sorry.html");
         }},
        {"google enablejs page", EngineId::Google,
         [&](const EngineQuery&) {
             return fixture(200, "google-enablejs.html");
         }},
        {"360 429 with a results page", EngineId::So360,
         [&](const EngineQuery&) {
             return Reply{429, "text/html; charset=utf-8", results(EngineId::So360), {}};
         }},
        {"360 503 with an empty body", EngineId::So360,
         [&](const EngineQuery&) {
             return Reply{503, "text/html", "", {}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngines engines(c.answer);
        const EngineProfile profile = engines.profile(c.engine);
        FakeWindow window(article.text());
        window.answerWith({false, false});
        EXPECT_EQ(runOnce(profile, window), RunOutcome::Stopped);
        EXPECT_EQ(window.summary().stopReason, StopReason::Refused);
        ASSERT_EQ(window.questions().size(), 1u);
        EXPECT_EQ(window.questions()[0], std::make_pair(profile.blockMessage, profile.blockTitle));
        EXPECT_EQ(window.asked()[0].failure, FetchFailure::Refused);
        expectBareRow(window.rows().at(0), 1, article.segments[0]);
        EXPECT_EQ(window.value(), "");
    }
}

// Baidu's captcha lives on another host. The test routes that host through the local server as an
// HTTP proxy (the fetch honours the standard proxy variables), which serves a page that would pass
// for results; the final host alone makes it a refusal.
TEST(CheckRun, BaiduRedirectToItsCaptchaHostIsABlock) {
    const TestArticle article(1, 10);
    const std::string six = leadingChars(article.segments[0], 6);
    std::atomic<int> captchaRequests{0};
    FakeEngines engines([&](const EngineQuery& q) {
        if (q.engine) {
            return Reply{302, "", "", "http://wappass.baidu.com/static/captcha/tuxing.html?ak=1"};
        }
        if (q.target.starts_with("http://wappass.baidu.com/")) {
            ++captchaRequests;
        }
        return page(EngineId::Baidu, {six});
    });
    const ScopedEnv proxy("http_proxy", "http://" + engines.host());
    const ScopedEnv direct("no_proxy", "127.0.0.1");
    const ScopedEnv directUpper("NO_PROXY", "127.0.0.1");

    const EngineProfile profile = engines.profile(EngineId::Baidu);
    FakeWindow window(article.text());
    window.answerWith({false});
    EXPECT_EQ(runOnce(profile, window), RunOutcome::Stopped);
    EXPECT_EQ(captchaRequests, 1) << "the redirect reached the captcha host through the proxy";
    EXPECT_EQ(window.questions().size(), 1u);
    expectBareRow(window.rows().at(0), 1, article.segments[0]);
}

// ---- The block message ------------------------------------------------------------------------

// OK on every block: every segment gets its row, unchecked, and the run has no value, for every
// engine (360 Search included: a page that could not be had is no evidence either way).
TEST(CheckRun, BlockAnsweredOkOnEverySegment) {
    const TestArticle article(3, 10);
    FakeEngines engines([](const EngineQuery&) { return Reply{200, "text/html", "", {}}; });
    for (EngineId id : AllEngines) {
        const EngineProfile profile = engines.profile(id);
        SCOPED_TRACE(profile.key);
        FakeWindow window(article.text());
        EXPECT_EQ(runOnce(profile, window), RunOutcome::Unchecked);
        EXPECT_EQ(window.questions().size(), static_cast<std::size_t>(3 * profile.pagesPerSegment));
        const auto rows = window.rows();
        ASSERT_EQ(rows.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const std::string& segment = article.segments[static_cast<std::size_t>(i)];
            expectUncheckedRow(rows[static_cast<std::size_t>(i)], i + 1, segment,
                               buildQueryAddress(profile, gbk(segment), profile.pagesPerSegment));
        }
        EXPECT_EQ(window.summary().checkedCount, 0);
        EXPECT_EQ(window.value(), "");
        EXPECT_TRUE(window.opened().empty());
    }
}

// Cancel on the third segment's block: rows 1 and 2 complete, row 3 bare, no value, start button
// back; Sogou opens the third segment's address, the others open nothing.
TEST(CheckRun, BlockCancelledOnTheThirdSegment) {
    const TestArticle article(4, 10);
    FakeEngines engines([&article](const EngineQuery& q) {
        const int i = article.indexOf(q.text);
        if (i == 2) {
            return Reply{200, "text/html", "", {}};
        }
        return page(*q.engine, {leadingChars(article.segments[static_cast<std::size_t>(i)], 6)});
    });
    for (EngineId id : AllEngines) {
        const EngineProfile profile = engines.profile(id);
        SCOPED_TRACE(profile.key);
        FakeWindow window(article.text());
        // 360 Search asks after each of the third segment's two pages; Cancel on the second.
        window.answerWith(id == EngineId::So360 ? std::vector<bool>{true, false} : std::vector<bool>{false});
        EXPECT_EQ(runOnce(profile, window), RunOutcome::Stopped);
        const auto rows = window.rows();
        ASSERT_EQ(rows.size(), 3u);
        for (int i = 0; i < 2; ++i) {
            const std::string& segment = article.segments[static_cast<std::size_t>(i)];
            expectFullRow(rows[static_cast<std::size_t>(i)], i + 1, segment, id == EngineId::So360 ? 2 : 1,
                          buildQueryAddress(profile, gbk(segment), profile.pagesPerSegment));
        }
        expectBareRow(rows[2], 3, article.segments[2]);
        EXPECT_EQ(window.value(), "");
        EXPECT_EQ(window.hint(), "");
        const GbkText third = buildQueryAddress(profile, gbk(article.segments[2]), profile.pagesPerSegment);
        EXPECT_EQ(window.opened(), id == EngineId::Sogou ? std::vector<GbkText>{third} : std::vector<GbkText>{});
    }
}

// ---- Articles without text and the segment length ---------------------------------------------

TEST(CheckRun, EmptyArticleShowsTheMessageAndLeavesTheGrid) {
    FakeEngines engines([](const EngineQuery& q) { return page(*q.engine, {}); });
    const EngineProfile profile = engines.profile(EngineId::Baidu);
    FakeWindow window{GbkText{}};
    EXPECT_EQ(runOnce(profile, window), RunOutcome::EmptyArticle);
    ASSERT_EQ(window.messages().size(), 1u);
    EXPECT_EQ(window.messages()[0], std::make_pair(gbk("请拷贝待检测文章"), gbk("提示")));
    const std::vector<std::string> expected = {"showMessage", "runFinished"};
    EXPECT_EQ(window.log(), expected);
    EXPECT_TRUE(engines.queries().empty());
}

// An article of ASCII only passes the empty test but prepares to nothing: the count shows 0, the
// grid is cleared, nothing is queried and there is no value (0 of 0 has none).
TEST(CheckRun, ArticleWithoutChineseTextHasNoScore) {
    FakeEngines engines([](const EngineQuery& q) { return page(*q.engine, {}); });
    for (EngineId id : AllEngines) {
        const EngineProfile profile = engines.profile(id);
        SCOPED_TRACE(profile.key);
        FakeWindow window(GbkText("An English article, 2024.\r\n"));
        EXPECT_EQ(runOnce(profile, window), RunOutcome::NoText);
        EXPECT_EQ(window.charCount(), 0);
        EXPECT_EQ(window.value(), "");
        EXPECT_TRUE(window.rows().empty());
        EXPECT_EQ(window.log(), (std::vector<std::string>{"runStarted", "runFinished"}));
    }
    EXPECT_TRUE(engines.queries().empty());
}

// 段落字数 from the settings file: 0, negative, empty or not a number fall back to 38; above 38 is
// lowered to 38.
TEST(CheckRun, SegmentLengthFromTheSettingsFile) {
    struct Case {
        const char* value;
        int segments;
        int firstLength;
    };
    const Case cases[] = {{"38", 2, 38}, {"50", 2, 38}, {"20", 4, 20},  {"0", 2, 38},
                          {"-5", 2, 38}, {"", 2, 38},   {"abc", 2, 38}, {"１０", 8, 10}};
    const TestArticle article(1, 76);
    FakeEngines engines([](const EngineQuery& q) { return page(*q.engine, {}); });
    const EngineProfile profile = engines.profile(EngineId::Baidu);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("段落字数=") + c.value);
        ScratchDir dir;
        FakeWindow window(article.text());
        EXPECT_EQ(runOnce(profile, window, std::nullopt, settingsWithSegmentLength(dir, c.value)), RunOutcome::Scored);
        const auto rows = window.rows();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.segments));
        EXPECT_EQ(rows[0].cells.at(1), gbk(poolText(0, c.firstLength)));
    }
    // Without a settings file the default applies.
    FakeWindow window(article.text());
    runOnce(profile, window, std::nullopt, "/nonexistent/配置.ini");
    EXPECT_EQ(window.rows().size(), 2u);
}

// ---- Runs side by side ------------------------------------------------------------------------

// Joins the threads and releases a held run on every way out of a test.
struct RunThreads {
    std::vector<std::thread> threads;
    std::function<void()> release;
    ~RunThreads() {
        if (release) {
            release();
        }
        for (auto& t : threads) {
            if (t.joinable()) {
                t.join();
            }
        }
    }
};

// Three engines at once: each engine's first query waits at the server until the other two have
// sent theirs, which only happens when the runs really proceed side by side.
TEST(CheckRun, ThreeEnginesRunAtOnce) {
    const TestArticle article(3, 10);
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<EngineId> seen;
    std::atomic<bool> metTogether{true};
    auto score = scoringScript(article, {1});
    FakeEngines engines([&](const EngineQuery& q) {
        if (q.engine) {
            std::unique_lock lock(mutex);
            seen.insert(*q.engine);
            arrived.notify_all();
            if (!arrived.wait_for(lock, 15s, [&] { return seen.size() == 3; })) {
                metTogether = false;
            }
        }
        return score(q);
    });
    const EngineId ids[] = {EngineId::Baidu, EngineId::So360, EngineId::Sogou};
    std::map<EngineId, FakeWindow> windows;
    for (EngineId id : ids) {
        windows.try_emplace(id, article.text());
    }
    {
        RunThreads runs;
        for (EngineId id : ids) {
            runs.threads.emplace_back(
                [&, id] { EXPECT_EQ(runOnce(engines.profile(id), windows.at(id)), RunOutcome::Scored); });
        }
    }
    EXPECT_TRUE(metTogether) << "the runs did not query at the same time";
    for (EngineId id : ids) {
        const EngineProfile profile = engines.profile(id);
        SCOPED_TRACE(profile.key);
        const FakeWindow& window = windows.at(id);
        const auto rows = window.rows();
        ASSERT_EQ(rows.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const std::string& segment = article.segments[static_cast<std::size_t>(i)];
            // 360 Search finds the hit on both of its pages.
            expectFullRow(rows[static_cast<std::size_t>(i)], i + 1, segment, i == 1 ? profile.pagesPerSegment : 0,
                          buildQueryAddress(profile, gbk(segment), profile.pagesPerSegment));
        }
        EXPECT_EQ(window.value(), "66.67%");
    }
}

// ---- Failures by kind, unchecked segments and the stop ------------------------------------------

std::string httpReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A network failure is tried once more after the pause: a server that drops the first connection
// and answers the second gives a scored segment and asks nothing.
TEST(CheckRun, NetworkFailureIsTriedOnceMore) {
    const TestArticle article(1, 10);
    ScriptedConnections server(
        {{"", {}}, {httpReply(resultsPage(EngineId::Baidu, {leadingChars(article.segments[0], 6)})), {}}});
    EngineProfile profile = profileOf(EngineId::Baidu);
    profile.searchHost = server.host();
    profile.scheme = "http";
    FakeWindow window(article.text());
    EXPECT_EQ(runOnce(profile, window), RunOutcome::Scored);
    EXPECT_TRUE(window.asked().empty());
    EXPECT_EQ(server.connections(), 2);
    expectFullRow(window.rows().at(0), 1, article.segments[0], 1,
                  buildQueryAddress(profile, gbk(article.segments[0]), 1));
}

// Each failure answered OK leaves its segment unchecked with its kind, and the value counts only
// the checked segments: 2 original of 3 checked, 1 unchecked.
TEST(CheckRun, UncheckedSegmentsStayOutOfTheValue) {
    struct Case {
        const char* name;
        std::function<Reply(const EngineQuery&)> failing; // the answer to the third segment
        FetchFailure failure;
        RunQuestion::Kind kind;
    };
    const std::string tooLarge(17u << 20, 'x');
    const Case cases[] = {
        {"refusal",
         [](const EngineQuery&) {
             return Reply{429, "text/html", "slow down", {}};
         },
         FetchFailure::Refused, RunQuestion::Kind::Blocked},
        {"empty page",
         [](const EngineQuery&) {
             return Reply{200, "text/html", "", {}};
         },
         FetchFailure::EmptyPage, RunQuestion::Kind::Blocked},
        {"body over the cap",
         [&](const EngineQuery&) {
             return Reply{200, "text/html", tooLarge, {}};
         },
         FetchFailure::TooLarge, RunQuestion::Kind::NetworkFailure},
    };
    const TestArticle article(4, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto score = scoringScript(article, {0});
        FakeEngines engines(
            [&](const EngineQuery& q) { return article.indexOf(q.text) == 2 ? c.failing(q) : score(q); });
        const EngineProfile profile = engines.profile(EngineId::Baidu);
        FakeWindow window(article.text());
        EXPECT_EQ(runOnce(profile, window), RunOutcome::Scored);
        ASSERT_EQ(window.asked().size(), 1u);
        EXPECT_EQ(window.asked()[0].kind, c.kind);
        EXPECT_EQ(window.asked()[0].failure, c.failure);
        EXPECT_EQ(window.asked()[0].row, 3);
        const GbkText third = buildQueryAddress(profile, gbk(article.segments[2]), 1);
        expectUncheckedRow(window.rows().at(2), 3, article.segments[2], third);
        EXPECT_EQ(window.results().at(2).state, SegmentState::Unchecked);
        EXPECT_EQ(window.results().at(2).failure, c.failure);
        const RunSummary summary = window.summary();
        EXPECT_EQ(summary.checkedCount, 3);
        EXPECT_EQ(summary.originalCount, 2);
        EXPECT_EQ(summary.segmentTotal, 4);
        EXPECT_EQ(summary.caption, "66.67%");
        EXPECT_EQ(window.value(), "66.67%*");
        EXPECT_EQ(window.hint(), gbk("已经合格，有待提升\n已查 3/4 段，1 段未能查询"));
        EXPECT_TRUE(window.opened().empty());
    }
}

// A run with every segment checked shows its value as before: no mark, the grade alone.
TEST(CheckRun, FullCoverageShowsThePlainValue) {
    RunSummary summary;
    summary.outcome = RunOutcome::Scored;
    summary.originalCount = 2;
    summary.checkedCount = 3;
    summary.segmentTotal = 3;
    summary.caption = scoreCaption(2, 3);
    summary.grade = scoreGrade(scorePercent(2, 3));
    EXPECT_EQ(valueLabelText(summary), "66.67%");
    EXPECT_EQ(valueLabelHint(summary), gbk("已经合格，有待提升"));
    summary.caption.clear();
    EXPECT_EQ(valueLabelText(summary), "");
    EXPECT_EQ(valueLabelHint(summary), "");
}

// Rewordings leave the value as the literal rule makes it; the tooltip adds the value counting them.
TEST(CheckRun, RewordingsShowInTheHintOnly) {
    RunSummary summary;
    summary.outcome = RunOutcome::Scored;
    summary.originalCount = 2;
    summary.checkedCount = 4;
    summary.segmentTotal = 4;
    summary.rewordedCount = 1;
    summary.caption = scoreCaption(2, 4);
    summary.grade = scoreGrade(scorePercent(2, 4));
    summary.rewordedCaption = scoreCaption(1, 4);
    EXPECT_EQ(valueLabelText(summary), "50%");
    EXPECT_EQ(valueLabelHint(summary), gbk("别灰心额，还需努力\n改写后 25%：1 段为改写（洗稿）"));
}

// Where a result repeats the segment literally the rewording test is not asked; where none does, the
// most similar rewording among the titles and snippets is kept, with where it leads.
TEST(CheckRun, FindRewordingPicksTheMostSimilarResult) {
    const GbkText segment = gbk("牠们主要呈深褐色，颈部及胸部有白色斑点，尾巴长");
    std::vector<SearchResult> results(3);
    results[0].title = gbk("无关的网页");
    results[0].snippet = gbk("今天天气很好，我们一起去公园散步吧");
    results[1].title = gbk("紫冠雉");
    results[1].link = "https://birds.example/a";
    results[1].snippet = gbk("牠们一直主要呈古铜色，颈项和胸部有白色点子，尾部长");
    results[2].title = gbk("牠们主要呈深褐色，颈项和胸部有白色斑点，尾巴长");
    results[2].link = "/url?q=https://birds.example/b&sa=U";
    const std::optional<RewordedFind> found = findRewording(segment, results);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, results[2].title) << "the title is the closer rewording";
    EXPECT_EQ(found->address, "https://birds.example/b");
    EXPECT_EQ(found->passage, results[2].title);
    EXPECT_GT(found->similarity, 0.8);
    results.erase(results.begin() + 1, results.end());
    EXPECT_FALSE(findRewording(segment, results));
    EXPECT_EQ(similarityText(0.52631), "0.5263");
}

// Cancel on the network question ends the run without a value, at that segment.
TEST(CheckRun, NetworkQuestionCancelledEndsTheRun) {
    const TestArticle article(3, 10);
    auto score = scoringScript(article, {});
    const std::string tooLarge(17u << 20, 'x');
    FakeEngines engines([&](const EngineQuery& q) {
        return article.indexOf(q.text) == 1 ? Reply{200, "text/html", tooLarge, {}} : score(q);
    });
    const EngineProfile profile = engines.profile(EngineId::Sogou);
    FakeWindow window(article.text());
    window.answerWith({false});
    EXPECT_EQ(runOnce(profile, window), RunOutcome::Stopped);
    EXPECT_EQ(window.summary().stopReason, StopReason::Network);
    EXPECT_EQ(window.summary().stopFailure, FetchFailure::TooLarge);
    ASSERT_EQ(window.rows().size(), 2u);
    expectBareRow(window.rows()[1], 2, article.segments[1]);
    EXPECT_TRUE(window.opened().empty()) << "Sogou opens its address only after its block message";
    EXPECT_EQ(window.value(), "");
}

// A stop ends the run at once wherever it waits: in a transfer to a silent server, in the pause
// before a second try, and in a question (which the window closes as Cancel). The rows written
// stay; the current one keeps its number and text.
TEST(CheckRun, StopEndsTheRunAtOnce) {
    const TestArticle article(3, 10);
    enum class Where { Transfer, Pause, Question };
    for (Where where : {Where::Transfer, Where::Pause, Where::Question}) {
        SCOPED_TRACE(static_cast<int>(where));
        auto score = scoringScript(article, {});
        std::promise<void> reached;
        std::once_flag once;
        auto arrive = [&] {
            std::call_once(once, [&] { reached.set_value(); });
        };
        std::atomic<bool> release{false};
        FakeEngines engines([&](const EngineQuery& q) {
            if (article.indexOf(q.text) != 1) {
                return score(q);
            }
            if (where == Where::Transfer) {
                arrive();
                for (int i = 0; i < 500 && !release; ++i) {
                    std::this_thread::sleep_for(10ms);
                }
                return score(q);
            }
            return Reply{200, "text/html", where == Where::Pause ? std::string(17u << 20, 'x') : std::string(), {}};
        });
        const EngineProfile profile = engines.profile(EngineId::Baidu);
        FakeWindow window(article.text());
        std::stop_source stop;
        window.onQuestion([&](const GbkText&) {
            arrive();
            stop.request_stop();
        });
        CheckRunInput input;
        input.article = window.article();
        input.segmentLength = 10;
        input.retryPause = where == Where::Pause ? 20s : 50ms;
        const auto route = standardRoute(profile);
        RunSummary summary;
        std::thread run([&] { summary = checkRun(profile, input, *route, window, window, stop.get_token()); });
        std::future<void> reachedFuture = reached.get_future();
        if (where == Where::Pause) {
            // The first try of segment 2 fails; the run then pauses before its second try.
            for (int i = 0; i < 500 && engines.queries().size() < 2; ++i) {
                std::this_thread::sleep_for(10ms);
            }
            std::this_thread::sleep_for(200ms);
        } else {
            EXPECT_EQ(reachedFuture.wait_for(20s), std::future_status::ready);
        }
        const auto stoppedAt = std::chrono::steady_clock::now();
        stop.request_stop();
        run.join();
        release = true;
        const auto took = std::chrono::steady_clock::now() - stoppedAt;
        EXPECT_LT(took, 1s) << "the run took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                            << " ms to end";
        EXPECT_EQ(summary.outcome, RunOutcome::Stopped);
        EXPECT_EQ(summary.stopReason, StopReason::User);
        const auto rows = window.rows();
        ASSERT_EQ(rows.size(), 2u);
        expectFullRow(rows[0], 1, article.segments[0], 0, buildQueryAddress(profile, gbk(article.segments[0]), 1));
        expectBareRow(rows[1], 2, article.segments[1]);
        EXPECT_EQ(window.value(), "");
    }
}

// ---- A passed challenge and the pace --------------------------------------------------------------

// A challenge the user passed (TryAgain) fetches the same page again; the engine now answers, and
// the segment is scored as if it had never been refused.
TEST(CheckRun, PassedChallengeFetchesTheSamePageAgain) {
    const TestArticle article(2, 10);
    std::atomic<int> refusals{1};
    auto score = scoringScript(article, {0});
    FakeEngines engines([&](const EngineQuery& q) {
        if (q.engine && refusals.fetch_sub(1) > 0) {
            return Reply{302, "", "", "/antispider/?from=x"};
        }
        return q.engine ? score(q) : Reply{200, "text/html", fixturePage("sogou-antispider.html"), {}};
    });
    const EngineProfile profile = engines.profile(EngineId::Sogou);
    FakeWindow window(article.text());
    window.answerWithChoices({QuestionAnswer::TryAgain});
    EXPECT_EQ(runOnce(profile, window), RunOutcome::Scored);
    ASSERT_EQ(window.asked().size(), 1u);
    EXPECT_EQ(window.asked()[0].failure, FetchFailure::Refused);
    EXPECT_NE(window.asked()[0].refusedAddress.find("/antispider/"), std::string::npos)
        << "the challenge's address, where the user can pass it";
    EXPECT_EQ(window.value(), "50%");
    EXPECT_EQ(engines.queries(EngineId::Sogou).size(), 3u);
}

std::vector<long long> gapsInMilliseconds(const std::vector<EngineQuery>& queries) {
    std::vector<long long> gaps;
    for (std::size_t i = 1; i < queries.size(); ++i) {
        gaps.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(queries[i].at - queries[i - 1].at).count());
    }
    return gaps;
}

// The pace between queries, measured on the server's clock: at least the pace, at most 30% more
// (and some slack for the machine).
TEST(CheckRun, QueriesKeepThePace) {
    const TestArticle article(4, 10);
    FakeEngines engines(scoringScript(article, {}));
    const EngineProfile profile = engines.profile(EngineId::Baidu);
    FakeWindow window(article.text());
    CheckRunInput input;
    input.pace = 150ms;
    EXPECT_EQ(runWith(profile, window, 10, {}, {}, input).outcome, RunOutcome::Scored);
    const auto gaps = gapsInMilliseconds(engines.queries());
    ASSERT_EQ(gaps.size(), 3u);
    for (long long gap : gaps) {
        EXPECT_GE(gap, 145);
        EXPECT_LE(gap, 150 * 13 / 10 + 150);
    }
}

// After a refusal answered OK the pause doubles, from the minimum up to the maximum, and after ten
// segments without a refusal it is the configured pace again.
TEST(CheckRun, RefusalsSlowTheEngineDown) {
    const TestArticle article(15, 4);
    auto score = scoringScript(article, {});
    FakeEngines engines([&](const EngineQuery& q) {
        return article.indexOf(q.text) < 4 ? Reply{429, "text/html", "slow down", {}} : score(q);
    });
    const EngineProfile profile = engines.profile(EngineId::Baidu);
    FakeWindow window(article.text());
    CheckRunInput input;
    input.minimumBackOff = 100ms;
    input.maximumBackOff = 300ms;
    EXPECT_EQ(runWith(profile, window, 4, {}, {}, input).outcome, RunOutcome::Scored);
    EXPECT_EQ(window.asked().size(), 4u);
    const auto gaps = gapsInMilliseconds(engines.queries());
    ASSERT_EQ(gaps.size(), 14u);
    // Segments 1 to 4 refused: the pause before 2 is 100 ms, before 3 200 ms, then 300 ms (the cap).
    const long long atLeast[] = {100, 200, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300};
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_GE(gaps[i], atLeast[i] - 5) << "before query " << i + 2;
        EXPECT_LE(gaps[i], atLeast[i] * 13 / 10 + 150) << "before query " << i + 2;
    }
    // Ten calm segments (5 to 14) later, the configured pace (none) is back.
    EXPECT_LT(gaps[13], 100) << "before query 15";
}

// A stop ends a pause at once.
TEST(CheckRun, StopEndsAPause) {
    const TestArticle article(3, 10);
    FakeEngines engines(scoringScript(article, {}));
    const EngineProfile profile = engines.profile(EngineId::Baidu);
    FakeWindow window(article.text());
    CheckRunInput input;
    input.pace = 20s;
    std::stop_source stop;
    RunSummary summary;
    std::thread run([&] { summary = runWith(profile, window, 10, {}, stop.get_token(), input); });
    for (int i = 0; i < 500 && engines.queries().empty(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(100ms);
    const auto stoppedAt = std::chrono::steady_clock::now();
    stop.request_stop();
    run.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 1s);
    EXPECT_EQ(summary.stopReason, StopReason::User);
    EXPECT_EQ(engines.queries().size(), 1u);
    EXPECT_EQ(window.rows().size(), 2u);
}

// ---- Suspension after refusals in a row ------------------------------------------------------------

// Refusals answered OK slow the engine down; the fifth in a row (no page had between them) suspends
// it: that segment is unchecked as refused without a question, every later one as suspended
// without a query (with the address it would have queried), the user is told once, and what was
// checked before still makes the value. A page had in between starts the count again.
TEST(CheckRun, RefusalsInARowSuspendTheEngine) {
    struct Case {
        const char* name;
        std::set<int> refused; // segment indexes the engine refuses
        int segments;
        int questions;
        int queries;
        int suspendedFrom; // first row left unqueried; 0: not suspended
        RunOutcome outcome;
    };
    const Case cases[] = {
        {"every query refused", {0, 1, 2, 3, 4, 5, 6, 7}, 8, 4, 5, 6, RunOutcome::Unchecked},
        {"after a scored segment", {1, 2, 3, 4, 5, 6}, 8, 4, 6, 7, RunOutcome::Scored},
        {"a page in between starts the count again", {0, 1, 2, 3, 5, 6, 7, 8}, 10, 8, 10, 0, RunOutcome::Scored},
        {"four in a row are not enough", {0, 1, 2, 3}, 6, 4, 6, 0, RunOutcome::Scored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestArticle article(c.segments, 4);
        auto score = scoringScript(article, {});
        FakeEngines engines([&](const EngineQuery& q) {
            return c.refused.count(article.indexOf(q.text)) ? Reply{429, "text/html", "slow down", {}} : score(q);
        });
        const EngineProfile profile = engines.profile(EngineId::Baidu);
        FakeWindow window(article.text());
        CheckRunInput input;
        input.minimumBackOff = 10ms;
        input.maximumBackOff = 20ms;
        const RunSummary summary = runWith(profile, window, 4, {}, {}, input);
        EXPECT_EQ(summary.outcome, c.outcome);
        EXPECT_EQ(summary.suspended, c.suspendedFrom > 0);
        EXPECT_EQ(window.asked().size(), static_cast<std::size_t>(c.questions));
        EXPECT_EQ(engines.queries().size(), static_cast<std::size_t>(c.queries));
        const auto results = window.results();
        ASSERT_EQ(results.size(), static_cast<std::size_t>(c.segments)) << "every segment gets its row";
        for (const SegmentResult& r : results) {
            SCOPED_TRACE(r.row);
            const bool wasRefused = c.refused.count(r.row - 1) > 0;
            const bool unqueried = c.suspendedFrom > 0 && r.row >= c.suspendedFrom;
            EXPECT_EQ(r.state == SegmentState::Unchecked, wasRefused || unqueried);
            EXPECT_EQ(r.failure, unqueried    ? FetchFailure::Suspended
                                 : wasRefused ? FetchFailure::Refused
                                              : FetchFailure::None);
            EXPECT_EQ(r.queryAddress, buildQueryAddress(profile, r.text, 1));
        }
        if (c.suspendedFrom > 0) {
            ASSERT_EQ(window.messages().size(), 1u);
            EXPECT_EQ(window.messages()[0].first, gbk("百度连续拒绝查询，已暂停本引擎；其余段落未查"));
            EXPECT_EQ(window.log().back(), "runFinished");
        } else {
            EXPECT_TRUE(window.messages().empty());
        }
    }
}

// No back-off (a ceiling of 0): the pace stays what it is after refusals, and the engine is still
// suspended after five in a row. The pauses are reported before they begin.
TEST(CheckRun, WithoutBackOffThePaceStays) {
    const TestArticle article(7, 4);
    FakeEngines engines([](const EngineQuery&) { return Reply{429, "text/html", "slow down", {}}; });
    const EngineProfile profile = engines.profile(EngineId::Baidu);
    FakeWindow window(article.text());
    CheckRunInput input;
    input.pace = 30ms;
    input.minimumBackOff = 0ms;
    input.maximumBackOff = 0ms;
    const RunSummary summary = runWith(profile, window, 4, {}, {}, input);
    EXPECT_TRUE(summary.suspended);
    EXPECT_EQ(engines.queries().size(), 5u);
    const auto gaps = gapsInMilliseconds(engines.queries());
    for (long long gap : gaps) {
        EXPECT_GE(gap, 25);
        EXPECT_LE(gap, 30 * 13 / 10 + 150);
    }
    const auto pauses = window.pauses();
    ASSERT_EQ(pauses.size(), 4u) << "one before each query but the first";
    for (auto pause : pauses) {
        EXPECT_GE(pause, 30ms);
        EXPECT_LE(pause, 39ms);
    }
}

// The back-off's pauses are reported with their length as they begin: 100, 200, then 300 ms (the
// ceiling), each with up to 30% more.
TEST(CheckRun, BackOffPausesAreReported) {
    const TestArticle article(5, 4);
    auto score = scoringScript(article, {});
    FakeEngines engines([&](const EngineQuery& q) {
        return article.indexOf(q.text) < 3 ? Reply{429, "text/html", "slow down", {}} : score(q);
    });
    const EngineProfile profile = engines.profile(EngineId::Baidu);
    FakeWindow window(article.text());
    CheckRunInput input;
    input.minimumBackOff = 100ms;
    input.maximumBackOff = 300ms;
    EXPECT_EQ(runWith(profile, window, 4, {}, {}, input).outcome, RunOutcome::Scored);
    const auto pauses = window.pauses();
    ASSERT_EQ(pauses.size(), 4u);
    const std::chrono::milliseconds expected[] = {100ms, 200ms, 300ms, 300ms};
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        EXPECT_GE(pauses[i], expected[i]) << i;
        EXPECT_LE(pauses[i], expected[i] * 13 / 10) << i;
    }
}

// A browser's page may send the engine several requests (a shell that reloads itself, redirects):
// each counts against the pace, so the pause after such a page is as long as that many queries'.
TEST(CheckRun, EveryRequestToTheEngineCountsAgainstThePace) {
    class SeveralRequests : public PageRoute {
    public:
        explicit SeveralRequests(std::unique_ptr<PageRoute> inner) : inner_(std::move(inner)) {}
        FetchedPage fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) override {
            FetchedPage page = inner_->fetch(profile, address, std::move(stop));
            page.requests = 4;
            return page;
        }

    private:
        std::unique_ptr<PageRoute> inner_;
    };
    const TestArticle article(3, 10);
    FakeEngines engines(scoringScript(article, {}));
    const EngineProfile profile = engines.profile(EngineId::Baidu);
    FakeWindow window(article.text());
    CheckRunInput input;
    input.article = window.article();
    input.segmentLength = 10;
    input.pace = 50ms;
    SeveralRequests route(standardRoute(profile));
    EXPECT_EQ(checkRun(profile, input, route, window, window, {}).outcome, RunOutcome::Scored);
    const auto pauses = window.pauses();
    ASSERT_EQ(pauses.size(), 2u);
    for (const auto pause : pauses) {
        EXPECT_GE(pause, 4 * 50ms); // the pace, and three more queries' worth
        EXPECT_LE(pause, 4 * 50ms + 50ms * 3 / 10);
    }
}

} // namespace
