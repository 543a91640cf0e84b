// Reading results pages as a person sees them: small pages that show each trap of the engines'
// markup, the engines' real pages against an independent reading of them, and hostile pages.

#include "checks_test_support.h"

#include "engines/engine_profile.h"
#include "engines/kept_pages.h"
#include "engines/results_page.h"
#include "small_stack.h"
#include "text/codepage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

const EngineProfile& profileOf(EngineId id) {
    return engineProfiles()[static_cast<std::size_t>(id)];
}

std::vector<std::string> utf8List(const TextList& list) {
    std::vector<std::string> out;
    for (const auto& t : list) {
        out.push_back(gbkToUtf8(t));
    }
    return out;
}

FetchedPage servedPage(std::string body, std::string finalUrl = "http://www.engine.example/s?wd=x",
                       std::string contentType = "text/html; charset=utf-8") {
    FetchedPage page;
    page.status = 200;
    page.body = std::move(body);
    page.finalUrl = std::move(finalUrl);
    page.contentType = std::move(contentType);
    return page;
}

// Each page shows one way the whole-page patterns went wrong, or one kind of page.
TEST(ResultsPages, ReadAsAPersonSeesThem) {
    using V = std::vector<std::string>;
    struct Case {
        const char* file;
        EngineId engine;
        FetchFailure failure;
        PageKind kind;
        V highlights;
    };
    const Case cases[] = {
        // A script's literal holds "<em>…<\/em>": it is no element, and the real highlights after it
        // are all read.
        {"structure-360-escaped-em-in-script.html",
         EngineId::So360,
         FetchFailure::None,
         PageKind::Results,
         {"不觉晓处处", "花落知多少"}},
        // The same highlight again inside an attribute, and once in a comment: counted once.
        {"structure-sogou-highlight-in-attribute.html",
         EngineId::Sogou,
         FetchFailure::None,
         PageKind::Results,
         {"不觉晓处处", "花落知多少"}},
        // Bold words in the related searches below the results are no copies.
        {"structure-google-bold-outside-results.html",
         EngineId::Google,
         FetchFailure::None,
         PageKind::Results,
         {"春眠不觉晓"}},
        // The notice for clients without script above real results is no refusal.
        {"structure-google-enablejs-above-results.html",
         EngineId::Google,
         FetchFailure::None,
         PageKind::Results,
         {"春眠不觉晓"}},
        // A page that only reloads itself is never counted.
        {"structure-self-reloading-shell.html",
         EngineId::Baidu,
         FetchFailure::Unrecognised,
         PageKind::Unrecognised,
         {}},
        // The engine found nothing: checked, and nothing repeats the segment.
        {"structure-baidu-no-results.html", EngineId::Baidu, FetchFailure::None, PageKind::NoResults, {}},
        {"google-enablejs.html", EngineId::Google, FetchFailure::Refused, PageKind::Unrecognised, {}},
        {"baidu-captcha.html", EngineId::Baidu, FetchFailure::Refused, PageKind::Unrecognised, {}},
        {"sogou-antispider.html", EngineId::Sogou, FetchFailure::Refused, PageKind::Unrecognised, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string body = fixturePage(c.file);
        ASSERT_FALSE(body.empty()) << "fixture missing";
        const PageText page = readFetchedPage(profileOf(c.engine), servedPage(body));
        EXPECT_EQ(page.failure, c.failure);
        EXPECT_EQ(page.kind, c.kind);
        EXPECT_EQ(utf8List(page.highlights), c.highlights);
    }
}

TEST(ResultsPages, GiveEachResultsTitleLinkAddressSnippetAndHighlights) {
    struct Case {
        const char* file;
        EngineId engine;
        std::string title, link, displayed, snippet;
        std::vector<std::string> highlights;
    };
    const Case cases[] = {
        {"structure-360-escaped-em-in-script.html",
         EngineId::So360,
         "春眠不觉晓处处闻啼鸟",
         "https://www.so.com/link?m=A1",
         "www.example.org/poem",
         "诗句花落知多少出自唐诗",
         {"不觉晓处处", "花落知多少"}},
        {"structure-sogou-highlight-in-attribute.html",
         EngineId::Sogou,
         "春眠不觉晓处处闻啼鸟",
         "/link?url=S1",
         "www.example.org",
         "诗句花落知多少出自唐诗",
         {"不觉晓处处", "花落知多少"}},
        // An entity in the title and the link is decoded; the snippet leaves out the address.
        {"structure-google-bold-outside-results.html",
         EngineId::Google,
         "春眠不觉晓 & 唐诗",
         "/url?q=http://www.example.org/poem&sa=U",
         "www.example.org/poem",
         "诗句春眠不觉晓出自唐诗",
         {"春眠不觉晓"}},
        // The title inside its link; a character that code page 936 lacks becomes "?".
        {"structure-google-enablejs-above-results.html",
         EngineId::Google,
         "春眠不觉晓_唐诗",
         "https://www.example.org/poem",
         "https://www.example.org ? poem",
         "诗句春眠不觉晓出自唐诗",
         {"春眠不觉晓"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const PageText page = readFetchedPage(profileOf(c.engine), servedPage(fixturePage(c.file)));
        ASSERT_EQ(page.results.size(), 1u);
        const SearchResult& result = page.results[0];
        EXPECT_EQ(gbkToUtf8(result.title), c.title);
        EXPECT_EQ(gbkToUtf8(result.link), c.link);
        EXPECT_EQ(gbkToUtf8(result.displayedAddress), c.displayed);
        EXPECT_EQ(gbkToUtf8(result.snippet), c.snippet);
        EXPECT_EQ(utf8List(result.highlights), c.highlights);
    }
}

TEST(ResultsPages, SelectorsNameTagIdAndClasses) {
    struct Case {
        const char* html;
        const char* selector;
        bool found;
    };
    const Case cases[] = {
        {"<div id=\"content_left\"></div>", "#content_left", true},
        {"<div id='content_left' class=x></div>", "#content_left", true},
        {"<div id=content_left></div>", "#content_left", true},
        {"<div id=\"content_left_more\"></div>", "#content_left", false},
        {"<DIV ID=\"rso\"></DIV>", "#rso", true},
        {"<ul class=\"result\"></ul>", "ul.result", true},
        {"<ul class=\"list  result\tbig\"></ul>", "ul.result", true},
        {"<ul class=\"results\"></ul>", "ul.result", false},
        {"<div class=\"result\"></div>", "ul.result", false},
        {"<div class=\"a results b\"></div>", ".results", true},
        {"<div class=\"result c-container\"></div>", "div.result.c-container", true},
        {"<div class=\"result\"></div>", "div.result.c-container", false},
        {"<script>document.write('<div id=\"rso\">')</script>", "#rso", false},
        {"<!-- <div id=\"rso\"> -->", "#rso", false},
        {"<p title='<div id=\"rso\">'></p>", "#rso", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " in " + c.html);
        PageLayout layout;
        layout.containers = {c.selector};
        const ReadPage page = readResultsPage(layout, c.html);
        EXPECT_EQ(page.kind == PageKind::Results, c.found);
    }
}

// ---- The engines' real pages ------------------------------------------------------------------

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the page was served from: the engine's search address, or the challenge it redirected to.
std::string finalAddressOf(const std::string& served) {
    if (served == "wappass") {
        return "https://wappass.baidu.com/static/captcha/tuxing.html?ak=x&backurl=https%3A%2F%2Fwww.baidu.com%2Fs";
    }
    if (served == "antispider") {
        return "http://www.sogou.com/antispider/?from=%2Fweb%3Fquery%3Dx";
    }
    return "http://www.engine.example/s?wd=x";
}

// Pages that the engines really served, with a reading of each as a person sees it in a browser.
// They are other people's data and stay outside the project: without them the test says so and
// skips.
TEST(RealPages, AgreeWithAPersonsReading) {
    const std::filesystem::path folder = REAL_PAGES_DIR;
    if (!std::filesystem::exists(folder / "expected.json")) {
        GTEST_SKIP() << "no real pages at " << folder << " (they are not part of the project)";
    }
    // The engines of the specification's pages, and Bing's pages with their own reading.
    nlohmann::json expected = nlohmann::json::array();
    for (const char* reading : {"expected.json", "bing/expected.json"}) {
        ASSERT_TRUE(std::filesystem::exists(folder / reading)) << reading;
        for (const auto& entry : nlohmann::json::parse(fileText(folder / reading))) {
            expected.push_back(entry);
        }
    }
    ASSERT_FALSE(expected.empty());
    for (const auto& entry : expected) {
        const std::string id = entry.at("id");
        SCOPED_TRACE(id);
        const EngineProfile* profile = findProfile(entry.at("engine").get<std::string>());
        ASSERT_NE(profile, nullptr);
        FetchedPage page =
            servedPage(fileText(folder / entry.at("file").get<std::string>()),
                       finalAddressOf(entry.value("served", "direct")), entry.value("content_type", "text/html"));
        ASSERT_FALSE(page.body.empty());
        const PageText text = readFetchedPage(*profile, page);
        const std::string kind = entry.at("kind");
        if (kind == "refusal") {
            EXPECT_EQ(text.failure, FetchFailure::Refused);
        } else if (kind == "shell") {
            EXPECT_EQ(text.failure, FetchFailure::Unrecognised);
        } else {
            ASSERT_EQ(text.failure, FetchFailure::None);
            EXPECT_EQ(text.kind, PageKind::Results);
            EXPECT_EQ(utf8List(text.highlights), entry.at("highlights").get<std::vector<std::string>>());
            // Every result that repeats a word of the query can be named and opened.
            for (const SearchResult& result : text.results) {
                if (!result.highlights.empty()) {
                    EXPECT_FALSE(result.title.empty());
                    EXPECT_FALSE(result.link.empty()) << gbkToUtf8(result.title);
                }
            }
        }
        // A page that is not read as results never reaches a segment's count, on either route.
        if (kind != "results") {
            EXPECT_TRUE(text.highlights.empty());
            page.rendered = true;
            EXPECT_NE(readFetchedPage(*profile, page).failure, FetchFailure::None);
        }
    }
}

// ---- Kept pages -------------------------------------------------------------------------------

TEST(KeptPages, OnlyTheNewestAreKept) {
    ScratchDir dir;
    const std::string folder = (dir.path() / "kept").string();
    std::vector<std::string> paths;
    for (int i = 0; i < 25; ++i) {
        paths.push_back(keepUnrecognisedPage(folder, "baidu", "page " + std::to_string(i), 20));
        ASSERT_FALSE(paths.back().empty());
    }
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.insert(entry.path().string());
    }
    EXPECT_EQ(left, std::set<std::string>(paths.begin() + 5, paths.end()));
    EXPECT_EQ(fileText(paths.back()), "page 24");
    EXPECT_TRUE(keepUnrecognisedPage("", "baidu", "x").empty()) << "no folder, nothing kept";
}

// ---- Hostile pages ----------------------------------------------------------------------------

TEST(ResultsPages, HostilePagesAreReadWhole) {
    const PageLayout& layout = profileOf(EngineId::Baidu).layout;
    // 100,000 nested elements, the highlight at the bottom: past the parser's usual depth limit, and
    // far past what a recursive walk survives on a small stack.
    std::string deep = "<html><body><div id=\"content_left\">";
    for (int i = 0; i < 100000; ++i) {
        deep += "<div>";
    }
    deep += "<em>deep</em>";
    ReadPage deepRead;
    ASSERT_TRUE(runOnSmallStack(512 * 1024, [&] { deepRead = readResultsPage(layout, deep); }));
    EXPECT_EQ(deepRead.kind, PageKind::Results);
    EXPECT_EQ(deepRead.highlights, std::vector<std::string>{"deep"});

    // A 1 MB attribute value holding highlight markup.
    std::string bigAttribute = "<div id=\"content_left\"><a title=\"";
    for (int i = 0; i < 100000; ++i) {
        bigAttribute += "<em>x</em>";
    }
    bigAttribute += "\">t</a><em>real</em></div>";
    EXPECT_EQ(readResultsPage(layout, bigAttribute).highlights, std::vector<std::string>{"real"});

    // 2 MB of results with 20,000 highlights.
    std::string many = "<div id=\"content_left\">";
    for (int i = 0; many.size() < (2u << 20); ++i) {
        many += "<div class=\"result\"><h3><a href=\"/link?url=" + std::to_string(i) +
                "\">相关<em>人民币对日元</em>汇率" +
                "</a></h3><div class=\"c-abstract\">来源示例的摘要文字……</div></div>";
    }
    many += "</div>";
    const ReadPage manyRead = readResultsPage(layout, many);
    EXPECT_GE(manyRead.highlights.size(), 10000u);
    EXPECT_EQ(manyRead.highlights.size(), manyRead.results.size());

    // Openings without closings, and an unclosed comment: the page ends, nothing is invented.
    std::string openings = "<div id=\"content_left\">";
    for (int i = 0; i < 50000; ++i) {
        openings += "<em>中";
    }
    EXPECT_EQ(readResultsPage(layout, openings).kind, PageKind::Results);
    EXPECT_TRUE(readResultsPage(layout, "<div id=\"content_left\"><!-- <em>x</em>").highlights.empty());
}

} // namespace
