// Grouping the sources of a long article: 1,374 segments, each with 5 sources per engine on four
// engines (27,480 results), about one page in three found by several engines and under several
// redirect forms. Goal: under 20 ms for the ranking across the engines. Prints its figures; asserts
// nothing.

#include "checks/sources.h"
#include "text/codepage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

// The thread's processor time in milliseconds: on a machine shared with other work, the figure
// that the work itself costs.
double cpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

constexpr int Segments = 1374;
constexpr int PerSegment = MaxSegmentSources;

// Page p of the pool (a few thousand pages) as engine e shows it: Baidu and Sogou behind opaque
// redirects with a displayed address, Google behind /url?q=, 360 behind /link?url= encoded.
SearchResult resultOf(int engine, int page) {
    const std::string address =
        "https://site" + std::to_string(page % 300) + ".example.com/article/" + std::to_string(page) + ".html";
    SearchResult r;
    r.title = utf8ToGbk("春眠不觉晓处处闻啼鸟的赏析第" + std::to_string(page) + "篇_站点" + std::to_string(page % 300));
    switch (engine) {
    case 0:
        r.link = "http://www.baidu.com/link?url=Zk9gXrS3p" + std::to_string(page * 7919);
        r.displayedAddress = address.substr(8, 40) + "...";
        break;
    case 1:
        r.link = "/url?q=" + address + "&sa=U&ved=2ahUKEwj";
        r.displayedAddress = "https://site" + std::to_string(page % 300) + ".example.com \xA1\xA4 article";
        break;
    case 2:
        r.link = "https://www.so.com/link?url=https%3A%2F%2Fsite" + std::to_string(page % 300) +
                 ".example.com%2Farticle%2F" + std::to_string(page) + ".html&q=x";
        r.displayedAddress = address.substr(8);
        break;
    default:
        r.link = "/link?url=hedJjaC291P3yGwc" + std::to_string(page);
        r.displayedAddress = address.substr(8) + " - 2020-1-1";
        break;
    }
    r.snippet = utf8ToGbk("……春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少……");
    r.highlights = {utf8ToGbk("春眠不觉晓处处闻啼鸟")};
    return r;
}

CheckReport benchReport() {
    CheckReport report;
    report.articleChars = Segments * 38;
    const char* keys[] = {"baidu", "google", "360", "sogou"};
    for (int e = 0; e < 4; ++e) {
        EngineReport engine;
        engine.key = keys[e];
        engine.started = true;
        for (int row = 1; row <= Segments; ++row) {
            SegmentResult segment;
            segment.row = row;
            segment.text = std::string(76, '\xB4');
            segment.state = SegmentState::Hits;
            for (int j = 0; j < PerSegment; ++j) {
                // Neighbouring segments share pages, as copied passages do; each engine finds a
                // slightly different set.
                segment.sources.push_back(resultOf(e, (row / 3) * 2 + j + (e % 2) * (j % 2)));
            }
            segment.hits = PerSegment;
            engine.segments.push_back(std::move(segment));
        }
        report.engines.push_back(std::move(engine));
    }
    return report;
}

} // namespace

int main() {
    const CheckReport report = benchReport();
    double best = 1e300;
    double bestCpu = 1e300;
    std::size_t count = 0;
    for (int round = 0; round < 7; ++round) {
        const auto start = Clock::now();
        const double cpuStart = cpuMilliseconds();
        const std::vector<ArticleSource> sources = articleSources(report);
        bestCpu = std::min(bestCpu, cpuMilliseconds() - cpuStart);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        count = sources.size();
    }
    double perEngine = 1e300;
    for (int round = 0; round < 7; ++round) {
        const auto start = Clock::now();
        for (const EngineReport& engine : report.engines)
            (void)articleSources(engine, report.articleChars);
        perEngine = std::min(perEngine, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // The window's kept grouping, ranked again once every row is in (as while runs go on, when a
    // ranking finds only a few new rows).
    std::vector<const EngineReport*> engines;
    for (const EngineReport& engine : report.engines)
        engines.push_back(&engine);
    SourceGrouping kept;
    (void)kept.ranked(engines, report.articleChars);
    double again = 1e300;
    for (int round = 0; round < 7; ++round) {
        const auto start = Clock::now();
        (void)kept.ranked(engines, report.articleChars);
        again = std::min(again, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("sources: %d segments x 4 engines x %d results -> %zu sources\n", Segments, PerSegment, count);
    std::printf("  across the engines: %.2f ms, %.2f ms of processor time (goal: under 20 ms)\n", best, bestCpu);
    std::printf("  each engine on its own, all four: %.2f ms\n", perEngine);
    std::printf("  ranked again by the kept grouping: %.2f ms\n", again);
    return 0;
}
