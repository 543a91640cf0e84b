// Proxies per engine: the rotation on a refusal in process, and the built checker through a real
// forward proxy (tinyproxy, started on a free port) whose log shows every query that passed.

#include "batch_support.h"

#include "../web/test_servers.h"

#include "engines/proxy_route.h"
#include "checks/report_format.h"
#include "config/proxy_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>

namespace {

using namespace batchtest;

// A route that answers from a script and counts its fetches.
class ScriptedRoute : public PageRoute {
public:
    explicit ScriptedRoute(std::vector<bool> refusals) : refusals_(std::move(refusals)) {}
    FetchedPage fetch(const EngineProfile&, const GbkText&, std::stop_token) override {
        const bool refuse = fetches_ < refusals_.size() ? refusals_[fetches_] : false;
        ++fetches_;
        FetchedPage page;
        page.status = refuse ? 429 : 200;
        page.body = refuse ? "" : "<html>results</html>";
        return page;
    }
    std::size_t fetches() const { return fetches_; }

private:
    std::vector<bool> refusals_; // per fetch: whether it is refused; fetches past the list are not
    std::size_t fetches_ = 0;
};

TEST(ProxyRotation, MovesToTheNextProxyOnARefusal) {
    struct Case {
        const char* name;
        std::vector<std::vector<bool>> refusals; // per proxy, per fetch
        int pages;
        bool lastRefused;
        std::vector<std::size_t> fetches;
        std::vector<std::string> moves;
        std::size_t current;
    };
    const std::vector<Case> cases = {
        {"no refusal: the first proxy only", {{}, {}}, 3, false, {3, 0}, {}, 0},
        {"a refusal: the next proxy, which keeps the later pages",
         {{true}, {}},
         3,
         false,
         {1, 3},
         {"http://***@a:1 -> socks5://b:2"},
         1},
        {"every proxy refuses: the refusal reaches the run",
         {{true}, {true}, {true}},
         1,
         true,
         {1, 1, 1},
         {"http://***@a:1 -> socks5://b:2", "socks5://b:2 -> c:3"},
         2},
        {"from the last proxy back to the first",
         {{true, false}, {false, true}, {true}},
         3,
         false,
         {3, 2, 1},
         {"http://***@a:1 -> socks5://b:2", "socks5://b:2 -> c:3", "c:3 -> http://***@a:1"},
         0},
    };
    const EngineProfile& baidu = engineProfiles()[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> proxies = {"http://u:secret@a:1", "socks5://b:2", "c:3"};
        proxies.resize(c.refusals.size());
        std::vector<std::unique_ptr<PageRoute>> routes;
        std::vector<ScriptedRoute*> scripted;
        for (const auto& refusals : c.refusals) {
            auto route = std::make_unique<ScriptedRoute>(refusals);
            scripted.push_back(route.get());
            routes.push_back(std::move(route));
        }
        std::vector<std::string> moves;
        ProxyRotationRoute rotation(
            std::move(routes), proxies,
            [&](const std::string& from, const std::string& to) { moves.push_back(from + " -> " + to); },
            ProxyBackOff{1ms, 4ms});
        FetchedPage last;
        for (int i = 0; i < c.pages; ++i) {
            last = rotation.fetch(baidu, "http://www.baidu.com/s?wd=x", {});
        }
        EXPECT_EQ(refusedPage(baidu, last), c.lastRefused);
        for (std::size_t p = 0; p < scripted.size(); ++p) {
            EXPECT_EQ(scripted[p]->fetches(), c.fetches[p]) << "proxy " << p;
        }
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(rotation.current(), c.current);
    }
}

// A proxy that refused is asked again only after its own back-off, which a stop ends at once.
TEST(ProxyRotation, RefusedProxyWaitsItsBackOff) {
    const EngineProfile& baidu = engineProfiles()[0];
    auto rotation = [](std::chrono::milliseconds minimum) {
        std::vector<std::unique_ptr<PageRoute>> routes;
        routes.push_back(std::make_unique<ScriptedRoute>(std::vector<bool>{true}));
        routes.push_back(std::make_unique<ScriptedRoute>(std::vector<bool>{true}));
        return ProxyRotationRoute(std::move(routes), {"a:1", "b:2"}, {}, ProxyBackOff{minimum, minimum * 4});
    };
    ProxyRotationRoute waits = rotation(300ms);
    EXPECT_TRUE(refusedPage(baidu, waits.fetch(baidu, "http://x/", {}))) << "both refused";
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(refusedPage(baidu, waits.fetch(baidu, "http://x/", {})));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms) << "b was asked again before its back-off";

