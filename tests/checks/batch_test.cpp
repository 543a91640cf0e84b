// Batches of articles: the folder layout, the command line of a batch, and the built checker on a
// folder of articles: killed and resumed, a changed article, bad files, names of every kind, and
// the merge of out folders made on two "hosts" by GNU parallel. The records and summaries as plain
// values are in batch_record_test.cpp.

#include "batch_support.h"

#include "app/cli_options.h"
#include "checks/batch_folder.h"
#include "checks/report_format.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace {

using namespace batchtest;
namespace fs = std::filesystem;

// ---- The folder layout -----------------------------------------------------------------------------

TEST(BatchFolder, ArticlesOfAFolderOrAList) {
    ScratchDir dir;
    fs::create_directories(dir.path() / "in" / "sub.txt");
    for (const char* name : {"b.txt", "a.txt", "notes.csv", "c.docx", "d.PDF"}) {
        writeFile(dir.path() / "in" / name, "x");
    }
    ArticleListing folder = listBatchArticles((dir.path() / "in").string());
    EXPECT_EQ(folder.error, "");
    ASSERT_EQ(folder.articles.size(), 4u);
    EXPECT_EQ(folder.articles[0].name, "a.txt");
    EXPECT_EQ(folder.articles[1].name, "b.txt");
    EXPECT_EQ(folder.articles[2].name, "c.docx");
    EXPECT_EQ(folder.articles[3].name, "d.PDF");

    writeFile(dir.path() / "list", "# articles\r\nin/b.txt\r\n\r\n/elsewhere/c.txt  \n");
    const ArticleListing list = listBatchArticles(dir.file("list"));
    EXPECT_EQ(list.error, "");
    ASSERT_EQ(list.articles.size(), 2u);
    EXPECT_EQ(list.articles[0].path, (dir.path() / "in/b.txt").string()) << "relative to the list's folder";
    EXPECT_EQ(list.articles[1].path, "/elsewhere/c.txt");

    writeFile(dir.path() / "twice", "in/a.txt\nother/a.txt\n");
    EXPECT_NE(listBatchArticles(dir.file("twice")).error.find("two articles named 'a.txt'"), std::string::npos);
    EXPECT_NE(listBatchArticles(dir.file("missing")).error, "");

    // A list saved by Notepad begins with a byte order mark; a zero byte would cut a path short.
    writeFile(dir.path() / "bom", "\xEF\xBB\xBFin/a.txt\nin/b.txt\n");
    const ArticleListing bom = listBatchArticles(dir.file("bom"));
    EXPECT_EQ(bom.error, "");
    ASSERT_EQ(bom.articles.size(), 2u);
    EXPECT_EQ(bom.articles[0].path, (dir.path() / "in/a.txt").string());
    writeFile(dir.path() / "zero", std::string("in/b.txt\nin/a.txt") + '\0' + "/../../other.txt\n");
    const ArticleListing zero = listBatchArticles(dir.file("zero"));
    EXPECT_TRUE(zero.articles.empty());
    EXPECT_NE(zero.error.find("line 2 of"), std::string::npos) << zero.error;
    EXPECT_NE(zero.error.find("zero byte"), std::string::npos) << zero.error;

    // Reports and records are named after the whole name: "a" and "a.txt", "x.txt" and "x.txt.txt"
    // have their own.
    EXPECT_EQ(batchReportPath("out", "a.txt", "html"), "out/reports/a.txt.html");
    EXPECT_EQ(batchRecordPath("out", "a.txt"), "out/records/a.txt.json");
    std::set<std::string> paths;
    for (const char* name : {"a", "a.txt", "x.txt", "x.txt.txt", "a.json"}) {
        for (const char* ext : {"json", "html"}) {
            EXPECT_TRUE(paths.insert(batchReportPath("out", name, ext)).second) << name << " " << ext;
        }
        EXPECT_TRUE(paths.insert(batchRecordPath("out", name)).second) << name;
    }
}

