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

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
        EXPECT_EQ(page.container == c.selector, c.found);
    }
}

// A page is results once its container holds a result: a container that a script has yet to fill
// (or that the engine changed) says nothing about the segment, and never scores as a results page
// without highlights.
TEST(ResultsPages, AContainerIsResultsOnceItHoldsAResult) {
    struct Case {
        const char* name;
        std::string html;
        PageKind kind;
    };
    const Case cases[] = {
        {"an empty container", "<div id=\"content_left\"></div>", PageKind::Unrecognised},
        {"a container of white space and furniture",
         "<div id=\"content_left\"> <div class=\"ad\">推广</div> <em>高亮但不在结果里</em></div>",
         PageKind::Unrecognised},
        {"a container with a result", "<div id=\"content_left\"><div class=\"result\"><h3>题目</h3></div></div>",
         PageKind::Results},
        {"a container with the no-results element", "<div id=\"content_left\"><div class=\"nors\">…</div></div>",
         PageKind::NoResults},
        {"a container with the no-results words", "<div id=\"content_left\"><p>抱歉没有找到与“某段”相关的网页</p></div>",
         PageKind::NoResults},
        {"results and the no-results words",
         "<div id=\"content_left\"><p>抱歉没有找到与</p><div class=\"result\"><em>春眠不觉晓</em></div></div>",
         PageKind::Results},
        {"a result in a template the script will use",
         "<div id=\"content_left\"><template><div class=\"result\"><em>春眠不觉晓</em></div></template></div>",
         PageKind::Unrecognised},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadPage page = readResultsPage(profileOf(EngineId::Baidu).layout, c.html);
        EXPECT_EQ(page.kind, c.kind);
        EXPECT_EQ(page.container, "#content_left");
        const PageText text = readFetchedPage(profileOf(EngineId::Baidu), servedPage(c.html));
        EXPECT_EQ(text.failure, c.kind == PageKind::Unrecognised ? FetchFailure::Unrecognised : FetchFailure::None);
    }
}