    ProxyRotationRoute stopped = rotation(30s);
    stopped.fetch(baidu, "http://x/", {});
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(stopped.fetch(baidu, "http://x/", stop.get_token()).failure, FetchFailure::Stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// The Basic credentials a request carried to a proxy ("user:password"), or "none".
std::string proxyCredentials(const std::string& request) {
    for (const std::string& line : webtest::requestLines(request)) {
        const std::string field = "Proxy-Authorization: Basic ";
        if (!line.starts_with(field))
            continue;
        static const std::string Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        unsigned bits = 0;
        int count = 0;
        for (const char c : line.substr(field.size())) {
            const auto value = Alphabet.find(c);
            if (value == std::string::npos)
                break;
            bits = bits << 6 | static_cast<unsigned>(value);
            count += 6;
            if (count >= 8) {
                count -= 8;
                out += static_cast<char>((bits >> count) & 0xFF);
            }
        }
        return out;
    }
    return "none";
}

// Credentials holding URL separators, and a "/" before the last "@": the page goes to the proxy the
// settings read (the host after the last "@"), with the credentials as meant, through both transfers
// (Baidu's simple page fetch, Google's request routine).
TEST(ProxyAddresses, TransferReadsTheAddressAsTheSettingsDo) {
    webtest::RawServer proxy([](const std::string&) {
        return webtest::RawResponse{webtest::rawResponse("HTTP/1.1 200 OK", "", "<html>results</html>"), false};
    });
    const std::string at = "@127.0.0.1:" + std::to_string(proxy.port());
    struct Case {
        std::string address;
        std::string credentials; // as the proxy receives them
    };
    const std::vector<Case> cases = {
        {"http://user:p@ss#?/ x" + at, "user:p@ss#?/ x"},
        {"http://127.0.0.2/u" + at, "127.0.0.2/u:"},
        {"us%40er:50%25%zz" + at, "us@er:50%%zz"},
        {"http://user:secret" + at + "/", "user:secret"},
    };
    for (const EngineProfile* profile : {&engineProfiles()[0], &engineProfiles()[1]}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(profile->key + " " + c.address);
            ASSERT_TRUE(isProxyAddress(c.address));
            EXPECT_EQ(proxyForDisplay(c.address), (c.address.starts_with("http://") ? "http://***" : "***") + at +
                                                      (c.address.ends_with("/") ? "/" : ""));
            const std::size_t before = proxy.requests().size();
            const std::string page = "http://www." + profile->key + ".com/s?wd=x";
            const FetchedPage fetched = standardRouteWithAgent(*profile, {}, c.address)->fetch(*profile, page, {});
            EXPECT_EQ(fetched.failure, FetchFailure::None);
            const std::vector<std::string> requests = proxy.requests();
            ASSERT_EQ(requests.size(), before + 1) << "the proxy was not asked";
            EXPECT_TRUE(requests.back().starts_with("GET " + page + " ")) << requests.back();
            EXPECT_EQ(proxyCredentials(requests.back()), c.credentials);
        }
    }
}

// A SOCKS5 proxy on 127.0.0.1 (no authentication, CONNECT to an IPv4 address or a name that is an
// IPv4 address), one connection at a time, recording where each connection went.
class Socks5Proxy {
public:
    Socks5Proxy() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listenFd_, 8) == 0 &&
            ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
            thread_ = std::thread([this] { run(); });
        }
    }
    ~Socks5Proxy() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listenFd_);
    }
    std::string address() const { return "socks5://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    bool readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stop_) {
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }
    bool readExact(int fd, unsigned char* out, std::size_t n) {
        for (std::size_t got = 0; got < n;) {
            if (!readable(fd))
                return false;
            const ssize_t r = ::recv(fd, out + got, n - got, 0);
            if (r <= 0)
                return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }
    void serve(int client) {
        unsigned char head[262];
        if (!readExact(client, head, 2) || head[0] != 5 || !readExact(client, head + 2, head[1]))
            return;
        ::send(client, "\x05\x00", 2, MSG_NOSIGNAL);
        if (!readExact(client, head, 4) || head[1] != 1)
            return;
        std::string host;
        if (head[3] == 1) {
            unsigned char ip[4];
            if (!readExact(client, ip, 4))
                return;
            host = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
                   std::to_string(ip[3]);
        } else if (head[3] == 3) {
            unsigned char length = 0;
            if (!readExact(client, &length, 1) || !readExact(client, head, length))
                return;
            host.assign(reinterpret_cast<char*>(head), length);
        } else {
            return;
        }
        unsigned char portBytes[2];
        if (!readExact(client, portBytes, 2))
            return;
        const int port = portBytes[0] << 8 | portBytes[1];
        {
            std::lock_guard lock(mutex_);
            targets_.push_back(host + ":" + std::to_string(port));
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<uint16_t>(port));
        const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::inet_pton(AF_INET, host.c_str(), &target.sin_addr) != 1 ||
            ::connect(upstream, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            ::send(client, "\x05\x04\x00\x01\0\0\0\0\0\0", 10, MSG_NOSIGNAL);
            ::close(upstream);
            return;
        }
        ::send(client, "\x05\x00\x00\x01\0\0\0\0\0\0", 10, MSG_NOSIGNAL);
        pollfd both[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        char buffer[8192];
        while (!stop_) {
            if (::poll(both, 2, 20) <= 0)
                continue;
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                if (both[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::recv(both[i].fd, buffer, sizeof buffer, 0);
                    closed = n <= 0 || ::send(both[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n;
                }
            }
            if (closed)
                break;
        }
        ::close(upstream);
    }
    void run() {
        while (readable(listenFd_)) {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd >= 0) {
                serve(fd);
                ::close(fd);
            }
        }
    }

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
};

// The settings file beside the checker with a line of the section 网络 added (UTF-8 given).
void addNetworkSetting(const Checker& checker, const std::string& lineUtf8) {
    const auto path = checker.directory() / SettingsFileName;
    writeFile(path, readAll(path) + gbk("[网络]\r\n" + lineUtf8 + "\r\n"));
}

std::string articleFile(const Checker& checker) {
    const auto file = checker.directory() / "article.txt";
    writeFile(file, articleText(0));
    return file.string();
}

// Baidu's proxy from the settings (with credentials), Google's from --proxy: every query of both
// reaches the engines through the proxy, whose log shows each one; the credentials are nowhere in
// what the checker writes. Baidu goes through the simple page fetch, Google through the request
// routine, so both transfers are covered.
TEST(CliProxy, EveryQueryPassesThroughTheProxy) {
    Tinyproxy proxy("user secret");
    ASSERT_TRUE(proxy.ready()) << "tinyproxy did not start (tools/setup.sh installs it)";
    BatchEngines engines;
    Checker checker;
    const std::string withCredentials = "http://user:secret@" + proxy.address().substr(7);
    addNetworkSetting(checker, "百度代理=" + withCredentials);
    auto args = engines.args({"baidu", "google"});
    args.insert(args.end(), {"--proxy", "google=" + withCredentials, "--format", "json", "--cookies",
                             (checker.directory() / "cookies.txt").string(), articleFile(checker)});
    const Ran ran = checker.run(args);
    EXPECT_EQ(ran.status, 0) << ran.err;

    const auto queries = engines.texts();
    const std::vector<std::string> passed = proxy.requests();
    EXPECT_EQ(queries.size(), 6u);
    EXPECT_EQ(passed.size(), queries.size()) << "a query went around the proxy";
    int baidu = 0, google = 0;
    for (const std::string& line : passed) {
        EXPECT_TRUE(line.starts_with("GET http://" + engines.host() + "/")) << line;
        baidu += line.find("/s?wd=") != std::string::npos;
        google += line.find("/search?") != std::string::npos;
    }
    EXPECT_EQ(baidu, 3);
    EXPECT_EQ(google, 3);
    for (const std::string* text : {&ran.out, &ran.err}) {
        EXPECT_EQ(text->find("secret"), std::string::npos) << *text;
    }
    const auto report = nlohmann::json::parse(ran.out);
    EXPECT_EQ(report["engines"][0]["score"], report["engines"][1]["score"]);
}

// A password holding "@", "#", "?", "/" and a space (written %20 in the settings, where a space
// separates addresses; as it is on the command line): every query reaches the engines through the
// proxy with the credentials as meant, and the checker shows the proxy's host, not a part of the
// password.
TEST(CliProxy, CredentialsHoldingUrlSeparators) {
    BatchEngines engines;
    webtest::RawServer proxy([&engines](const std::string& request) {
        const std::string line = webtest::requestLines(request).front();
        const std::string origin = "http://" + engines.host();
        const std::size_t start = line.find(origin);
        if (start == std::string::npos)
            return webtest::RawResponse{webtest::rawResponse("HTTP/1.1 502 Bad Gateway", "", ""), false};
        const std::size_t pathStart = start + origin.size();
        httplib::Client upstream(origin);
        const auto answer = upstream.Get(line.substr(pathStart, line.rfind(' ') - pathStart));
        if (!answer)
            return webtest::RawResponse{webtest::rawResponse("HTTP/1.1 502 Bad Gateway", "", ""), false};
        return webtest::RawResponse{
            webtest::rawResponse("HTTP/1.1 " + std::to_string(answer->status) + " OK",
                                 "Content-Type: " + answer->get_header_value("Content-Type") + "\r\n", answer->body),
            false};
    });
    Checker checker;
    const std::string at = "@127.0.0.1:" + std::to_string(proxy.port());
    addNetworkSetting(checker, "百度代理=http://user:p@ss#?/%20x" + at);
    auto args = engines.args({"baidu", "google"});
    args.insert(args.end(), {"--proxy", "google=http://user:p@ss#?/ x" + at, "--format", "json", "--cookies",
                             (checker.directory() / "cookies.txt").string(), articleFile(checker)});
    const Ran ran = checker.run(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    const std::vector<std::string> passed = proxy.requests();
    EXPECT_EQ(passed.size(), engines.texts().size());
    EXPECT_EQ(passed.size(), 6u) << "a query went around the proxy";
    for (const std::string& request : passed) {
        EXPECT_EQ(proxyCredentials(request), "user:p@ss#?/ x");
    }
    for (const std::string* text : {&ran.out, &ran.err}) {
        EXPECT_EQ(text->find("ss#"), std::string::npos) << *text;
    }
    const auto report = nlohmann::json::parse(ran.out);
    EXPECT_EQ(report["engines"][0]["checked"], 3);
    EXPECT_EQ(report["engines"][1]["checked"], 3);
}

// Without a setting, the environment's proxy variables keep their meaning for the simple page
// fetch; a proxy given for the engine replaces them.
TEST(CliProxy, EnvironmentAppliesWhereNoProxyIsSet) {
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.ready());
    BatchEngines engines;
    Checker checker;
    const ScopedEnv noBypass("no_proxy", std::nullopt);
    {
        const ScopedEnv viaEnvironment("http_proxy", proxy.address());
        auto args = engines.args({"baidu"});
        args.insert(args.end(), {"--cookies", (checker.directory() / "cookies.txt").string(), articleFile(checker)});
        EXPECT_EQ(checker.run(args).status, 0);
        EXPECT_EQ(proxy.requests().size(), 3u);
    }
    {
        const ScopedEnv elsewhere("http_proxy", "http://127.0.0.1:" + std::to_string(refusedPort()));
        auto args = engines.args({"baidu"});
        args.insert(args.end(), {"--proxy", "baidu=" + proxy.address(), "--cookies",
                                 (checker.directory() / "cookies.txt").string(), articleFile(checker)});
        const Ran ran = checker.run(args);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(proxy.requests().size(), 6u);
    }
}

// Two proxies: the first refuses (it answers 429 to everything), so the first segment is fetched
// again through the second, which serves the rest. When every proxy refuses, the run meets the
// refusal as it would without proxies.
TEST(CliProxy, RotationOnARefusal) {
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.ready());
    webtest::RawServer refusing([](const std::string&) {
        return webtest::RawResponse{webtest::rawResponse("HTTP/1.1 429 Too Many Requests", "", "slow down"), false};
    });
    webtest::RawServer refusingToo([](const std::string&) {
        return webtest::RawResponse{webtest::rawResponse("HTTP/1.1 429 Too Many Requests", "", "slow down"), false};
    });
    BatchEngines engines;
    Checker checker;
    const std::string first = "http://user:pw@127.0.0.1:" + std::to_string(refusing.port());
    addNetworkSetting(checker, "百度代理=" + first + "  " + proxy.address());
    auto args = engines.args({"baidu"});
    args.insert(args.end(), {"--format", "json", "--cookies", (checker.directory() / "cookies.txt").string(),
                             articleFile(checker)});
    const Ran ran = checker.run(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(refusing.requests().size(), 1u);
    EXPECT_EQ(proxy.requests().size(), 3u);
    EXPECT_NE(ran.err.find("baidu: refused through http://***@127.0.0.1:" + std::to_string(refusing.port()) +
                           "; trying " + proxy.address()),
              std::string::npos)
        << ran.err;
    EXPECT_EQ(ran.err.find("pw"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(ran.out)["engines"][0]["checked"], 3);

    args = engines.args({"baidu"});
    args.insert(args.end(),
                {"--proxy", "baidu=" + refusing.origin(), "--proxy", "baidu=" + refusingToo.origin(), "--format",
                 "json", "--cookies", (checker.directory() / "cookies.txt").string(), articleFile(checker)});
    const Ran refused = checker.run(args);
    EXPECT_EQ(refused.status, ExitRefused) << refused.err;
    EXPECT_EQ(refusing.requests().size(), 2u);
    EXPECT_EQ(refusingToo.requests().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(refused.out)["engines"][0]["stopped"], "refused");
}

// A SOCKS5 proxy carries every query of both transfers (Baidu's simple page fetch, Google's request
// routine) to the engine.
TEST(CliProxy, Socks5) {
    Socks5Proxy proxy;
    BatchEngines engines;
    Checker checker;
    auto args = engines.args({"baidu", "google"});
    args.insert(args.end(), {"--proxy", "baidu=" + proxy.address(), "--proxy", "google=" + proxy.address(), "--cookies",
                             (checker.directory() / "cookies.txt").string(), articleFile(checker)});
    const Ran ran = checker.run(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(engines.texts().size(), 6u);
    EXPECT_EQ(proxy.targets(), std::vector<std::string>(6, engines.host()));
}

} // namespace
