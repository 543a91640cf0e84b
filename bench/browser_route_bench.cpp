// The browser route against a loopback engine whose results a script builds 50 ms after the page
// loaded, beside the direct route on the same server serving the finished HTML: time per page
// (median, 95th percentile), the memory of the process and the web engine's processes, and the
// longest stall of the event loop that carries the pages while the run's thread waits.
//
//   browser_route_bench [queries=200]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "browser/browser_session.h"
#include "web/http_transfer.h"

#include <httplib.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Ten result blocks inside content_left, each with the query in an em element; the timed fetch
// treats that marked query as the sign that the results reached the page.
std::string results(const std::string& query) {
    std::string entries;
    for (int i = 0; i < 10; ++i)
        entries += "<div class=\"result c-container\"><h3><a href=\"#\">title <em>" + query + "</em> " +
                   std::to_string(i) + "</a></h3><div class=\"abstract\">text around <em>words</em> of it</div></div>";
    return "<div id=\"content_left\">" + entries + "</div>";
}

// The results only exist after a 50 ms timer fills the empty wrap div, so a route that returns the
// HTML as loaded never holds them. The results sit inside a single-quoted script string, so they
// use only double quotes; the queries here ("q" and a number) hold no quote either.
std::string scriptPage(const std::string& query) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>r</title></head><body><div id=\"wrap\"></div>"
           "<script>setTimeout(function () { document.getElementById('wrap').innerHTML = '" +
           results(query) + "'; }, 50);</script></body></html>";
}

// The same results already in the served HTML, for the direct route, which runs no script.
std::string plainPage(const std::string& query) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>r</title></head><body><div id=\"wrap\">" +
           results(query) + "</div></body></html>";
}

// Resident memory in kB of a process, 0 when it is gone.
long residentKb(pid_t pid) {
    // atol skips the spaces after the six-character "VmRSS:" prefix and stops at " kB", so the
    // value is in kB; a missing file or line gives 0.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The process's descendants (the web engine's processes).
std::vector<pid_t> descendants(pid_t root) {
    // Maps each process under /proc to its parent; names such as "self" read as 0 through atoi and
    // are skipped.
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            const pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            // The process name in parentheses may hold spaces or parentheses, so the last ')'
            // marks its end; then come the state and the parent's pid, e.g. "123 (web engine) S
            // 100 ..." gives parent 100. A process that ended before its stat was read leaves an
            // empty string and is skipped.
            const auto close = all.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(all.substr(close + 2));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            parents[pid] = parent;
        }
        ::closedir(proc);
    }
    // found grows while it is scanned, so children of children are added too; the root itself is
    // dropped before returning.
    std::vector<pid_t> found{root};
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == found[i])
                found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

struct Figures {
    double median = 0, p95 = 0, mean = 0;
};

// Sorts a copy. The median takes the upper middle for an even count, e.g. 200 values give index
// 100, and p95 gives index 190, clamped to the last; an empty list gives zeros.
Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    Figures f;
    if (ms.empty())
        return f;
    f.median = ms[ms.size() / 2];
    f.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    double sum = 0;
    for (double v : ms)
        sum += v;
    f.mean = sum / static_cast<double>(ms.size());
    return f;
}

