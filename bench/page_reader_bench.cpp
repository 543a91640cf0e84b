// Reading results pages: the time per page beside the whole-page pattern that the reader replaced
// (conversion of the page to GB18030 and a regular-expression scan for "<em>(.*?)</em>"), the peak
// heap while reading as a multiple of the page's size, and hostile pages (a million nested elements
// on a run thread's small stack, 2.8 MB with 20,000 highlights).
//
//   page_reader_bench [REAL_PAGES_DIR]   (default: the real pages beside the project, when there)
//
// Goals: reading within 5x the pattern, under 3 ms for the largest real page, peak heap within 4x
// the page, a million nested elements under 1.5 s, 2.8 MB with 20,000 highlights under 60 ms.

#include "engines/engine_profile.h"
#include "engines/results_page.h"
#include "small_stack.h"
#include "text/codepage.h"

#include <boost/regex.hpp>
#include <libxml/xmlmemory.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// ---- Heap accounting: every operator new and every libxml2 allocation ------------------------

std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void counted(void* p) {
    if (p) {
        const long long now = heapNow += static_cast<long long>(malloc_usable_size(p));
        long long peak = heapPeak.load();
        while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
        }
    }
}
void uncounted(void* p) {
    if (p) {
        heapNow -= static_cast<long long>(malloc_usable_size(p));
    }
}

void* countedMalloc(std::size_t size) {
    void* p = std::malloc(size);
    counted(p);
    return p;
}
void countedFree(void* p) {
    uncounted(p);
    std::free(p);
}
void* countedRealloc(void* p, std::size_t size) {
    uncounted(p);
    void* q = std::realloc(p, size);
    counted(q ? q : p);
    return q;
}
char* countedStrdup(const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    auto* p = static_cast<char*>(countedMalloc(n));
    if (p) {
        std::memcpy(p, s, n);
    }
    return p;
}

} // namespace

void* operator new(std::size_t size) {
    if (void* p = countedMalloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}

namespace {

double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double bestOf(int rounds, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        best = std::min(best, millisecondsOf(work));
    }
    return best;
}

// What the reader replaced: the page converted in one piece and scanned with the pattern, the scan
// bounded at the last closing marker.
std::size_t patternFragments(const std::string& body, const std::string& open, const std::string& close) {
    const std::string text = convertStrict(body, "UTF-8", "GB18030");
    const auto last = text.rfind(close);
    if (last == std::string::npos) {
        return 0;
    }
    const boost::regex expression(open + "(.*?)" + close, boost::regex::perl | boost::regex::mod_s);
    std::size_t count = 0;
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(last + close.size());
    for (boost::sregex_iterator m(text.begin(), end, expression), none; m != none; ++m) {
        ++count;
    }
    return count;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Page {
    std::string name;
    const EngineProfile* profile;
    std::string body; // UTF-8
    std::string open = "<em>";
    std::string close = "</em>";
};

std::vector<Page> realPages(const std::filesystem::path& folder) {
    std::vector<Page> pages;
    if (!std::filesystem::is_directory(folder)) {
        return pages;
    }
    for (const char* engine : {"baidu", "360", "sogou", "google"}) {
        const std::filesystem::path dir = folder / engine;
        if (!std::filesystem::is_directory(dir)) {
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() == ".html") {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            Page page{std::string(engine) + "/" + file.filename().string(), findProfile(engine), fileText(file)};
            // Sogou's pages of 2012 are GBK: read as they would be, after conversion.
            if (!isValidUtf8(page.body)) {
                page.body = convertStrict(page.body, "GB18030", "UTF-8");
            }
            if (std::string(engine) == "sogou") {
                page.open = "<!--red_beg-->";
                page.close = "<!--red_end-->";
            }
            if (page.body.size() > 10000) {
                pages.push_back(std::move(page));
            }
        }
    }
    return pages;
}

// A results page of our own: `count` results with a highlight in the title and one in the snippet,
// each under a few levels of markup and beside a script, as the engines' pages are.
std::string ownPage(int count) {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>结果</title>"
        "<style>.c-container{margin:0}</style></head><body><div id=\"wrapper\"><div id=\"content_left\">";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        page += "<div class=\"result c-container\" id=\"" + n +
                "\"><h3 class=\"t\"><a href=\"http://www.baidu.com/link?url=" + n +
                "\">相关<em>人民币对日元</em>汇率 " + n +
                "</a></h3><div class=\"c-abstract\"><span class=\"m\">2024年1月1日 - </span>今天的<em>人民币对日元</em>"
                "汇率行情和走势，来源示例的摘要文字……</div><div class=\"f13\"><a class=\"c-showurl\" href=\"#\">"
                "www.example.org/" +
                n + "</a></div><script>var d" + n + " = '<em>x<\\/em>';</script></div>\n";
    }
    return page + "</div></div></body></html>";
}

} // namespace

