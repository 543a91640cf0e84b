// The built checker on articles kept as Word documents, PDFs and Markdown: `article` prints what
// will be checked, a batch of .docx files is checked as one of .txt files is, and the files that
// cannot be read (a damaged .docx, a .doc, a scanned PDF) each get their own message while the rest
// goes on; the library takes .docx and .pdf files.

#include "batch_support.h"
#include "docx_maker.h"

#include "checks/report_format.h"

#include <nlohmann/json.hpp>

namespace {

using namespace batchtest;
using namespace docxtest;
namespace fs = std::filesystem;

std::string dataFile(const std::string& name) {
    return readAll(fs::path(TEST_DATA_DIR) / "articles" / name);
}

const std::string OldWordDocument = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0');

std::string docxOf(const std::string& title, const std::string& body) {
    return makeDocx({{"word/document.xml", documentXml(paragraph(title) + paragraph(body))}});
}

// A document of one paragraph split into runs, as Word splits text where its formatting changes.
std::string docxOf(const std::string& text) {
    const std::string runs = "<w:p><w:r><w:t>" + text.substr(0, 9) + "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>" +
                             text.substr(9) + "</w:t></w:r></w:p>";
    return makeDocx({{"word/document.xml", documentXml(runs)}});
}

// Whether the engines were asked about the first segment (10 characters) of `text`.
bool queriedStart(const BatchEngines& engines, const std::string& text) {
    return engines.texts().count(leadingChars(text, 10)) > 0;
}

TEST(CliArticle, PrintsEachArticleAndNamesTheOnesNotRead) {
    ScratchDir dir;
    writeFile(dir.path() / "a.docx", docxOf("标题在前", "正文一段。"));
    writeFile(dir.path() / "b.md", "# 标题\n\n[链接](http://x)的字。\n");
    writeFile(dir.path() / "c.doc", OldWordDocument);
    writeFile(dir.path() / "d.pdf", dataFile("scanned.pdf"));
    writeFile(dir.path() / "e.txt", gbk("国标码的文章"));
    Checker checker;
    const Ran ran = checker.run({"article", (dir.path() / "a.docx").string(), (dir.path() / "c.doc").string(),
                                 (dir.path() / "b.md").string(), (dir.path() / "d.pdf").string(),
                                 (dir.path() / "e.txt").string()});
    EXPECT_EQ(ran.status, ExitUsage);
    EXPECT_EQ(ran.out, "标题在前\n正文一段。\n\n标题\n链接的字。\n\n国标码的文章\n");
    EXPECT_NE(ran.err.find("c.doc: it is an old Word document (.doc); save it as .docx\n"), std::string::npos)
        << ran.err;
    EXPECT_NE(ran.err.find("d.pdf: it is a scanned PDF without a text layer"), std::string::npos) << ran.err;

    const Ran pdf = checker.run({"article", (fs::path(TEST_DATA_DIR) / "articles" / "article.pdf").string()});
    EXPECT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_TRUE(pdf.out.starts_with("春天的故事\n小城的春天")) << pdf.out;

    EXPECT_EQ(checker.run({"article"}).status, ExitUsage);
    EXPECT_EQ(checker.run({"article", "--encoding", "latin1", "x"}).status, ExitUsage);
}

TEST(CliArticle, ADocumentIsCheckedAsItsTextAndAnUnreadableOneStopsTheCheck) {
    ScratchDir dir;
    writeFile(dir.path() / "a.docx", docxOf(articleText(0)));
    writeFile(dir.path() / "b.doc", OldWordDocument);
    BatchEngines engines;
    Checker checker;
    std::vector<std::string> args = engines.args({"baidu"});
    args.push_back((dir.path() / "a.docx").string());
    Ran ran = checker.run(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(queriedStart(engines, articleText(0)));

    args.back() = (dir.path() / "b.doc").string();
    ran = checker.run(args);
    EXPECT_EQ(ran.status, ExitUsage);
    EXPECT_NE(ran.err.find("b.doc: it is an old Word document"), std::string::npos) << ran.err;
}

// A Markdown article with a block quotation, a quotation in marks, a listed phrase and a reference
// list: by default (the phrase list beside the settings) none of them is queried and the report
// lists each with its reason; --set-aside none queries them all.
TEST(CliArticle, PassagesSetAsideAreListedAndNotQueried) {
    ScratchDir dir;
    const std::string kept = articleText(0);
    writeFile(dir.path() / "a.md", kept.substr(0, 30) + "“" + articleText(1) + "”" + kept.substr(30) +
                                       "某某公司\n\n> " + articleText(2) + "\n\n## 参考文献\n\n1. " + articleText(3) +
                                       "\n");
    BatchEngines engines;
    Checker checker;
    writeFile(checker.directory() / "常用语.txt", "# 公司\n某某公司\n");
    std::vector<std::string> args = engines.args({"baidu"});
    args.insert(args.end(), {"--format", "json", (dir.path() / "a.md").string()});
    Ran ran = checker.run(args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    auto report = nlohmann::json::parse(ran.out, nullptr, false);
    EXPECT_EQ(report["set_aside"],
              nlohmann::json::parse(R"([{"reason":"quotation","text":"“)" + articleText(1) + R"(”"},)" +
                                    R"({"reason":"phrase","text":"某某公司"},)" +
                                    R"({"reason":"quotation","text":")" + articleText(2) + R"("},)" +
                                    R"({"reason":"references","text":"参考文献\n)" + articleText(3) + R"("}])"))
        << ran.out;
    EXPECT_EQ(engines.texts(), (std::multiset<std::string>{leadingChars(kept, 10), kept.substr(30, 30),
                                                           kept.substr(60)}));

    // (A segment across a line break is more than the fake engine can answer: left unchecked.)
    args.insert(args.end() - 1, {"--set-aside", "none", "--on-block", "continue"});
    ran = checker.run(args);
    report = nlohmann::json::parse(ran.out, nullptr, false);
    EXPECT_FALSE(report.contains("set_aside")) << ran.out;
    EXPECT_GE(engines.texts().size(), 3u + 12u) << ran.err; // 12 segments, and a second try
}

TEST(CliArticle, BatchOfDocumentsGoesOnPastTheOnesNotRead) {
    ScratchDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in);
    writeFile(in / "a.docx", docxOf(articleText(0)));
    writeFile(in / "b-damaged.docx", docxOf(articleText(1)).substr(0, 200));
    writeFile(in / "c.doc", OldWordDocument);
    writeFile(in / "d-scanned.pdf", dataFile("scanned.pdf"));
    writeFile(in / "e.md", "[" + articleText(2) + "](http://example.com/)\n\n```\ncode\n```\n");
    writeFile(in / "f.txt", articleText(3));
    writeFile(in / "g.jpg", "\xFF\xD8\xFF\xE0"); // not an article: not in the batch
    BatchEngines engines;
    Checker checker;
    std::vector<std::string> args = engines.args({"baidu"});
    args.insert(args.end(), {"--batch", in.string(), "--out-dir", (dir.path() / "out").string()});
    const Ran ran = checker.run(args);
    EXPECT_EQ(ran.status, ExitUsage) << ran.err;
    EXPECT_TRUE(queriedStart(engines, articleText(0)));
    EXPECT_TRUE(queriedStart(engines, articleText(2)));
    EXPECT_TRUE(queriedStart(engines, articleText(3)));
    EXPECT_FALSE(queriedStart(engines, articleText(1)));

    const auto summary = nlohmann::json::parse(readAll(dir.path() / "out" / "summary.json"));
    ASSERT_EQ(summary["articles"].size(), 6u) << summary.dump();
    const std::vector<std::pair<std::string, std::string>> problems = {
        {"a.docx", ""}, {"b-damaged.docx", "damaged"}, {"c.doc", "unsupported"},
        {"d-scanned.pdf", "scanned"}, {"e.md", ""}, {"f.txt", ""}};
    for (std::size_t i = 0; i < problems.size(); ++i) {
        SCOPED_TRACE(problems[i].first);
        EXPECT_EQ(summary["articles"][i]["article"], problems[i].first);
        const auto& problem = summary["articles"][i]["problem"];
        EXPECT_EQ(problem.is_null() ? "" : problem.get<std::string>(), problems[i].second);
    }
    EXPECT_NE(ran.err.find("unsupported (it is an old Word document (.doc); save it as .docx)"), std::string::npos)
        << ran.err;

    // Done articles are not checked again, whatever their format.
    BatchEngines again;
    std::vector<std::string> rerun = again.args({"baidu"});
    rerun.insert(rerun.end(), {"--batch", in.string(), "--out-dir", (dir.path() / "out").string()});
    EXPECT_EQ(checker.run(rerun).status, ExitUsage);
    EXPECT_TRUE(again.texts().empty());
}

TEST(CliArticle, LibraryTakesWordDocumentsAndPdfs) {
    ScratchDir home;
    testsupport::ScopedEnv homeEnv("HOME", home.path().string());
    testsupport::ScopedEnv dataHome("XDG_DATA_HOME", std::nullopt);
    const fs::path articles = home.path() / "articles";
    fs::create_directories(articles);
    writeFile(articles / "a.docx", docxOf("港口的货运", "码头工人实行三班轮换，夜里的吊机灯火通明。"));
    writeFile(articles / "b.pdf", dataFile("article.pdf"));
    writeFile(articles / "c.doc", OldWordDocument);
    Checker checker;
    Ran ran = checker.run({"library", "add", articles.string()});
    EXPECT_EQ(ran.status, ExitUsage) << ran.err;
    EXPECT_NE(ran.err.find("a.docx: added"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("b.pdf: added"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("c.doc: unsupported (it is an old Word document (.doc); save it as .docx); skipped"),
              std::string::npos)
        << ran.err;
    ran = checker.run({"library", "list", "--format", "json"});
    const auto library = nlohmann::json::parse(ran.out, nullptr, false);
    ASSERT_EQ(library["articles"].size(), 2u) << ran.out << ran.err;
    EXPECT_EQ(library["articles"][0]["title"], "港口的货运");
    EXPECT_EQ(library["articles"][1]["title"], "春天的故事");
}

} // namespace

namespace {

// An address is fetched from a server on loopback and read for its main text; a missing page and a
// page without an article are named with the reason.
TEST(CliArticle, AddressesAreFetchedAndRead) {
    testsupport::LoopbackServer server(testsupport::LoopbackServer::everyGet(
        [](const httplib::Request& request, httplib::Response& response) {
            if (request.path == "/article") {
                response.set_content("<html><head><title>网上的文章 - 某网</title></head><body>"
                                     "<div class=\"menu\"><a href=\"/\">首页</a></div><div class=\"content\">"
                                     "<p>这是网页上的正文，写得比较长，有逗号，也有句号。</p></div></body></html>",
                                     "text/html; charset=utf-8");
            } else if (request.path == "/empty") {
                response.set_content("<html><body><a href=\"/\">首页</a></body></html>", "text/html");
            } else {
                response.status = 404;
                response.set_content("not here", "text/plain");
            }
        }));
    const std::string base = "http://" + server.host();
    Checker checker;
    const Ran ran = checker.run({"article", base + "/article", base + "/missing", base + "/empty"});
    EXPECT_EQ(ran.status, ExitUsage);
    EXPECT_EQ(ran.out, "网上的文章\n这是网页上的正文，写得比较长，有逗号，也有句号。\n");
    EXPECT_NE(ran.err.find("/missing: it cannot be read: the server answered 404"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("/empty: the page holds no article"), std::string::npos) << ran.err;
}

} // namespace