// std::clock counts processor time of the whole process, every thread, in seconds.
double cpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char* argv[]) {
    const int queries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Maps every example.test name to loopback inside the web engine, so the browser reaches the
    // local server by name.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP *.example.test 127.0.0.1\"");
    prepareWebEngineEnvironment();
    // Set before the application object exists, as Qt WebEngine requires.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);

    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.Get("/s", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(scriptPage(request.get_param_value("wd")), "text/html; charset=utf-8");
    });
    server.Get("/plain", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(plainPage(request.get_param_value("wd")), "text/html; charset=utf-8");
    });
    // Any free loopback port; requests begin only once the server reports it is running.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string host = "www.bench.example.test:" + std::to_string(port);
    setResolveEntries({"www.bench.example.test:" + std::to_string(port) + ":127.0.0.1"});

    // The temporary directory is removed on exit, so the session's storage starts empty in each
    // run.
    QTemporaryDir storage;
    BrowserSettings settings;
    settings.profileName = QStringLiteral("bench");
    settings.storagePath = storage.filePath(QStringLiteral("webengine"));
    BrowserSession session(settings);
    // The first engine profile, pointed at the local server over plain http.
    EngineProfile profile = engineProfiles()[0];
    profile.searchHost = host;
    profile.scheme = "http";

    // The event loop's gaps: a 2 ms timer that should fire on time while pages load (phase 1), and
    // the same while the loop only waits and the direct route runs on the other thread (phase 2: what
    // the machine itself adds, with other programs sharing its cores).
    std::atomic<int> phase{0};
    // Indexed by phase: 0 for startup and warm-up, 1 for the browser pages, 2 for the idle loop;
    // only 1 and 2 are printed. phase is atomic because the run thread changes it while the timer
    // reads it.
    std::vector<double> gaps[3];
    Clock::time_point last = Clock::now();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(2);
    // Each gap is the time between consecutive ticks: about 2 ms when the loop is free, longer
    // when it was busy.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        gaps[phase].push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    tick.start();

    std::vector<double> browserMs, directMs;
    double firstPageMs = 0;
    long bytes = 0;
    int failures = 0;
    double browserCpu = 0;
    long rssDuring = 0, engineRssDuring = 0;
    // The fetches run on their own thread so the main thread stays in app.exec(), carrying the
    // browser's pages; the figures it fills are read only after join.
    std::thread run([&] {
        BrowserRoute browser(&session);
        // A fetch counts as failed when it reports a failure or its body lacks the query's marked
        // text, i.e. the results were not in the page it returned.
        auto timed = [&](PageRoute& route, const std::string& path, int n) {
            const GbkText address = "http://" + host + path + "?wd=q" + std::to_string(n);
            const Clock::time_point start = Clock::now();
            const FetchedPage page = route.fetch(profile, address, {});
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (page.failure != FetchFailure::None ||
                page.body.find("<em>q" + std::to_string(n) + "</em>") == std::string::npos)
                ++failures;
            bytes += static_cast<long>(page.body.size());
            return ms;
        };
        // Negative numbers keep the warm-up queries apart from the measured 0 to queries-1, and
        // their times are left out of browserMs.
        firstPageMs = timed(browser, "/s", -1); // starts the engine and the engine's page
        for (int i = 0; i < 5; ++i)
            timed(browser, "/s", -2 - i);
        phase = 1;
        const double cpuBefore = cpuSeconds();
        for (int i = 0; i < queries; ++i) {
            browserMs.push_back(timed(browser, "/s", i));
            // Memory is sampled once, midway: with 200 queries, after the 101st page.
            if (i == queries / 2) {
                rssDuring = residentKb(::getpid());
                for (pid_t child : descendants(::getpid()))
                    engineRssDuring += residentKb(child);
            }
        }
        browserCpu = cpuSeconds() - cpuBefore; // this process only; the renderer's work is not in it
        phase = 2;
        SimpleFetchRoute direct;
        for (int i = 0; i < queries; ++i)
            directMs.push_back(timed(direct, "/plain", i));
        // As long again as the browser pages took, for a fair view of the idle loop's gaps.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(figures(browserMs).mean * queries)));
        // Queued to the application's thread, since this runs on the fetch thread; exec() then
        // returns.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    run.join();
    server.stop();
    serving.join();

    const Figures b = figures(browserMs);
    const Figures d = figures(directMs);
    std::printf("queries per route: %d (failures: %d, document bytes: %ld)\n", queries, failures, bytes);
    std::printf("first browser page (engine start): %.1f ms\n", firstPageMs);
    std::printf("browser route (results built after a 50 ms timer): median %.1f ms, p95 %.1f ms, mean %.1f ms\n",
                b.median, b.p95, b.mean);
    // Subtracts the timer the page itself waits before building its results.
    std::printf("  beyond the page's own 50 ms: median %.1f ms\n", b.median - 50.0);
    std::printf("direct route (finished HTML): median %.2f ms, p95 %.2f ms\n", d.median, d.p95);
    std::printf("CPU of this process (the engine's browser side included) per browser page: %.1f ms\n",
                browserCpu * 1000.0 / queries);
    std::printf("memory: this process %ld MB, web engine processes %ld MB (during the run)\n", rssDuring / 1024,
                engineRssDuring / 1024);
    for (int p : {1, 2}) {
        std::vector<double>& g = gaps[p];
        std::sort(g.begin(), g.end());
        // Counts the gaps strictly longer than ms in the sorted list.
        const auto over = [&](double ms) {
            return g.end() - std::upper_bound(g.begin(), g.end(), ms);
        };
        std::printf("event loop %s: longest gap %.1f ms, 99.9th percentile %.1f ms, gaps over 20 ms: %ld, over 50 ms: "
                    "%ld (of %zu ticks)\n",
                    p == 1 ? "while the browser route ran" : "idle, for comparison", g.empty() ? 0.0 : g.back(),
                    g.empty() ? 0.0 : g[std::min(g.size() - 1, g.size() * 999 / 1000)], long(over(20)), long(over(50)),
                    g.size());
    }
    // Any failure, in warm-up, browser or direct fetches, makes the exit status 1.
    return failures == 0 ? 0 : 1;
}
