// A batch's records and summaries as plain values: the record's JSON and its reading back (names as
// bytes, damaged numbers), the summary's lines and the CSV cells, the problems of an article's bytes.

#include "batch_support.h"

#include "checks/batch_folder.h"
#include "checks/report_format.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace {

using namespace batchtest;

TEST(BatchRecord, JsonRoundTripAndCsv) {
    const BatchRecord record = sampleRecord();
    const BatchRecord problem = recordOfProblem("gone.txt", {}, ArticleProblem::Unreadable, "No such file");
    for (const BatchRecord& r : {record, problem}) {
        SCOPED_TRACE(r.article);
        const auto back = parseRecord(recordJson(r));
        ASSERT_TRUE(back);
        EXPECT_EQ(recordJson(*back), recordJson(r));
    }
    EXPECT_EQ(summaryCsv({record, problem}),
              "\xEF\xBB\xBF"
              "article,characters,problem,exit,baidu value,baidu coverage,baidu status,sogou value,sogou coverage,"
              "sogou status\r\n"
              "\"第一篇, \"\"quoted\"\".txt\",76,,3,66.67%,3/3,scored,,1/3,stopped:refused\r\n"
              "gone.txt,0,unreadable,2,,,,,,\r\n");
    // Columns follow the engine table; an engine it does not know (a record written with another
    // table) keeps its column after them instead of being dropped.
    BatchRecord otherTable = record;
    otherTable.engines.insert(otherTable.engines.begin(), {"trial", "50.00%", 1, 2, "scored", ""});
    std::reverse(otherTable.engines.begin() + 1, otherTable.engines.end());
    EXPECT_EQ(summaryEngines(std::vector<BatchRecord>{problem, otherTable}),
              (std::vector<std::string>{"baidu", "sogou", "trial"}));
    EXPECT_TRUE(summaryCsv({otherTable}).ends_with(",scored,,1/3,stopped:refused,50.00%,1/2,scored\r\n"));
    const auto summary = nlohmann::json::parse(summaryJson({record, problem}));
    EXPECT_EQ(summary["exit"], 3);
    ASSERT_EQ(summary["articles"].size(), 2u);
    EXPECT_EQ(summary["articles"][1]["problem"], "unreadable");
    EXPECT_EQ(summary["articles"][0]["engines"][1]["stopped"], "refused");

    for (const char* broken : {"", "[]", "{\"article\": \"a\"}", "{\"article\": \"\", \"engines\": []}",
                               "{\"article\": \"a\", \"engines\": [], \"problem\": \"odd\"}", "{\"article\": 1}"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(parseRecord(broken));
    }
}

// The batch keeps its summaries line by line; they must read as those made from the records at once,
// also when a later record brings an engine column the earlier lines lack.
TEST(BatchRecord, KeptSummaryEqualsOneMadeAtOnce) {
    BatchRecord baiduOnly = sampleRecord();
    baiduOnly.article = "b.txt";
    baiduOnly.engines.resize(1);
    const BatchRecord both = sampleRecord();
    const BatchRecord problem = recordOfProblem("c.txt", contentHash(""), ArticleProblem::Empty);
    ScratchDir kept, once;
    BatchSummary summary(4);
    summary.set(1, baiduOnly);
    ASSERT_EQ(summary.write(kept.path().string()), "");
    summary.set(3, problem);
    summary.set(0, both);
    ASSERT_EQ(summary.write(kept.path().string()), "");
    ASSERT_EQ(writeSummaries(once.path().string(), {both, baiduOnly, problem}), "");
    for (const char* file : {"summary.csv", "summary.json"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(readAll(kept.path() / file), readAll(once.path() / file));
    }
    const auto parsed = nlohmann::json::parse(readAll(kept.path() / "summary.json"));
    EXPECT_EQ(parsed["exit"], ExitRefused);
    EXPECT_EQ(parsed["articles"][1]["article"], "b.txt");
}

// A name that is not UTF-8 (a GBK name, as a zip made on Chinese Windows unpacks) comes back byte
// for byte and reads as Chinese; records written before the bytes were kept read as they did.
TEST(BatchRecord, NamesThatAreNotUtf8KeptAsBytes) {
    BatchRecord record = sampleRecord();
    record.article = gbk("中文稿.txt");
    const std::string line = recordJson(record);
    const auto parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["article"], "中文稿.txt");
    const auto back = parseRecord(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->article, record.article);
    EXPECT_EQ(recordJson(*back), line);
    EXPECT_EQ(summaryCsvLine(record, {}), "中文稿.txt,76,,3\r\n");

    // A UTF-8 name as before: no second field; a record of the earlier version reads as it did.
    EXPECT_FALSE(nlohmann::json::parse(recordJson(sampleRecord())).contains("article_bytes"));
    const auto earlier =
        parseRecord("{\"article\":\"第一篇.txt\",\"hash\":\"fnv1a64:0000000000000001\",\"problem\":null,"
                    "\"problem_text\":null,\"characters\":25,\"exit\":0,\"engines\":[{\"engine\":"
                    "\"baidu\",\"value\":\"100%\",\"checked\":3,\"total\":3,\"status\":\"scored\","
                    "\"stopped\":null}]}\n");
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->article, "第一篇.txt");
    EXPECT_EQ(earlier->engines.at(0).checked, 3);

    EXPECT_EQ(articleDisplayName("plain.txt"), "plain.txt");
    EXPECT_EQ(articleDisplayName(gbk("稿")), "稿");
    EXPECT_EQ(articleDisplayName("a\xFF"
                                 "b"),
              "a\xEF\xBF\xBD"
              "b")
        << "neither UTF-8 nor GB18030";
    EXPECT_FALSE(parseRecord("{\"article\":\"x\",\"article_bytes\":\"4g\",\"engines\":[]}"));
}

