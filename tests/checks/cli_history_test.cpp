// The built checker and its history: a re-check asks the engines only about what changed, a batch
// run twice asks nothing the second time, a past check is shown as it was written, and a damaged
// history never stops a check.

#include "batch_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using namespace batchtest;
namespace fs = std::filesystem;

// The checker with its own data folder (its history there) and settings of 10 characters per
// segment that reuse readings for 7 days.
class CliHistory : public ::testing::Test {
protected:
    CliHistory() : dataHome_("XDG_DATA_HOME", data.path().string()) {
        writeFile(checker.directory() / SettingsFileName, gbk("[原创检测配置]\r\n段落字数=10\r\n复用天数=7\r\n"));
    }

    fs::path historyFile() const { return data.path() / "originality" / "history.sqlite"; }

    // A check of the article (UTF-8) by Baidu and Sogou; its JSON report.
    Ran check(const BatchEngines& engines, const std::string& article, std::vector<std::string> extra = {}) {
        writeFile(data.path() / "article.txt", article);
        std::vector<std::string> args = engines.args({"baidu", "sogou"});
        args.insert(args.end(), {"--format", "json", "--cookies", (data.path() / "cookies.txt").string()});
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((data.path() / "article.txt").string());
        return checker.run(args);
    }

    nlohmann::json history(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"history"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--format", "json"});
        const Ran ran = checker.run(all);
        EXPECT_EQ(ran.status, 0) << ran.err;
        return nlohmann::json::parse(ran.out, nullptr, false);
    }

    ScratchDir data;
    testsupport::ScopedEnv dataHome_;
    Checker checker;
};

// The values of a JSON report, engine by engine.
std::vector<std::string> scores(const nlohmann::json& report) {
    std::vector<std::string> out;
    for (const auto& engine : report["engines"]) {
        out.push_back(engine["engine"].get<std::string>() + " " + engine["score"].get<std::string>());
    }
    return out;
}

// An article of 20 segments of 10 characters, all distinct.
std::string twentySegments(int changedFrom = 20) {
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += i >= changedFrom && i < changedFrom + 2 ? poolText(5 + i * 10, 10) : poolText(i * 10, 10);
    }
    return text;
}

