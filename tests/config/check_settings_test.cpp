#include "config/check_settings.h"

#include "config/settings_file.h"
#include "config_test_support.h"

#include <gtest/gtest.h>

namespace {

// The keys are written as byte escapes in the source; they must be the words the files hold.
TEST(SettingKeys, NamesDefaultsAndOrder) {
    const auto& keys = settingKeys();
    EXPECT_EQ(keys[0].key, gbk("段落字数"));
    EXPECT_EQ(keys[0].defaultValue, "38");
    EXPECT_EQ(keys[1].key, gbk("飘红检测数"));
    EXPECT_EQ(keys[1].defaultValue, "12");
    EXPECT_EQ(keys[2].key, gbk("最后段字数"));
    EXPECT_EQ(keys[2].defaultValue, "5");
    EXPECT_EQ(settingsSection(), gbk("原创检测配置"));
}

TEST(ReadCheckSettings, ConvertsEachValueAsANumber) {
    struct Case {
        const char* name;
        std::optional<std::string> content; // code page 936; nullopt: no file
        CheckSettings expected;
    };
    const std::vector<Case> cases = {
        {"no file: the defaults", std::nullopt, {38, 12, 5}},
        {"section without keys: the defaults", gbk("[原创检测配置]\r\n"), {38, 12, 5}},
        {"empty value reads as 0, not the default", gbk("[原创检测配置]\r\n段落字数=\r\n"), {0, 12, 5}},
        {"full-width digits", gbk("[原创检测配置]\r\n段落字数=３８\r\n飘红检测数=１０\r\n"), {38, 10, 5}},
        {"text after the digits is ignored", gbk("[原创检测配置]\r\n最后段字数=7个\r\n"), {38, 12, 7}},
        {"not a number reads as 0", gbk("[原创检测配置]\r\n飘红检测数=很多\r\n"), {38, 0, 5}},
        {"sign", gbk("[原创检测配置]\r\n段落字数=-3\r\n"), {-3, 12, 5}},
        {"other sections around",
         gbk("[甲]\r\n段落字数=1\r\n[原创检测配置]\r\n段落字数=20\r\n[乙]\r\n最后段字数=9\r\n"),
         {20, 12, 5}},
    };
    ScratchDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("settings" + std::to_string(n++) + ".ini");
        if (c.content)
            putFile(path, *c.content);
        const CheckSettings s = readCheckSettings(path);
        EXPECT_EQ(s.segmentLength, c.expected.segmentLength);
        EXPECT_EQ(s.highlightMinimum, c.expected.highlightMinimum);
        EXPECT_EQ(s.lastSegmentMinimum, c.expected.lastSegmentMinimum);
    }
}

// 复用天数: the default when the key is missing; a value that turns reuse off stays off.
TEST(ReadCheckSettings, ReuseDays) {
    const std::vector<std::pair<std::optional<std::string>, int>> cases = {
        {std::nullopt, 7},
        {gbk("[原创检测配置]\r\n段落字数=20\r\n"), 7},
        {gbk("[原创检测配置]\r\n复用天数=30\r\n"), 30},
        {gbk("[原创检测配置]\r\n复用天数=0\r\n"), 0},
        {gbk("[原创检测配置]\r\n复用天数=\r\n"), 0},
        {gbk("[原创检测配置]\r\n复用天数=从不\r\n"), 0},
        {gbk("[原创检测配置]\r\n复用天数=-2\r\n"), 0},
        {gbk("[网络]\r\n复用天数=1\r\n"), 7},
    };
    ScratchDir dir;
    int n = 0;
    for (const auto& [content, days] : cases) {
        SCOPED_TRACE(content.value_or("no file"));
        const std::string path = dir.file("settings" + std::to_string(n++) + ".ini");
        if (content)
            putFile(path, *content);
        EXPECT_EQ(readReuseDays(path), days);
    }
}

TEST(ReadCheckSettings, FileSavedByTheWindowsTool) {
    const CheckSettings s = readCheckSettings(TEST_DATA_DIR "/config/saved-by-windows-tool.ini");
    EXPECT_EQ(s.segmentLength, 40);
    EXPECT_EQ(s.highlightMinimum, 10);
    EXPECT_EQ(s.lastSegmentMinimum, 3);
}

TEST(ReadCheckSettings, FileSavedAsUtf8ByAnEditor) {
    ScratchDir dir;
    const std::string path = dir.file("settings.ini");
    putFile(path, "\xEF\xBB\xBF[原创检测配置]\r\n段落字数=３０\r\n飘红检测数=8\r\n");
    const CheckSettings s = readCheckSettings(path);
    EXPECT_EQ(s.segmentLength, 30);
    EXPECT_EQ(s.highlightMinimum, 8);
    EXPECT_EQ(s.lastSegmentMinimum, 5);
}

// The engines left unticked, as the window writes them and as a hand edit leaves them.
TEST(ReadUntickedEngines, KeysAsWrittenOrEditedByHand) {
    using Keys = std::vector<std::string>;
    struct Case {
        std::optional<std::string> content;
        std::optional<Keys> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {gbk("[原创检测配置]\r\n段落字数=30\r\n"), std::nullopt},
        {gbk("[原创检测配置]\r\n未勾选引擎=\r\n"), Keys{}},
        {gbk("[原创检测配置]\r\n未勾选引擎=google,360\r\n"), Keys{"google", "360"}},
        {gbk("[原创检测配置]\r\n未勾选引擎 = baidu, google ,\tbing,,\r\n"), Keys{"baidu", "google", "bing"}},
        {"\xEF\xBB\xBF[原创检测配置]\n未勾选引擎=baidu,　google\n", Keys{"baidu", "google"}},
    };
    ScratchDir dir;
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir.file("settings" + std::to_string(n++) + ".ini");
        if (c.content)
            putFile(path, *c.content);
        EXPECT_EQ(readUntickedEngines(path), c.expected) << c.content.value_or("(no file)");
    }
}

// The ticked engines' key is read the same way, and apart from the earlier version's key.
TEST(ReadTickedEngines, KeysApartFromTheUntickedOnes) {
    ScratchDir dir;
    const std::string path = dir.file("settings.ini");
    putFile(path, gbk("[原创检测配置]\r\n未勾选引擎=google\r\n勾选引擎 = baidu, weixin ,\r\n"));
    EXPECT_EQ(readTickedEngines(path), (std::vector<std::string>{"baidu", "weixin"}));
    EXPECT_EQ(readUntickedEngines(path), (std::vector<std::string>{"google"}));
    putFile(path, gbk("[原创检测配置]\r\n未勾选引擎=google\r\n"));
    EXPECT_EQ(readTickedEngines(path), std::nullopt);
}

} // namespace