// Markup that a browser shows as text, or never shows, holds no highlight: libxml2 knows only script
// and style as raw text. Each case stands in a 360 result beside the one real highlight.
TEST(ResultsPages, MarkupShownAsTextOrNeverShownHoldsNoHighlight) {
    struct Case {
        const char* name;
        std::string inside;
    };
    const Case cases[] = {
        {"template", "<template><em>模板里的高亮</em></template>"},
        {"nested templates", "<template><template></template><em>模板里的高亮</em></template>"},
        {"textarea", "<textarea><em>文本框里的高亮</em></textarea>"},
        {"textarea closing a result", "<textarea></li></ul><em>文本框里的高亮</em></textarea>"},
        {"xmp", "<xmp><em>xmp里的高亮</em></xmp>"},
        {"iframe", "<iframe><em>iframe里的高亮</em></iframe>"},
        {"noembed", "<noembed><em>noembed里的高亮</em></noembed>"},
        {"noframes", "<noframes><em>noframes里的高亮</em></noframes>"},
        {"noscript", "<noscript><em>noscript里的高亮</em></noscript>"},
        {"title in the body", "<title><em>标题里的高亮</em></title>"},
        {"CDATA, a bogus comment", "<![CDATA[<em>CDATA里的高亮]]>"},
        {"a processing instruction, a bogus comment", "<?php <em>x ?>"},
        {"a comment closed by --!>", "<!-- <em>x</em> --!>"},
        {"script data double-escaped",
         "<script><!--<script></script><em>脚本里的高亮</em></script>"},
        {"script data escaped", "<script><!-- var s = '<em>x</em>'; --></script>"},
        {"an end tag inside a quoted attribute", "<a title='</li></ul>' href=\"/x\">链接</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = "<html><body><ul class=\"result\"><li class=\"res-list\"><h3><a href=\"/l\">"
                                 "<em>真的高亮</em></a></h3>" +
                                 c.inside + "</li></ul></body></html>";
        const ReadPage page = readResultsPage(profileOf(EngineId::So360).layout, html);
        EXPECT_EQ(page.kind, PageKind::Results);
        EXPECT_EQ(page.highlights, std::vector<std::string>{"真的高亮"});
        ASSERT_EQ(page.results.size(), 1u);
        EXPECT_EQ(page.results[0].highlights, std::vector<std::string>{"真的高亮"});
    }
    // After <plaintext> the rest of the page is text.
    const ReadPage plain = readResultsPage(profileOf(EngineId::So360).layout,
                                           "<ul class=\"result\"><li class=\"res-list\"><em>真的高亮</em>"
                                           "<plaintext><em>纯文本里的高亮</em></li></ul>");
    EXPECT_EQ(plain.highlights, std::vector<std::string>{"真的高亮"});
}

// A control byte in a link is nothing a person sees: it is dropped, and no later text of the page
// moves to another place.
TEST(ResultsPages, AControlByteInALinkShiftsNoText) {
    const std::string html = "<ul class=\"result\">"
                             "<li class=\"res-list\"><h3><a href=\"http://one.example/\x01x\">第一个标题</a></h3>"
                             "<cite>one.example</cite><p class=\"res-desc\"><em>第一个高亮</em></p></li>"
                             "<li class=\"res-list\"><h3><a href=\"http://two.example/\">第二个标题</a></h3>"
                             "<cite>two.example</cite><p class=\"res-desc\"><em>第二个高亮</em></p></li></ul>";
    const PageText page = readFetchedPage(profileOf(EngineId::So360), servedPage(html));
    ASSERT_EQ(page.failure, FetchFailure::None);
    ASSERT_EQ(page.results.size(), 2u);
    EXPECT_EQ(gbkToUtf8(page.results[0].link), "http://one.example/x");
    EXPECT_EQ(gbkToUtf8(page.results[0].title), "第一个标题");
    EXPECT_EQ(gbkToUtf8(page.results[1].title), "第二个标题");
    EXPECT_EQ(gbkToUtf8(page.results[1].link), "http://two.example/");
    EXPECT_EQ(gbkToUtf8(page.results[1].displayedAddress), "two.example");
    EXPECT_EQ(utf8List(page.highlights), (std::vector<std::string>{"第一个高亮", "第二个高亮"}));
    EXPECT_EQ(utf8List(page.results[1].highlights), std::vector<std::string>{"第二个高亮"});
}

// What the reader makes of markup that browsers repair in their own way. Documented, not endorsed:
// a browser decodes "&nbsp" and "&amp" without ";" in text too, and closes a misnested <em> by its
// adoption rules.
TEST(ResultsPages, LegacyEntitiesAndMisnestedHighlightsAsTheReaderReadsThem) {
    struct Case {
        const char* name;
        std::string inside;
        std::vector<std::string> highlights;
    };
    const Case cases[] = {
        {"entities with ';'", "<em>春眠&amp;不觉&nbsp;晓</em>", {"春眠&不觉\u00a0晓"}},
        {"entities without ';'", "<em>春眠&amp不觉&nbsp晓</em>", {"春眠&amp不觉&nbsp晓"}},
        {"an entity without ';' before a letter", "<em>AT&ampT</em>", {"AT&ampT"}},
        {"em closed inside b", "<em>春眠<b>不觉</em>晓</b>", {"春眠不觉"}},
        {"em opened twice", "<em>春眠<em>不觉</em>晓</em>", {"春眠不觉晓"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadPage page = readResultsPage(profileOf(EngineId::So360).layout,
                                              "<ul class=\"result\"><li class=\"res-list\">" + c.inside + "</li></ul>");
        EXPECT_EQ(page.highlights, c.highlights);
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
    // The first four engines' pages, and the later engines' pages with their own readings.
    nlohmann::json expected = nlohmann::json::array();
    for (const char* reading : {"expected.json", "bing/expected.json", "weixin/expected.json", "toutiao/expected.json"}) {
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
            // Checked: a results page, or (a container without results) the engine's "no results".
            ASSERT_EQ(text.failure, FetchFailure::None);
            EXPECT_NE(text.kind, PageKind::Unrecognised);
            EXPECT_EQ(utf8List(text.highlights), entry.at("highlights").get<std::vector<std::string>>());
            if (entry.contains("result_items")) {
                EXPECT_EQ(text.results.size(), entry.at("result_items").get<std::size_t>());
            }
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

// Two processes keeping a page of one engine in the same second (an engine changed: every page is
// unrecognised) keep two pages.
TEST(KeptPages, ProcessesKeepingAtOnceKeepEveryPage) {
    ScratchDir dir;
    const std::string folder = (dir.path() / "kept").string();
    std::vector<pid_t> children;
    for (int child = 0; child < 4; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool kept = true;
            for (int i = 0; i < 3; ++i) {
                kept =
                    !keepUnrecognisedPage(folder, "baidu", "page " + std::to_string(child * 3 + i), 20).empty() && kept;
            }
            ::_exit(kept ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> bodies;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        bodies.insert(fileText(entry.path().string()));
    }
    EXPECT_EQ(bodies.size(), 12u);
}

// A writer in another time zone (or an earlier version naming pages in local time) left names that
// sort after the new page's: the order is the files' times, and the page just kept is the one told.
TEST(KeptPages, OrderedByFileTimesNotNames) {
    ScratchDir dir;
    const std::filesystem::path folder = dir.path() / "kept";
    std::filesystem::create_directories(folder);
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(8);
    for (int i = 0; i < 3; ++i) {
        const std::filesystem::path path = folder / ("29991231-23595" + std::to_string(i) + "-0000-baidu.html");
        std::ofstream(path) << "old " << i;
        std::filesystem::last_write_time(path, past + std::chrono::minutes(i));
    }
    const std::string kept = keepUnrecognisedPage(folder.string(), "baidu", "new page", 3);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(fileText(kept), "new page");
    EXPECT_FALSE(std::filesystem::exists(folder / "29991231-235950-0000-baidu.html")) << "the oldest goes";
    EXPECT_TRUE(std::filesystem::exists(folder / "29991231-235952-0000-baidu.html"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3);
}

// ---- Hostile pages ----------------------------------------------------------------------------

TEST(ResultsPages, HostilePagesAreReadWhole) {
    const PageLayout& layout = profileOf(EngineId::Baidu).layout;
    // 100,000 nested elements, the highlight at the bottom: past the parser's usual depth limit, and
    // far past what a recursive walk survives on a small stack.
    std::string deep = "<html><body><div id=\"content_left\"><div class=\"result\">";
    for (int i = 0; i < 100000; ++i) {
        deep += "<div>";
    }
    deep += "<em>deep</em>";
    ReadPage deepRead;
    ASSERT_TRUE(runOnSmallStack(512 * 1024, [&] { deepRead = readResultsPage(layout, deep); }));
    EXPECT_EQ(deepRead.kind, PageKind::Results);
    EXPECT_EQ(deepRead.highlights, std::vector<std::string>{"deep"});

    // A 1 MB attribute value holding highlight markup.
    std::string bigAttribute = "<div id=\"content_left\"><div class=\"result\"><a title=\"";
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
    std::string openings = "<div id=\"content_left\"><div class=\"result\">";
    for (int i = 0; i < 50000; ++i) {
        openings += "<em>中";
    }
    EXPECT_EQ(readResultsPage(layout, openings).kind, PageKind::Results);
    EXPECT_TRUE(readResultsPage(layout, "<div id=\"content_left\"><!-- <em>x</em>").highlights.empty());
}

} // namespace