TEST_F(CliHistory, RecheckAsksOnlyAboutWhatChanged) {
    BatchEngines engines;
    const Ran first = check(engines, twentySegments());
    ASSERT_EQ(first.status, 0) << first.err;
    const std::size_t firstRequests = engines.texts().size();
    EXPECT_EQ(firstRequests, 40u);
    const auto firstJson = nlohmann::json::parse(first.out);
    for (const auto& segment : firstJson["engines"][0]["segments"]) {
        EXPECT_FALSE(segment["reused"].get<bool>());
        EXPECT_TRUE(segment["read_at"].is_string());
    }

    const Ran again = check(engines, twentySegments());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(engines.texts().size(), firstRequests) << "the same article again asks nothing";
    const auto againJson = nlohmann::json::parse(again.out);
    EXPECT_EQ(scores(againJson), scores(firstJson));
    for (std::size_t e = 0; e < 2; ++e) {
        for (std::size_t i = 0; i < 20; ++i) {
            const auto& reused = againJson["engines"][e]["segments"][i];
            EXPECT_TRUE(reused["reused"].get<bool>());
            EXPECT_EQ(reused["read_at"], firstJson["engines"][e]["segments"][i]["read_at"]);
            EXPECT_EQ(reused["hits"], firstJson["engines"][e]["segments"][i]["hits"]);
        }
    }

    // Two segments of twenty rewritten: those two are asked about, nothing else.
    const Ran edited = check(engines, twentySegments(8));
    ASSERT_EQ(edited.status, 0) << edited.err;
    const std::size_t editedRequests = engines.texts().size() - firstRequests;
    EXPECT_EQ(editedRequests, 4u);
    EXPECT_LE(editedRequests * 100, firstRequests * 15);
    const auto editedJson = nlohmann::json::parse(edited.out);
    for (const auto& segment : editedJson["engines"][1]["segments"]) {
        const int row = segment["row"].get<int>();
        EXPECT_EQ(segment["reused"].get<bool>(), row != 9 && row != 10) << "row " << row;
    }

    const Ran fresh = check(engines, twentySegments(), {"--fresh"});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(engines.texts().size() - firstRequests - editedRequests, 40u) << "--fresh asks about every segment";

    // Four checks kept, newest first; the first shown as it was written at the time.
    const nlohmann::json listed = history({"list"});
    ASSERT_EQ(listed["checks"].size(), 4u);
    EXPECT_EQ(listed["count"], 4);
    EXPECT_GT(listed["bytes"].get<long>(), 0);
    const int firstId = listed["checks"][3]["id"].get<int>();
    const int secondId = listed["checks"][2]["id"].get<int>();
    const int editedId = listed["checks"][1]["id"].get<int>();
    EXPECT_EQ(listed["checks"][3]["values"][0]["score"], firstJson["engines"][0]["score"]);
    const Ran shown = checker.run({"history", "show", std::to_string(firstId), "--format", "json"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, first.out);

    // The same article twice: nothing changed; then the edited one: its two rows, by text.
    const nlohmann::json same = history({"compare", std::to_string(firstId), std::to_string(secondId)});
    ASSERT_EQ(same["engines"].size(), 2u);
    EXPECT_TRUE(same["engines"][0]["changed"].empty());
    EXPECT_EQ(same["engines"][0]["values"][0], same["engines"][0]["values"][1]);
    const nlohmann::json compared = history({"compare", std::to_string(firstId), std::to_string(editedId)});
    for (const auto& engine : compared["engines"]) {
        // Two rows gone, two new ones (unless a new one repeats the old one's reading, which cannot
        // be told from its text).
        for (const auto& change : engine["changed"]) {
            EXPECT_TRUE(change["before"].is_null() != change["after"].is_null()) << change.dump();
        }
        EXPECT_EQ(engine["changed"].size(), 4u);
    }

    const Ran removed = checker.run({"history", "remove", std::to_string(firstId), "999"});
    EXPECT_EQ(removed.status, 2) << "a check that is not there";
    EXPECT_NE(removed.err.find("no check 999"), std::string::npos) << removed.err;
    EXPECT_EQ(history({"list"})["checks"].size(), 3u);
}

TEST_F(CliHistory, BatchRunTwiceAsksNothingTheSecondTime) {
    constexpr int Articles = 20;
    fs::create_directories(data.path() / "in");
    for (int i = 0; i < Articles; ++i) {
        writeFile(data.path() / "in" / ("article" + std::to_string(100 + i) + ".txt"), articleText(i));
    }
    BatchEngines engines;
    const auto batch = [&](const std::string& out) {
        std::vector<std::string> args = engines.args({"baidu", "sogou"});
        args.insert(args.end(), {"--batch", (data.path() / "in").string(), "--out-dir", (data.path() / out).string(),
                                 "--cookies", (data.path() / "cookies.txt").string()});
        return checker.run(args);
    };
    const Ran first = batch("first");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::size_t requests = engines.texts().size();
    EXPECT_EQ(requests, static_cast<std::size_t>(Articles * 3 * 2));

    const Ran second = batch("second");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(engines.texts().size(), requests) << "the second run asks nothing";
    EXPECT_EQ(readAll(data.path() / "first" / "summary.csv"), readAll(data.path() / "second" / "summary.csv"));
    EXPECT_EQ(readAll(data.path() / "first" / "summary.json"), readAll(data.path() / "second" / "summary.json"));
}

TEST_F(CliHistory, UnusableHistoryNeverStopsACheck) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> spoil;
        const char* key;
    };
    const Case cases[] = {
        {"damaged", [](const fs::path& file) { writeFile(file, std::string(8192, '\x5A')); }, "(not-a-database)"},
        {"a folder in its place", [](const fs::path& file) { fs::create_directories(file); }, "(cannot-open)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(historyFile());
        fs::create_directories(historyFile().parent_path());
        c.spoil(historyFile());
        BatchEngines engines;
        check(engines, twentySegments());
        const Ran ran = check(engines, twentySegments());
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(engines.texts().size(), 80u) << "no reuse: every segment asked both times";
        const std::string told = "history not used: ";
        const auto at = ran.err.find(told);
        EXPECT_NE(at, std::string::npos) << ran.err;
        EXPECT_EQ(ran.err.find(told, at + 1), std::string::npos) << "said once";
        EXPECT_NE(ran.err.find(c.key), std::string::npos) << ran.err;
        EXPECT_EQ(nlohmann::json::parse(ran.out)["engines"][0]["status"], "scored");
    }
}

} // namespace