// A folder of the earlier layout (reports/STEM.json): its reports are taken over where they can only
// be the article's, so that the articles are not checked again.
TEST(BatchFolder, ReportsOfTheEarlierLayoutTakenOver) {
    ScratchDir dir;
    const std::string out = dir.file("out");
    ASSERT_EQ(prepareOutFolder(out), "");
    BatchRecord record = sampleRecord();
    record.article = "a.txt";
    ASSERT_EQ(writeBatchRecord(out, record), "");
    const std::string legacy = "{\"article_chars\": 76, \"engines\": []}";
    writeFile(dir.path() / "out/reports/a.json", "{\"article_chars\": 75, \"engines\": []}");
    writeFile(dir.path() / "out/reports/a.html", "<html></html>");
    EXPECT_FALSE(completeRecord(out, "a.txt", record.hash, true)) << "a report of another article's length";
    writeFile(dir.path() / "out/reports/a.json", legacy);
    ASSERT_TRUE(completeRecord(out, "a.txt", record.hash, true));
    EXPECT_EQ(readAll(batchReportPath(out, "a.txt", "json")), legacy);
    EXPECT_TRUE(fs::exists(batchReportPath(out, "a.txt", "html")));
    EXPECT_FALSE(fs::exists(dir.path() / "out/reports/a.json"));

    // reports/b.json may be that of the article "b", which has a record: not b.txt's.
    record.article = "b.txt";
    ASSERT_EQ(writeBatchRecord(out, record), "");
    BatchRecord other = record;
    other.article = "b";
    ASSERT_EQ(writeBatchRecord(out, other), "");
    writeFile(dir.path() / "out/reports/b.json", legacy);
    EXPECT_FALSE(completeRecord(out, "b.txt", record.hash, false));
    EXPECT_TRUE(fs::exists(dir.path() / "out/reports/b.json"));
}

// ---- The command line of a batch -----------------------------------------------------------------

TEST(BatchArguments, ModesAndFormats) {
    using V = std::vector<std::string>;
    struct Case {
        V args;
        const char* error; // empty: valid
        bool html = false;
    };
    const Case cases[] = {
        {{"--batch", "in", "--out-dir", "out"}, ""},
        {{"--batch=in", "--out-dir=out", "--format", "json,html"}, "", true},
        {{"--merge-summaries", "a", "b", "--out-dir", "out"}, ""},
        {{"--batch", "in"}, "--batch needs --out-dir"},
        {{"--merge-summaries", "a"}, "--merge-summaries needs --out-dir"},
        {{"--batch", "in", "--out-dir", "out", "a.txt"}, "no FILE or --output"},
        {{"--batch", "in", "--out-dir", "out", "--output", "x"}, "no FILE or --output"},
        {{"--batch", "in", "--out-dir", "out", "--format", "csv"}, "writes json, or json,html"},
        {{"--batch", "in", "--merge-summaries", "a", "--out-dir", "out"}, "go separately"},
        {{"--out-dir", "out"}, "--out-dir goes with --batch"},
        {{"--batch", "in", "--out-dir", "out", "--add-to-library"}, ""},
        {{"--add-to-library", "a.txt"}, "--add-to-library goes with --batch"},
        {{"--merge-summaries", "a", "--out-dir", "out", "--add-to-library"}, "--add-to-library goes with --batch"},
        {{"--format", "json,html"}, "one of text, json, csv or html for a single article"},
        {{"--format", "json,xml"}, "--format is text, json, csv or html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ParsedCommandLine parsed = parseCommandLine(c.args);
        if (*c.error) {
            EXPECT_FALSE(parsed.options);
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
            continue;
        }
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->batchHtml, c.html);
    }
    const auto merge = parseCommandLine({"--merge-summaries", "a", "b", "--out-dir", "out"});
    ASSERT_TRUE(merge.options);
    EXPECT_EQ(merge.options->mergeDirs, (V{"a", "b"}));
    for (const char* text : {"--batch FOLDER|LIST", "--out-dir DIR", "--merge-summaries DIR ...", "summary.csv",
                             "--proxy ENGINE=URL", "百度代理"}) {
        EXPECT_NE(usageText().find(text), std::string::npos) << text;
    }
}

// ---- The built checker on a folder ----------------------------------------------------------------

// A folder of `count` articles a.txt, b.txt, ... and the arguments of a batch of it into `out`.
struct BatchFolder {
    ScratchDir dir;
    explicit BatchFolder(int count) {
        fs::create_directories(dir.path() / "in");
        for (int i = 0; i < count; ++i) {
            writeFile(in() / (std::string(1, static_cast<char>('a' + i)) + ".txt"), articleText(i));
        }
    }
    fs::path in() const { return dir.path() / "in"; }
    fs::path out(const std::string& name = "out") const { return dir.path() / name; }
    std::vector<std::string> args(const BatchEngines& engines, const std::string& outName = "out",
                                  const std::string& formats = "json,html") const {
        std::vector<std::string> args = engines.args({"baidu", "sogou"});
        args.insert(args.end(), {"--batch", in().string(), "--out-dir", out(outName).string(), "--format", formats,
                                 "--cookies", (dir.path() / "cookies.txt").string()});
        return args;
    }
};