int main(int argc, char** argv) {
    xmlMemSetup(countedFree, countedMalloc, countedRealloc, countedStrdup);
    const std::filesystem::path folder = argc > 1 ? argv[1] : REAL_PAGES_DIR;

    std::vector<Page> pages = realPages(folder);
    if (pages.empty()) {
        std::printf("(no real pages at %s: pages of our own only)\n", folder.c_str());
    }
    const EngineProfile* baidu = findProfile("baidu");
    pages.push_back({"own: 10 results", baidu, ownPage(10)});
    pages.push_back({"own: 50 results", baidu, ownPage(50)});

    std::printf("Reading a page (best of 20): the reader beside the whole-page pattern it replaced\n");
    std::printf("  %-52s %8s %9s %9s %7s %11s\n", "page", "KB", "read ms", "pattern", "ratio", "peak heap");
    double worstRatio = 0;
    double worstHeap = 0;
    double largestMs = 0;
    std::size_t largest = 0;
    for (const Page& page : pages) {
        FetchedPage fetched;
        fetched.status = 200;
        fetched.contentType = "text/html; charset=utf-8";
        fetched.body = page.body;
        std::size_t highlights = 0;
        const double read = bestOf(20, [&] { highlights = readFetchedPage(*page.profile, fetched).highlights.size(); });
        const double pattern = bestOf(20, [&] { (void)patternFragments(page.body, page.open, page.close); });
        const long long before = heapNow.load();
        heapPeak = before;
        (void)readFetchedPage(*page.profile, fetched);
        const double heap = static_cast<double>(heapPeak.load() - before) / static_cast<double>(page.body.size());
        std::printf("  %-52s %8.1f %9.2f %9.2f %7.2f %10.2fx\n", page.name.c_str(), page.body.size() / 1024.0, read,
                    pattern, read / pattern, heap);
        worstRatio = std::max(worstRatio, read / pattern);
        worstHeap = std::max(worstHeap, heap);
        if (page.body.size() > largest) {
            largest = page.body.size();
            largestMs = read;
        }
        (void)highlights;
    }
    std::printf("  worst ratio %.2f (goal: at most 5); largest page (%.0f KB) %.2f ms (goal: under 3 ms);\n"
                "  worst peak heap %.2fx the page (goal: at most 4x)\n\n",
                worstRatio, largest / 1024.0, largestMs, worstHeap);

    // A million nested elements, read on a thread with a 512 KiB stack.
    std::string deep = "<html><body><div id=\"content_left\">";
    deep.reserve(6u << 20);
    for (int i = 0; i < 1000000; ++i) {
        deep += "<div>";
    }
    deep += "<em>deep</em>";
    std::size_t deepHighlights = 0;
    const double deepMs = millisecondsOf([&] {
        runOnSmallStack(512 * 1024, [&] { deepHighlights = readResultsPage(baidu->layout, deep).highlights.size(); });
    });
    std::printf("1,000,000 nested elements (%.1f MB) on a 512 KiB stack: %.0f ms, %zu highlight (goal: under "
                "1.5 s, the highlight found)\n",
                deep.size() / 1048576.0, deepMs, deepHighlights);

    // 2.8 MB with 20,000 highlights: 10,000 results of 280 bytes, two highlights each.
    std::string many = "<html><body><div id=\"content_left\">";
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        std::string result = "<div class=\"result\"><h3><a href=\"/link?url=" + n + "\">相关<em>人民币对日元</em>汇率" +
                             n + "</a></h3><div class=\"c-abstract\">今天的<em>人民币对日元</em>汇率行情</div>";
        result.resize(std::max<std::size_t>(result.size(), 274), ' ');
        many += result + "</div>";
    }
    many += "</div></body></html>";
    FetchedPage manyPage;
    manyPage.status = 200;
    manyPage.body = many;
    std::size_t manyHighlights = 0;
    const double manyMs = bestOf(5, [&] { manyHighlights = readFetchedPage(*baidu, manyPage).highlights.size(); });
    std::printf("%.1f MB with %zu highlights: %.1f ms (goal: under 60 ms)\n", many.size() / 1048576.0, manyHighlights,
                manyMs);
    return 0;
}