// A damaged record (as --merge-summaries meets it) is refused, not read as some other number.
TEST(BatchRecord, NumbersOutOfRangeRefused) {
    const std::string good = recordJson(sampleRecord());
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"\"characters\":76", "\"characters\":99999999999"},
        {"\"characters\":76", "\"characters\":-1"},
        {"\"characters\":76", "\"characters\":7.5"},
        {"\"characters\":76", "\"characters\":\"76\""},
        {"\"exit\":3", "\"exit\":4294967299"},
        {"\"exit\":3", "\"exit\":256"},
        {"\"checked\":3", "\"checked\":-3"},
        {"\"checked\":3", "\"checked\":4"}, // more checked than the article's segments
        {"\"total\":3", "\"total\":18446744073709551615"},
    };
    for (const Case& c : cases) {
        std::string damaged = good;
        const std::size_t at = damaged.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from << " in " << good;
        damaged.replace(at, std::strlen(c.from), c.to);
        SCOPED_TRACE(damaged);
        std::string why;
        EXPECT_FALSE(parseRecord(damaged, &why));
        EXPECT_EQ(why, "a number out of range");
    }
    std::string largest = good;
    largest.replace(largest.find("\"exit\":3"), 8, "\"exit\":255");
    ASSERT_TRUE(parseRecord(largest));
    EXPECT_EQ(parseRecord(largest)->exitStatus, 255);
}

// Every field of summary.csv goes through the one cell writer: quoted where it holds a separator, a
// quote or a line break, and never a formula.
TEST(BatchRecord, CsvFieldsQuotedAndNeverFormulas) {
    struct Case {
        const char* text;
        const char* cell;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\r\nbreak", "\"line\r\nbreak\""},
        {"lf\nonly", "\"lf\nonly\""},
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTAB", "'\tTAB"},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csvCell(c.text), c.cell);
    }
    BatchRecord record = sampleRecord();
    record.article = "=cmd.txt";
    record.engines = {{"baidu", "=1+1", 1, 2, "odd,\"status\r\n", "x"}};
    EXPECT_EQ(summaryCsvLine(record, {"baidu"}), "'=cmd.txt,76,,3,'=1+1,1/2,\"odd,\"\"status\r\n:x\"\r\n");
}

TEST(BatchRecord, ArticleProblemsAndHash) {
    struct Case {
        const char* name;
        std::string bytes;
        ArticleProblem problem;
    };
    const Case cases[] = {
        {"utf-8", "中文", ArticleProblem::None},
        {"gbk", gbk("中文"), ArticleProblem::None},
        {"empty", "", ArticleProblem::Empty},
        {"white space only", " \r\n\t", ArticleProblem::Empty},
        {"a zero byte", std::string("中\0文", 7), ArticleProblem::NotText},
        {"neither utf-8 nor gbk", "\x81\x20\xFF", ArticleProblem::NotText},
        {"a truncated gbk character", gbk("中文").substr(0, 3), ArticleProblem::NotText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(articleProblemOf(c.bytes), c.problem);
    }
    EXPECT_EQ(contentHash(""), "fnv1a64:cbf29ce484222325");
    EXPECT_NE(contentHash("中文"), contentHash("中文 "));
}

} // namespace
