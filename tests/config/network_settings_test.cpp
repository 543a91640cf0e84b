// The section 网络: pace, route and agent per engine, read from files as users write them.

#include "config_test_support.h"

#include "config/network_settings.h"

#include <optional>

namespace {

TEST(NetworkSettings, PaceAndRoutePerEngine) {
    struct Case {
        const char* name;
        std::optional<std::string> content; // code page 936; nullopt: no file
        const char* engine;
        long long pace;
        RouteChoice route;
    };
    const std::vector<Case> cases = {
        {"no file: no pause, auto", std::nullopt, "百度", 0, RouteChoice::Auto},
        {"the engine's keys", gbk("[网络]\r\n百度间隔=1500\r\n百度路线=browser\r\n"), "百度", 1500,
         RouteChoice::Browser},
        {"another engine's keys do not count", gbk("[网络]\r\n搜狗间隔=900\r\n搜狗路线=direct\r\n"), "百度", 0,
         RouteChoice::Auto},
        {"letter case and spaces", gbk("[网络]\r\n360路线 =  Direct \r\n360间隔= 20\r\n"), "360", 20,
         RouteChoice::Direct},
        {"an unknown route is auto, a negative pace none", gbk("[网络]\r\n谷歌路线=fast\r\n谷歌间隔=-5\r\n"), "谷歌", 0,
         RouteChoice::Auto},
        {"keys of the tool's own section do not count", gbk("[原创检测配置]\r\n百度间隔=700\r\n"), "百度", 0,
         RouteChoice::Auto},
        {"a file saved as UTF-8", std::string("\xEF\xBB\xBF[网络]\r\n搜狗间隔=250\r\n"), "搜狗", 250,
         RouteChoice::Auto},
    };
    ScratchDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("network" + std::to_string(n++) + ".ini");
        if (c.content)
            putFile(path, *c.content);
        const EngineNetworkSettings s = readEngineNetworkSettings(path, gbk(c.engine));
        EXPECT_EQ(s.pace.count(), c.pace);
        EXPECT_EQ(s.route, c.route);
    }
}

TEST(NetworkSettings, AgentAndRouteNames) {
    ScratchDir dir;
    const std::string path = dir.file("agent.ini");
    EXPECT_EQ(readBrowserAgent(path), "");
    putFile(path, gbk("[网络]\r\n浏览器标识=  Mozilla/5.0 (X11; Linux x86_64) Test/1.0  \r\n"));
    EXPECT_EQ(readBrowserAgent(path), "Mozilla/5.0 (X11; Linux x86_64) Test/1.0");

    // An agent with a control byte would not go out as one header line: refused as a whole, so every
    // route sends its own. The file's lines end at LF, so a bare CR stands inside a value.
    struct AgentCase {
        const char* name;
        std::string line; // after "浏览器标识=" in code page 936
        std::string written;
        bool refused;
    };
    const std::vector<AgentCase> agents = {
        {"plain", "Test/1.0 (X11)", "Test/1.0 (X11)", false},
        {"blank", " \t ", "", false},
        {"a bare CR", "A\rB", "A\rB", true},
        {"a TAB inside", "A\tB", "A\tB", true},
        {"another control byte", "A\x01B", "A\x01B", true},
        {"DEL", "A\x7F", "A\x7F", true},
        {"GBK bytes are no control bytes", gbk("浏览器"), gbk("浏览器"), false},
    };
    for (const AgentCase& c : agents) {
        SCOPED_TRACE(c.name);
        putFile(path, gbk("[网络]\n浏览器标识=") + c.line + "\n");
        const BrowserAgentSetting setting = readBrowserAgentSetting(path);
        EXPECT_EQ(setting.written, c.written);
        EXPECT_EQ(setting.refused, c.refused);
        EXPECT_EQ(readBrowserAgent(path), c.refused ? std::string() : c.written);
        EXPECT_EQ(browserAgentOf(c.line).refused, c.refused);
    }

    for (const RouteChoice choice : {RouteChoice::Auto, RouteChoice::Direct, RouteChoice::Browser})
        EXPECT_EQ(parseRouteChoice(routeChoiceName(choice)), choice);
    EXPECT_EQ(parseRouteChoice("BROWSER"), RouteChoice::Browser);
    EXPECT_EQ(parseRouteChoice(""), std::nullopt);
    EXPECT_EQ(parseRouteChoice("browsers"), std::nullopt);
}

TEST(NetworkSettings, BackOff) {
    struct Case {
        const char* name;
        std::optional<std::string> content; // code page 936; nullopt: no file
        long long minimum;
        long long maximum;
    };
    const std::vector<Case> cases = {
        {"no file: the defaults", std::nullopt, 2000, 60000},
        {"both keys", gbk("[网络]\r\n退避起始=500\r\n退避上限=8000\r\n"), 500, 8000},
        {"a ceiling of 0: no back-off", gbk("[网络]\r\n退避上限=0\r\n"), 2000, 0},
        {"a ceiling below the start is the start", gbk("[网络]\r\n退避起始=5000\r\n退避上限=1000\r\n"), 5000, 5000},
        {"not a number or negative: the default", gbk("[网络]\r\n退避起始=soon\r\n退避上限=-3\r\n"), 2000, 60000},
        {"empty values: the default", gbk("[网络]\r\n退避起始=\r\n退避上限=\r\n"), 2000, 60000},
    };
    ScratchDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("backoff" + std::to_string(n++) + ".ini");
        if (c.content)
            putFile(path, *c.content);
        const BackOffSettings s = readBackOffSettings(path);
        EXPECT_EQ(s.minimum.count(), c.minimum);
        EXPECT_EQ(s.maximum.count(), c.maximum);
    }
}

// What the settings window writes reads back as the checker reads it; other lines stay.
TEST(NetworkSettings, WritesReadBack) {
    ScratchDir dir;
    const std::string path = dir.file("write.ini");
    putFile(path, gbk("[原创检测配置]\r\n段落字数=20\r\n[网络]\r\n; a comment\r\n百度间隔=100\r\n"));
    EXPECT_TRUE(writeEngineNetworkSettings(path, gbk("百度"), {std::chrono::milliseconds(1500), RouteChoice::Browser}));
    EXPECT_TRUE(writeEngineNetworkSettings(path, gbk("360"), {std::chrono::milliseconds(0), RouteChoice::Direct}));
    EXPECT_TRUE(writeBrowserAgent(path, "Mozilla/5.0 Test"));
    const EngineNetworkSettings baidu = readEngineNetworkSettings(path, gbk("百度"));
    EXPECT_EQ(baidu.pace.count(), 1500);
    EXPECT_EQ(baidu.route, RouteChoice::Browser);
    const EngineNetworkSettings so360 = readEngineNetworkSettings(path, gbk("360"));
    EXPECT_EQ(so360.pace.count(), 0);
    EXPECT_EQ(so360.route, RouteChoice::Direct);
    EXPECT_EQ(readBrowserAgent(path), "Mozilla/5.0 Test");
    const std::string content = fileBytes(path);
    EXPECT_NE(content.find(gbk("段落字数=20\r\n")), std::string::npos);
    EXPECT_NE(content.find("; a comment\r\n"), std::string::npos);
    EXPECT_NE(content.find(gbk("百度间隔=1500\r\n")), std::string::npos);
    EXPECT_EQ(content.find(gbk("百度间隔=100\r\n")), std::string::npos);
}

} // namespace
