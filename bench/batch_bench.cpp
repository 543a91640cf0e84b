// A batch of 200 short articles (three 38-character segments each) against four loopback fake
// engines, beside the sum of the same 200 articles checked one at a time (in this process: the runs,
// the JSON report written in one step), and the resident memory of the process after 20 and after
// 200 articles of the batch. Goals: the batch costs at most 1.1 times the single runs; the memory
// after 200 articles is within 10% of that after 20. Prints its figures; asserts nothing.
//
// The two ways take turns over several rounds, each going first in every other round (so neither
// always meets a cold cache or a busy neighbour), and the figure is the median of the rounds' ratios
// with their spread (one round on a shared machine moves by a third either way), on the clock and
// in processor time. Every engine's pages
// are recognised (a page read as unrecognised costs a second try after a pause, which would measure
// the pause and not the work); the runs that did not score are counted to show it.
//   batch_bench [ARTICLES [ROUNDS]]

#include "app/cli_batch.h"
#include "app/cli_options.h"
#include "app/cli_run.h"
#include "checks/report_format.h"
#include "config/atomic_file.h"

#include <httplib.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// A results page with ten results and short highlights, as every engine's parser reads it.
std::string resultsPage() {
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>r</title></head><body>"
                       "<div id=\"content_left\" class=\"results\"><div id=\"rso\"><div class=\"vrwrap\">";
    for (int i = 0; i < 10; ++i) {
        page += "<div class=\"result c-container g res-list\"><h3><a href=\"/l?" + std::to_string(i) +
                "\">相关<em>春眠</em><b>春眠</b></a></h3><span>来源</span></div>";
    }
    // 360 Search's list.
    page += "</div></div></div><ul class=\"result\">";
    for (int i = 0; i < 10; ++i) {
        page += "<li class=\"res-list\"><h3><a href=\"/m?" + std::to_string(i) +
                "\">相关<em>春眠</em></a></h3><cite>来源</cite></li>";
    }
    return page + "</ul></body></html>";
}

std::string article(int n) {
    const std::string pool = "春眠不觉晓处处闻啼鸟夜来风雨声花落知多少床前明月光疑是地上霜举头望明月低头思故乡";
    const std::size_t chars = pool.size() / 3;
    std::string utf8;
    for (std::size_t i = 0; i < 114; ++i) {
        utf8 += pool.substr(((i + static_cast<std::size_t>(n) * 5) * 7 % chars) * 3, 3);
    }
    return utf8;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's processor time so far (user and system, every thread: the runs and the fake
// engines alike), in ms. Less moved by other programs on the machine than the time on the clock.
double cpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Wall-clock and processor time of a stretch of work.
struct Cost {
    double ms = 0;
    double cpu = 0;
};

template <typename Work> Cost measured(Work work) {
    const auto start = Clock::now();
    const double cpuStart = cpuMs();
    work();
    return {msSince(start), cpuMs() - cpuStart};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string fileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.txt", i);
    return name;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(20, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    httplib::Server server;
    const std::string page = resultsPage();
    server.Get(".*", [&page](const httplib::Request&, httplib::Response& res) {
        res.set_content(page, "text/html; charset=utf-8");
    });
    server.set_tcp_nodelay(true);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string host = "127.0.0.1:" + std::to_string(port);

    const fs::path dir = fs::temp_directory_path() / ("batch-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "in");
    for (int i = 0; i < count; ++i)
        std::ofstream(dir / "in" / fileName(i), std::ios::binary) << article(i);
    std::vector<std::string> common;
    for (const char* key : {"baidu", "google", "360", "sogou"})
        common.push_back(std::string("--engine-host=") + key + "=" + host);
    common.insert(common.end(), {"--pace", "0", "--route=google=direct"});
    std::FILE* quiet = std::fopen("/dev/null", "w");
    const std::string settings = (dir / "none.ini").string();
    const auto single = parseCommandLine(common);

    // One article at a time: what a script calling the checker per article does, less the process.
    int unscored = 0;
    const auto singleRuns = [&](const fs::path& out) {
        fs::create_directories(out);
        return measured([&] {
            for (int i = 0; i < count; ++i) {
                StreamProgress progress(quiet, false, single.options->engines);
                const CheckReport report =
                    runChecks(*single.options, articleFromBytes(article(i), InputEncoding::Auto), settings, progress);
                writeFileAtomically((out / (fileName(i) + ".json")).string(), formatJson(report));
                for (const EngineReport& engine : report.engines)
                    unscored += engine.summary.outcome == RunOutcome::Scored ? 0 : 1;
            }
        });
    };
    struct BatchFigures {
        Cost cost;
        int status = 0;
        long rssAt20 = 0;
        long rssAtEnd = 0;
    };
    const auto batchRun = [&](const fs::path& out) {
        std::vector<std::string> batchArgs = common;
        batchArgs.insert(batchArgs.end(), {"--batch", (dir / "in").string(), "--out-dir", out.string()});
        const auto batch = parseCommandLine(batchArgs);
        BatchFigures figures;
        BatchContext context;
        context.settingsPath = settings;
        context.progress = quiet;
        int done = 0;
        context.afterArticle = [&] {
            ++done;
            if (done == 20)
                figures.rssAt20 = residentKb();
            if (done == count)
                figures.rssAtEnd = residentKb();
        };
        figures.cost = measured([&] { figures.status = runBatch(*batch.options, context); });
        return figures;
    };

    std::printf("%d articles, 4 engines, 3 segments each, %d rounds\n", count, rounds);
    std::vector<double> singles, batches, ratios, cpuRatios;
    for (int round = 0; round < rounds; ++round) {
        const fs::path out = dir / ("round-" + std::to_string(round));
        Cost single;
        BatchFigures batch;
        if (round % 2 == 0) {
            single = singleRuns(out / "single");
            batch = batchRun(out / "batch");
        } else {
            batch = batchRun(out / "batch");
            single = singleRuns(out / "single");
        }
        singles.push_back(single.ms);
        batches.push_back(batch.cost.ms);
        ratios.push_back(batch.cost.ms / single.ms);
        cpuRatios.push_back(batch.cost.cpu / single.cpu);
        std::printf("round %d (%s first): single runs %.0f ms (%.0f ms processor), batch %.0f ms (%.0f ms processor, "
                    "exit %d): %.3f x (processor %.3f x); memory %ld kB after 20 articles, %ld kB after %d: %+.1f%%\n",
                    round + 1, round % 2 == 0 ? "single runs" : "batch", single.ms, single.cpu, batch.cost.ms,
                    batch.cost.cpu, batch.status, ratios.back(), cpuRatios.back(), batch.rssAt20, batch.rssAtEnd, count,
                    100.0 * static_cast<double>(batch.rssAtEnd - batch.rssAt20) / static_cast<double>(batch.rssAt20));
        fs::remove_all(out);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    const auto [cpuLow, cpuHigh] = std::minmax_element(cpuRatios.begin(), cpuRatios.end());
    std::printf("single runs: median %.0f ms (%.2f ms an article)\n", median(singles), median(singles) / count);
    std::printf("batch:       median %.0f ms (%.2f ms an article)\n", median(batches), median(batches) / count);
    std::printf("batch / single runs, clock:     median %.3f x (rounds %.3f to %.3f; goal: at most 1.1)\n",
                median(ratios), *low, *high);
    std::printf("batch / single runs, processor: median %.3f x (rounds %.3f to %.3f)\n", median(cpuRatios), *cpuLow,
                *cpuHigh);
    std::printf("engine runs without a score in the single runs: %d (should be 0)\n", unscored);
    std::fclose(quiet);
    server.stop();
    serving.join();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
