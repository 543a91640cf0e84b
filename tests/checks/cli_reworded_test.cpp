// Reworded copies end to end: the checker against a loopback engine whose snippets hold one segment
// reworded (no six characters in a row left of it), another copied literally and a third nowhere.
// The JSON, CSV, text and HTML tell the rewording apart from the literal copy, and the value stays
// what the literal rule makes it.

#include "checks_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

namespace {

// Three segments of 20 characters (--segment-length 20). Every page marks a word or two of its
// query, as engines do (a page without any mark would count as a copy).
const std::string Reworded = "牠们主要呈深褐色颈部及胸部有白色斑点尾巴";
const std::string Copied = "高层大气放电是指一系列发生在高度高于寻常";
const std::string Original = "今天我去市场买了三斤苹果和两斤香蕉回家吃";
const std::string Rewording = "牠们一直主要呈古铜色，颈项和胸部有白色点子，尾部";
const std::string RewordingTitle = "紫冠雉的外观 - 鸟类百科";
const std::string RewordingAddress = "https://birds.example/zgz";

std::string baiduPage(const std::string& title, const std::string& link, const std::string& snippet) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>结果</title></head><body>\n"
           "<div id=\"content_left\"><div class=\"result c-container\"><h3 class=\"t\"><a href=\"" +
           link + "\">" + title + "</a></h3><div class=\"c-abstract\">" + snippet + "</div><div class=\"c-showurl\">" +
           link + "</div></div></div></body></html>\n";
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

Ran runCli(const std::vector<std::string>& args, const std::string& input) {
    ScratchDir dir;
    std::ofstream(dir.path() / "in", std::ios::binary) << input;
    std::string command = std::string("'") + CLI_PATH + "' --fresh";
    for (const std::string& arg : args) {
        command += " '" + arg + "'";
    }
    command += " <'" + (dir.path() / "in").string() + "' >'" + (dir.path() / "out").string() + "' 2>'" +
               (dir.path() / "err").string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fileText(dir.path() / "out"), fileText(dir.path() / "err")};
}

TEST(CliReworded, ARewordedSnippetIsReportedApartFromCopies) {
    FakeEngines engines([](const EngineQuery& q) -> Reply {
        if (q.engine != EngineId::Baidu)
            return Reply{404, "text/plain", "no such page", {}};
        if (q.text == Reworded)
            return Reply{
                200,
                "text/html; charset=utf-8",
                baiduPage(RewordingTitle, RewordingAddress, "……<em>牠们</em>分布在墨西哥南部。" + Rewording + "……"),
                {}};
        if (q.text == Copied)
            return Reply{200,
                         "text/html; charset=utf-8",
                         baiduPage("高层大气放电", "https://sky.example/", "<em>高层大气放电是指一系列</em>现象"),
                         {}};
        return Reply{200,
                     "text/html; charset=utf-8",
                     baiduPage("天气", "https://weather.example/", "<em>今天</em>天气预报说明天会下雨，请带伞出门"),
                     {}};
    });
    const std::string article = Reworded + Copied + Original;
    const std::vector<std::string> common = {"--engines",        "baidu", "--engine-host", "baidu=" + engines.host(),
                                             "--segment-length", "20"};
    auto with = [&common](const char* format) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--format", format});
        return args;
    };

    const Ran ran = runCli(with("json"), article);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const auto json = nlohmann::json::parse(ran.out);
    const auto& baidu = json["engines"][0];
    // The value is the literal rule's: the reworded segment still counts as original there.
    EXPECT_EQ(baidu["score"], "66.67%");
    EXPECT_EQ(baidu["reworded_score"], "33.33%");
    const auto& segments = baidu["segments"];
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0]["hits"], 0);
    ASSERT_TRUE(segments[0]["reworded"].is_object()) << segments[0].dump();
    EXPECT_EQ(segments[0]["reworded"]["title"], RewordingTitle);
    EXPECT_EQ(segments[0]["reworded"]["address"], RewordingAddress);
    EXPECT_EQ(segments[0]["reworded"]["passage"], "牠们一直主要呈古铜色，颈项和胸部有白色点子，尾");
    const double similarity = segments[0]["reworded"]["similarity"];
    EXPECT_GE(similarity, 0.475);
    EXPECT_LT(similarity, 1.0);
    // A literal copy stays a literal copy; a segment found nowhere has no rewording.
    EXPECT_EQ(segments[1]["hits"], 1);
    EXPECT_TRUE(segments[1]["reworded"].is_null());
    EXPECT_EQ(segments[2]["hits"], 0);
    EXPECT_TRUE(segments[2]["reworded"].is_null());

    const Ran csv = runCli(with("csv"), article);
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find("source,reworded_similarity,reworded_source,reworded_passage\r\n"), std::string::npos);
    EXPECT_NE(csv.out.find("," + RewordingTitle + " " + RewordingAddress +
                           ",牠们一直主要呈古铜色，颈项和胸部有白色点子，尾\r\n"),
              std::string::npos)
        << csv.out;

    const Ran text = runCli(with("text"), article);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Originality counting rewordings: 33.33%  (1 segment reworded)"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("in " + RewordingTitle + " " + RewordingAddress), std::string::npos) << text.out;

    const Ran html = runCli(with("html"), article);
    ASSERT_EQ(html.status, 0) << html.err;
    EXPECT_NE(html.out.find("<span class=\"reworded\" title=\"第 1 段，改写自：" + RewordingTitle), std::string::npos)
        << html.out;
    EXPECT_NE(html.out.find(".reworded{background:#E2D4FF}"), std::string::npos);
    EXPECT_NE(html.out.find("改写后 <span class=\"value\">33.33%</span>"), std::string::npos);
    EXPECT_NE(html.out.find("<a href=\"" + RewordingAddress + "\">" + RewordingTitle + "</a>"), std::string::npos);
    EXPECT_NE(html.out.find("<span class=\"hit1\""), std::string::npos) << "the literal copy keeps its own mark";
}

} // namespace