std::multiset<std::string> segmentsOf(int article) {
    const std::string text = articleText(article);
    return {leadingChars(text, 10), text.substr(30, 30), text.substr(60)};
}

// Whether the engines were asked about any segment of the article.
bool queried(const BatchEngines& engines, int article) {
    const auto texts = engines.texts();
    for (const std::string& segment : segmentsOf(article)) {
        if (texts.count(segment)) {
            return true;
        }
    }
    return false;
}

// Every file in the out folder is whole: each JSON file parses, each HTML page ends.
void expectOnlyWholeFiles(const fs::path& out) {
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        const std::string name = entry.path().filename().string();
        const std::string text = readAll(entry.path());
        if (name.ends_with(".json")) {
            EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded());
        } else if (name.ends_with(".html")) {
            EXPECT_NE(text.find("</html>"), std::string::npos);
        } else if (name.ends_with(".csv")) {
            EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
        } else {
            ADD_FAILURE() << "a file the batch does not write, or a left-over temporary file";
        }
    }
}

// Killed (SIGKILL) in the middle of the second article: nothing half-written, the first article's
// files complete, the second's absent. Run again: the first is skipped, the second and third are
// checked, and the summaries equal those of one uninterrupted run.
TEST(CliBatch, ResumesAfterAKillWithTheSameSummary) {
    BatchFolder folder(3);
    BatchEngines engines;
    Checker checker;
    const std::string heldSegment = leadingChars(articleText(1), 10);
    engines.holdWhen([&](const std::string& text) { return text == heldSegment; });
    Child run = checker.start(folder.args(engines));
    ASSERT_GT(run.pid(), 0);
    ASSERT_TRUE(engines.waitUntilHeld(20s)) << readAll(checker.directory() / "stderr");
    ::kill(run.pid(), SIGKILL);
    run.wait();
    engines.release();

    expectOnlyWholeFiles(folder.out());
    EXPECT_TRUE(fs::exists(batchRecordPath(folder.out(), "a.txt")));
    EXPECT_TRUE(fs::exists(batchReportPath(folder.out(), "a.txt", "html")));
    EXPECT_FALSE(fs::exists(batchRecordPath(folder.out(), "b.txt")));
    EXPECT_FALSE(fs::exists(batchReportPath(folder.out(), "b.txt", "json")));
    const auto partial = nlohmann::json::parse(readAll(folder.out() / "summary.json"));
    ASSERT_EQ(partial["articles"].size(), 1u);
    EXPECT_EQ(partial["articles"][0]["article"], "a.txt");

    BatchEngines again;
    const Ran resumed = checker.run(folder.args(again));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_FALSE(queried(again, 0)) << "the finished article was checked again";
    EXPECT_TRUE(queried(again, 1));
    EXPECT_TRUE(queried(again, 2));
    EXPECT_NE(resumed.err.find("3 articles, 1 done before, 2 to check"), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.err.find("article 3 of 3: c.txt"), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.err.find("so far, about 0:00 left"), std::string::npos) << resumed.err;
    expectOnlyWholeFiles(folder.out());

    BatchEngines whole;
    const Ran uninterrupted = checker.run(folder.args(whole, "whole"));
    EXPECT_EQ(uninterrupted.status, 0) << uninterrupted.err;
    EXPECT_EQ(readAll(folder.out() / "summary.csv"), readAll(folder.out("whole") / "summary.csv"));
    EXPECT_EQ(readAll(folder.out() / "summary.json"), readAll(folder.out("whole") / "summary.json"));

    const auto summary = nlohmann::json::parse(readAll(folder.out() / "summary.json"));
    ASSERT_EQ(summary["articles"].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& article = summary["articles"][static_cast<std::size_t>(i)];
        EXPECT_EQ(article["characters"], 25);
        EXPECT_EQ(article["hash"], contentHash(articleText(i)));
        ASSERT_EQ(article["engines"].size(), 2u);
        EXPECT_EQ(article["engines"][0]["checked"], 3);
    }
}

