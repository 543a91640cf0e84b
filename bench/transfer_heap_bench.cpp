// Live heap of a thread that makes many transfers in a row. Transfers with the cookie store reuse
// one libcurl handle per thread; whatever a transfer leaves behind on that handle grows the heap in
// a straight line over a long check (goal: flat). Runs `count` transfers (default 20,000) against a
// local server that sets a cookie on every answer, and prints the heap in use (mallinfo2) after a
// warm-up and after the run, for transfers with and without the cookie store. Asserts nothing.

#include "web/http_transfer.h"

#include <httplib.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::size_t liveHeap() {
    return mallinfo2().uordblks;
}

struct Figures {
    std::size_t before = 0;
    std::size_t after = 0;
    int failures = 0;
    double seconds = 0;
};

Figures measure(const std::string& url, bool useCookieStore, int count) {
    HttpTransfer request;
    request.url = url;
    request.userAgent = "heap-bench";
    request.useCookieStore = useCookieStore;
    request.useSystemProxy = false;
    Figures f;
    // Warm-up: curl's connection cache, the cookie store's one entry, the thread's handle.
    for (int i = 0; i < 200; ++i) {
        f.failures += performTransfer(request).ok ? 0 : 1;
    }
    malloc_trim(0);
    f.before = liveHeap();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        f.failures += performTransfer(request).ok ? 0 : 1;
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    malloc_trim(0);
    f.after = liveHeap();
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.Get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=1; path=/");
        response.set_content("<html>results</html>", "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "no port\n");
        return 1;
    }
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/page";

    std::printf("%-22s %10s %12s %12s %12s %8s %9s\n", "transfers", "count", "heap before", "heap after", "bytes/xfer",
                "failed", "xfer/s");
    for (const bool store : {true, false}) {
        const Figures f = measure(url, store, count);
        const double perTransfer =
            (static_cast<double>(f.after) - static_cast<double>(f.before)) / static_cast<double>(count);
        std::printf("%-22s %10d %12zu %12zu %12.2f %8d %9.0f\n", store ? "with cookie store" : "without cookie store",
                    count, f.before, f.after, perTransfer, f.failures, count / f.seconds);
    }
    server.stop();
    serving.join();
    return 0;
}
