// A batch of 200 short articles (three 38-character segments each) against four loopback fake
// engines, beside the sum of the same 200 articles checked one at a time (in this process: the runs,
// the JSON report written in one step), and the resident memory of the process after 20 and after
// 200 articles of the batch. Goals: the batch costs at most 1.1 times the single runs; the memory
// after 200 articles is within 10% of that after 20. Prints its figures; asserts nothing.
//   batch_bench [ARTICLES]

#include "app/cli_batch.h"
#include "app/cli_options.h"
#include "app/cli_run.h"
#include "checks/report_format.h"
#include "config/atomic_file.h"

#include <httplib.h>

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
    return page + "</div></div></div></body></html>";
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

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(20, std::atoi(argv[1])) : 200;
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
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.txt", i);
        std::ofstream(dir / "in" / name, std::ios::binary) << article(i);
    }
    std::vector<std::string> common;
    for (const char* key : {"baidu", "google", "360", "sogou"})
        common.push_back(std::string("--engine-host=") + key + "=" + host);
    common.insert(common.end(), {"--pace", "0", "--route=google=direct"});
    std::FILE* quiet = std::fopen("/dev/null", "w");
    const std::string settings = (dir / "none.ini").string();

    // One article at a time: what a script calling the checker per article does, less the process.
    auto single = parseCommandLine(common);
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.txt", i);
        StreamProgress progress(quiet, false, single.options->engines);
        const CheckReport report =
            runChecks(*single.options, articleFromBytes(article(i), InputEncoding::Auto), settings, progress);
        writeFileAtomically((dir / (std::string(name) + ".json")).string(), formatJson(report));
    }
    const double singles = msSince(start);

    std::vector<std::string> batchArgs = common;
    batchArgs.insert(batchArgs.end(), {"--batch", (dir / "in").string(), "--out-dir", (dir / "out").string()});
    auto batch = parseCommandLine(batchArgs);
    BatchContext context;
    context.settingsPath = settings;
    context.progress = quiet;
    int done = 0;
    long rssAt20 = 0, rssAtEnd = 0;
    context.afterArticle = [&] {
        ++done;
        if (done == 20)
            rssAt20 = residentKb();
        if (done == count)
            rssAtEnd = residentKb();
    };
    start = Clock::now();
    const int status = runBatch(*batch.options, context);
    const double batched = msSince(start);

    std::printf("%d articles, 4 engines, 3 segments each (exit %d)\n", count, status);
    std::printf("single runs: %.0f ms (%.2f ms an article)\n", singles, singles / count);
    std::printf("batch:       %.0f ms (%.2f ms an article), %.3f x the single runs (goal: at most 1.1)\n", batched,
                batched / count, batched / singles);
    std::printf("memory: %ld kB after 20 articles, %ld kB after %d: %+.1f%% (goal: within 10%%)\n", rssAt20, rssAtEnd,
                count, 100.0 * static_cast<double>(rssAtEnd - rssAt20) / static_cast<double>(rssAt20));
    std::fclose(quiet);
    server.stop();
    serving.join();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