// Run again on a finished folder: a changed article is checked again, the others are not; a report
// asked for afresh (HTML), or one that is not whole, counts as missing.
TEST(CliBatch, ChangedArticleCheckedAgain) {
    BatchFolder folder(3);
    Checker checker;
    {
        BatchEngines engines;
        ASSERT_EQ(checker.run(folder.args(engines, "out", "json")).status, 0);
        EXPECT_FALSE(fs::exists(batchReportPath(folder.out(), "a.txt", "html")));
    }
    writeFile(folder.in() / "b.txt", articleText(7));
    BatchEngines engines;
    const Ran ran = checker.run(folder.args(engines));
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(queried(engines, 7));
    EXPECT_TRUE(queried(engines, 0)) << "the HTML report was asked for and was missing";

    // A report that a power cut left empty (the batch writes without waiting for the disk): checked
    // again as well.
    writeFile(batchReportPath(folder.out(), "a.txt", "json"), "");
    BatchEngines third;
    writeFile(folder.in() / "c.txt", articleText(8));
    const Ran onlyC = checker.run(folder.args(third));
    EXPECT_EQ(onlyC.status, 0) << onlyC.err;
    EXPECT_TRUE(queried(third, 0));
    EXPECT_FALSE(queried(third, 7));
    EXPECT_TRUE(queried(third, 8));
    const auto summary = nlohmann::json::parse(readAll(folder.out() / "summary.json"));
    EXPECT_EQ(summary["articles"][2]["hash"], contentHash(articleText(8)));
}

// An unreadable file (a dangling link), an empty one and a binary one are listed with their
// problem and exit status 2; the articles around them are checked.
TEST(CliBatch, BadFilesReportedAndTheRunGoesOn) {
    BatchFolder folder(2);
    fs::create_symlink(folder.in() / "nowhere", folder.in() / "b1-gone.txt");
    writeFile(folder.in() / "b2-empty.txt", " \r\n");
    writeFile(folder.in() / "b3-binary.txt", std::string("\x7F"
                                                         "ELF\0\0\x01",
                                                         7));
    BatchEngines engines;
    Checker checker;
    const Ran ran = checker.run(folder.args(engines));
    EXPECT_EQ(ran.status, ExitUsage) << ran.err;
    EXPECT_TRUE(queried(engines, 0));
    EXPECT_TRUE(queried(engines, 1));
    EXPECT_NE(ran.err.find("unreadable (No such file or directory)"), std::string::npos) << ran.err;

    const std::string csv = readAll(folder.out() / "summary.csv");
    for (const char* row : {"\r\nb1-gone.txt,0,unreadable,2,,,,,,\r\n", "\r\nb2-empty.txt,0,empty,2,,,,,,\r\n",
                            "\r\nb3-binary.txt,0,not-text,2,,,,,,\r\n"}) {
        EXPECT_NE(csv.find(row), std::string::npos) << row << csv;
    }
    const auto summary = nlohmann::json::parse(readAll(folder.out() / "summary.json"));
    ASSERT_EQ(summary["articles"].size(), 5u);
    EXPECT_EQ(summary["exit"], 2);
    EXPECT_EQ(summary["articles"][1]["article"], "b.txt");
    EXPECT_EQ(summary["articles"][1]["exit"], 0);
}

