// Proxies per engine: the addresses users write, the settings key, and what may be shown of them.

#include "config_test_support.h"

#include "config/proxy_settings.h"

namespace {

TEST(ProxySettings, Addresses) {
    struct Case {
        const char* address;
        bool valid;
        const char* shown;
        const char* parts = ""; // a valid address taken apart: scheme user password host port, by "|"
    };
    const Case cases[] = {
        {"127.0.0.1:8888", true, "127.0.0.1:8888", "http|||127.0.0.1|8888"},
        {"http://proxy.example:3128", true, "http://proxy.example:3128"},
        {"HTTPS://proxy.example:443/", true, "HTTPS://proxy.example:443/", "https|||proxy.example|443"},
        {"socks5://10.0.0.2:1080", true, "socks5://10.0.0.2:1080"},
        {"socks5h://user:secret@10.0.0.2:1080", true, "socks5h://***@10.0.0.2:1080",
         "socks5h|user|secret|10.0.0.2|1080"},
        {"http://user:p@ss@proxy.example:80", true, "http://***@proxy.example:80", "http|user|p@ss|proxy.example|80"},
        {"user:secret@proxy.example:80", true, "***@proxy.example:80"},
        {"http://[::1]:8080", true, "http://[::1]:8080", "http|||[::1]|8080"},
        {"user@proxy.example", true, "***@proxy.example", "http|user||proxy.example|"},
        {"ftp://proxy.example:21", false, "ftp://proxy.example:21"},
        {"socks4://proxy.example:1080", false, "socks4://proxy.example:1080"},
        {"http://proxy.example:0", false, "http://proxy.example:0"},
        {"http://proxy.example:99999", false, "http://proxy.example:99999"},
        {"http://@proxy.example", false, "http://***@proxy.example"},
        {"http://:@proxy.example", false, "http://***@proxy.example"},
        {"http://", false, "http://"},
        {"", false, ""},
        {"proxy example", false, "proxy example"},
        // Credentials are everything before the last "@": URL separators in them are theirs.
        {"http://user:p@ss#?/ x@127.0.0.1:3128", true, "http://***@127.0.0.1:3128",
         "http|user|p@ss#?/ x|127.0.0.1|3128"},
        {"http://127.0.0.2/u@127.0.0.1:3128", true, "http://***@127.0.0.1:3128", "http|127.0.0.2/u||127.0.0.1|3128"},
        {"http://us%40er:pa%zz%2@proxy.example:080", true, "http://***@proxy.example:080",
         "http|us%40er|pa%zz%2|proxy.example|80"},
        {"http://user:a%0Ab@proxy.example:80", false, "http://***@proxy.example:80"},
        {"http://user:a\x01"
         "b@proxy.example:80",
         false, "http://***@proxy.example:80"},
        // Hosts as libcurl and the web engine both read them.
        {"http://[0:0::1]:8080", true, "http://[0:0::1]:8080", "http|||[::1]|8080"},
        {"http://[1.2.3.4]:8080", false, "http://[1.2.3.4]:8080"},
        {"http://10.0.0.255:80", true, "http://10.0.0.255:80", "http|||10.0.0.255|80"},
        {"http://127.1:3128", false, "http://127.1:3128"},
        {"http://0x7f000001:3128", false, "http://0x7f000001:3128"},
        {"http://127.0.0.01:3128", false, "http://127.0.0.01:3128"},
        {"http://1.2.3.256:3128", false, "http://1.2.3.256:3128"},
        {"http://proxy.example.:3128", false, "http://proxy.example.:3128"},
        {"http://proxy..example:3128", false, "http://proxy..example:3128"},
        {"http://0x7f.example:3128", true, "http://0x7f.example:3128", "http|||0x7f.example|3128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isProxyAddress(c.address), c.valid);
        EXPECT_EQ(proxyForDisplay(c.address), c.shown);
        const std::optional<ProxyAddress> parsed = parseProxyAddress(c.address);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (parsed && *c.parts) {
            EXPECT_EQ(parsed->scheme + "|" + parsed->user + "|" + parsed->password + "|" + parsed->host + "|" +
                          parsed->port,
                      c.parts);
            EXPECT_EQ(parsed->hasCredentials, !parsed->user.empty());
        }
    }
}

// What libcurl is handed: the credentials encoded so that it reads the same parts, the port always
// written (libcurl's own default for a proxy where none is), escapes already written kept.
TEST(ProxySettings, TransferFormAndCredentials) {
    struct Case {
        const char* address;
        const char* transfer;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"127.0.0.1:8888", "http://127.0.0.1:8888", "", ""},
        {"HTTPS://proxy.example/", "https://proxy.example:443", "", ""},
        {"socks5h://proxy.example", "socks5h://proxy.example:1080", "", ""},
        {"http://proxy.example", "http://proxy.example:1080", "", ""},
        {"http://user:p@ss#?/ x@127.0.0.1:3128", "http://user:p%40ss%23%3F%2F%20x@127.0.0.1:3128", "user", "p@ss#?/ x"},
        {"http://127.0.0.2/u@127.0.0.1:3128", "http://127.0.0.2%2Fu@127.0.0.1:3128", "127.0.0.2/u", ""},
        {"http://us%40er:a:b%zz%2@[0::1]:80", "http://us%40er:a%3Ab%25zz%252@[::1]:80", "us@er", "a:b%zz%2"},
        {"http://:pw@proxy.example:80", "http://:pw@proxy.example:80", "", "pw"},
        {"http://\xB0\xA1:~x@proxy.example:80", "http://%B0%A1:~x@proxy.example:80", "\xB0\xA1", "~x"},
        {"not a proxy", "not a proxy", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(proxyForTransfer(c.address), c.transfer);
        const std::optional<ProxyAddress> parsed = parseProxyAddress(c.address);
        if (!parsed)
            continue;
        EXPECT_EQ(decodedCredential(parsed->user), c.user);
        EXPECT_EQ(decodedCredential(parsed->password), c.password);
        const std::optional<ProxyAddress> again = parseProxyAddress(proxyForTransfer(c.address));
        ASSERT_TRUE(again) << "the transfer form is an address of its own";
        EXPECT_EQ(again->host, parsed->host);
        EXPECT_EQ(decodedCredential(again->user), c.user);
        EXPECT_EQ(decodedCredential(again->password), c.password);
    }
}

TEST(ProxySettings, PerEngineKeyWithSeveralAddresses) {
    struct Case {
        const char* name;
        std::optional<std::string> content; // code page 936; nullopt: no file
        const char* engine;
        std::vector<std::string> proxies;
    };
    const std::vector<Case> cases = {
        {"no file: none (the environment applies)", std::nullopt, "百度", {}},
        {"one", gbk("[网络]\r\n百度代理=http://127.0.0.1:8888\r\n"), "百度", {"http://127.0.0.1:8888"}},
        {"several, spaces and tabs between, in order",
         gbk("[网络]\r\n360代理=  socks5://a:1080 \t http://u:p@b:3128  \r\n"),
         "360",
         {"socks5://a:1080", "http://u:p@b:3128"}},
        {"an item that is no address is left out", gbk("[网络]\r\n谷歌代理=ftp://x:21 c:8080\r\n"), "谷歌", {"c:8080"}},
        {"another engine's key does not count", gbk("[网络]\r\n搜狗代理=c:8080\r\n"), "百度", {}},
        {"another section does not count", gbk("[原创检测配置]\r\n百度代理=c:8080\r\n"), "百度", {}},
    };
    ScratchDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("proxy" + std::to_string(n++) + ".ini");
        if (c.content)
            putFile(path, *c.content);
        EXPECT_EQ(readEngineProxies(path, gbk(c.engine)), c.proxies);
    }
    EXPECT_EQ(splitProxyList(" a  b\tc "), (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