// The many-machines recipe: the list split in two, GNU parallel running one checker per "host" (the
// local machine as ":" and a second one through a stand-in for ssh that runs here), each with its
// own out folder, cookie file and engine; the merged summary equals that of one run over all. GNU
// parallel runs each job with $SHELL and, where that is unset (as under some CI runners), runs
// nothing and still exits 0, so the test names the shell itself.
TEST(CliBatch, ParallelOnTwoHostsThenMerge) {
    if (std::system("parallel --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "GNU parallel is not installed (tools/setup.sh installs it)";
    }
    BatchFolder folder(4);
    BatchEngines hostA, hostB;
    Checker checker;
    const fs::path dir = folder.dir.path();
    writeFile(dir / "part-0.list", "in/a.txt\nin/c.txt\n");
    writeFile(dir / "part-1.list", "in/b.txt\nin/d.txt\n");
    writeFile(dir / "local-ssh", "#!/bin/sh\n"
                                 "# Stands in for ssh: local-ssh [OPTIONS] HOST [--] COMMAND... runs it here.\n"
                                 "while [ $# -gt 0 ]; do case \"$1\" in -*) shift;; *) break;; esac; done\n"
                                 "shift\n[ \"$1\" = \"--\" ] && shift\nexec sh -c \"$*\"\n");
    fs::permissions(dir / "local-ssh", fs::perms::owner_all);
    const std::string command = "cd '" + dir.string() +
                                "' && SHELL=/bin/sh parallel --will-cite --ssh ./local-ssh --sshlogin 1/:,1/host2 " + "'" +
                                checker.program().string() +
                                " --batch {1} --out-dir out-{#} --cookies cookies-{#}.txt --engines baidu,sogou"
                                " --engine-host baidu={2} --engine-host sogou={2}' ::: part-0.list part-1.list :::+ " +
                                hostA.host() + " " + hostB.host() + " 2>parallel.err";
    ASSERT_EQ(std::system(command.c_str()), 0) << readAll(dir / "parallel.err");
    EXPECT_TRUE(queried(hostA, 0) && queried(hostA, 2) && !queried(hostA, 1)) << "each host checks its part";
    EXPECT_TRUE(queried(hostB, 1) && queried(hostB, 3) && !queried(hostB, 0));
    EXPECT_TRUE(fs::exists(dir / "cookies-1.txt") && fs::exists(dir / "cookies-2.txt"));

    const Ran merged = checker.run({"--merge-summaries", (dir / "out-1").string(), (dir / "out-2").string(),
                                    "--out-dir", (dir / "merged").string()});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_NE(merged.err.find("4 articles from 2 folders"), std::string::npos) << merged.err;

    BatchEngines single;
    auto args = single.args({"baidu", "sogou"});
    args.insert(args.end(), {"--batch", folder.in().string(), "--out-dir", (dir / "single").string(), "--cookies",
                             (dir / "cookies-single.txt").string()});
    ASSERT_EQ(checker.run(args).status, 0);
    EXPECT_EQ(readAll(dir / "merged" / "summary.csv"), readAll(dir / "single" / "summary.csv"));
    EXPECT_EQ(readAll(dir / "merged" / "summary.json"), readAll(dir / "single" / "summary.json"));
    EXPECT_TRUE(fs::exists(batchReportPath((dir / "merged").string(), "d.txt", "json")));
    EXPECT_TRUE(fs::exists(batchRecordPath((dir / "merged").string(), "a.txt")));
    expectOnlyWholeFiles(dir / "merged");

    const Ran notAnOutFolder =
        checker.run({"--merge-summaries", folder.in().string(), "--out-dir", (dir / "m2").string()});
    EXPECT_EQ(notAnOutFolder.status, ExitUsage);
    EXPECT_NE(notAnOutFolder.err.find("is not a batch's out folder"), std::string::npos) << notAnOutFolder.err;
}

// The segments the report of an article was made for, so that a report is told from another's.
std::string firstSegmentOfReport(const std::string& path) {
    const auto report = nlohmann::json::parse(readAll(path), nullptr, false);
    if (report.is_discarded() || report["engines"].empty() || report["engines"][0]["segments"].empty()) {
        return {};
    }
    return report["engines"][0]["segments"][0]["text"].get<std::string>();
}

// Names of every kind in a list that Notepad saved (a byte order mark first): a name too long to
// have a report beside it (its own problem, and the batch goes on), one of 76 Chinese characters,
// a GBK name, and names whose reports earlier shared a file ("x" and "x.txt"; "x.txt" and
// "x.txt.txt"). Run again: only the article that could not be written is checked again. A list line
// holding a zero byte is refused.
TEST(CliBatch, NamesOfEveryKind) {
    ScratchDir dir;
    fs::create_directories(dir.path() / "in");
    const std::vector<std::string> names = {
        "0" + poolText(100, 83) + ".txt", // 254 bytes: NAME.json has 259
        poolText(200, 76) + ".txt",       // 232 bytes
        gbk("中文稿.txt"),
        "x",
        "x.txt",
        "x.txt.txt",
    };
    std::string list = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < names.size(); ++i) {
        writeFile(dir.path() / "in" / names[i], articleText(static_cast<int>(i)));
        list += "in/" + names[i] + "\n";
    }
    writeFile(dir.path() / "list", list);
    const std::string out = dir.file("out");
    Checker checker;
    BatchEngines engines;
    auto args = engines.args({"baidu"});
    args.insert(args.end(), {"--batch", dir.file("list"), "--out-dir", out, "--cookies", dir.file("cookies.txt")});
    const Ran ran = checker.run(args);
    EXPECT_EQ(ran.status, ExitUsage) << ran.err;
    EXPECT_NE(ran.err.find("article 3 of 6: 中文稿.txt"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("unwritable (cannot write"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("File name too long"), std::string::npos) << ran.err;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(queried(engines, static_cast<int>(i)));
        if (i > 0) {
            EXPECT_EQ(firstSegmentOfReport(batchReportPath(out, names[i], "json")),
                      leadingChars(articleText(static_cast<int>(i)), 10))
                << "each article's own report";
        }
    }
    const auto summary = nlohmann::json::parse(readAll(fs::path(out) / "summary.json"));
    ASSERT_EQ(summary["articles"].size(), names.size());
    EXPECT_EQ(summary["articles"][0]["problem"], "unwritable");
    EXPECT_EQ(summary["articles"][0]["engines"].size(), 1u) << "the values of the check are kept";
    EXPECT_EQ(summary["articles"][1]["problem"], nullptr);
    EXPECT_EQ(summary["articles"][2]["article"], "中文稿.txt");
    EXPECT_NE(readAll(fs::path(out) / "summary.csv").find("\r\n中文稿.txt,25,,0,"), std::string::npos);
    expectOnlyWholeFiles(out);

    BatchEngines again;
    args = again.args({"baidu"});
    args.insert(args.end(), {"--batch", dir.file("list"), "--out-dir", out, "--cookies", dir.file("cookies.txt")});
    const Ran resumed = checker.run(args);
    EXPECT_EQ(resumed.status, ExitUsage) << resumed.err;
    EXPECT_NE(resumed.err.find("6 articles, 5 done before, 1 to check"), std::string::npos) << resumed.err;
    EXPECT_TRUE(queried(again, 0));
    for (int i = 1; i < static_cast<int>(names.size()); ++i) {
        EXPECT_FALSE(queried(again, i)) << i;
    }

    writeFile(dir.path() / "zero", std::string("in/x.txt") + '\0' + "/../../x\n");
    args = again.args({"baidu"});
    args.insert(args.end(), {"--batch", dir.file("zero"), "--out-dir", dir.file("out-zero")});
    const Ran zero = checker.run(args);
    EXPECT_EQ(zero.status, ExitUsage);
    EXPECT_NE(zero.err.find("holds a zero byte"), std::string::npos) << zero.err;
}

// A merge of two hosts' folders: the newer check of an article (host 2, JSON only) replaces the
// older one's reports as a set (host 1's HTML page goes), a GBK name is kept as the same article,
// and a damaged record is left out with a note.
TEST(CliBatch, MergeReplacesReportsAsASetAndLeavesOutDamagedRecords) {
    ScratchDir dir;
    fs::create_directories(dir.path() / "in");
    const std::string gbkName = gbk("中文稿.txt");
    writeFile(dir.path() / "in" / "a.txt", articleText(0));
    writeFile(dir.path() / "in" / gbkName, articleText(1));
    Checker checker;
    auto batch = [&](const char* out, const char* formats) {
        BatchEngines engines;
        auto args = engines.args({"baidu"});
        args.insert(args.end(), {"--batch", dir.file("in"), "--out-dir", dir.file(out), "--format", formats,
                                 "--cookies", dir.file("cookies.txt")});
        return checker.run(args);
    };
    ASSERT_EQ(batch("out-1", "json,html").status, 0);
    writeFile(dir.path() / "in" / "a.txt", articleText(7));
    ASSERT_EQ(batch("out-2", "json").status, 0);
    BatchRecord damaged = sampleRecord();
    damaged.article = "damaged.txt";
    std::string line = recordJson(damaged);
    line.replace(line.find("\"characters\":76"), 15, "\"characters\":99999999999");
    writeFile(dir.path() / "out-2/records/damaged.txt.json", line);

    const std::string merged = dir.file("merged");
    const Ran ran = checker.run({"--merge-summaries", dir.file("out-1"), dir.file("out-2"), "--out-dir", merged});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("2 articles from 2 folders"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("damaged.txt.json': a number out of range"), std::string::npos) << ran.err;
    EXPECT_EQ(readAll(batchReportPath(merged, "a.txt", "json")),
              readAll(batchReportPath(dir.file("out-2"), "a.txt", "json")));
    EXPECT_FALSE(fs::exists(batchReportPath(merged, "a.txt", "html"))) << "host 1's page of the older text";
    EXPECT_TRUE(fs::exists(batchReportPath(merged, gbkName, "json")));
    EXPECT_TRUE(fs::exists(batchRecordPath(merged, gbkName)));
    const auto summary = nlohmann::json::parse(readAll(fs::path(merged) / "summary.json"));
    ASSERT_EQ(summary["articles"].size(), 2u);
    EXPECT_EQ(summary["articles"][0]["hash"], contentHash(articleText(7)));
    EXPECT_EQ(summary["articles"][1]["article"], "中文稿.txt");
    expectOnlyWholeFiles(merged);
}

} // namespace
