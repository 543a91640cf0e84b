// A check run of 2,000 segments for each engine of the table, against a local server that answers
// at once: the longest time the window's event loop went without running a 5 ms timer while the
// window showed the runs, and the total time beside the same runs through a window interface that
// does nothing.
//
//   QT_QPA_PLATFORM=offscreen ui_bench [segments]
// With UI_BENCH_GAPS set, every gap over 25 ms is printed with its time and the window thread's
// processor time in it (a gap with little of it is the thread waiting: for a processor the runs
// hold, or for another process such as the accessibility bus). With UI_BENCH_DELAY_MS the server
// takes that long for each answer, as real engines do (the runs' pauses come on top);
// UI_BENCH_SECONDS ends each check after that long, and UI_BENCH_WINDOW_ONLY leaves out the runs
// without a window (the ratios then show as 0). With UI_BENCH_SOURCES every query's own text comes
// back highlighted in two results out of a few hundred pages, as for an article copied whole: every
// segment counts, the article is marked all over and the 来源 tab has sources to rank. Each round
// also prints the longest time one filling of the 来源 tab held the window's thread.
//
// With the accessibility bridge on (a screen reader's view of the window), under X in a D-Bus
// session whose accessibility bus is started first (the bridge only joins a bus that runs):
//   QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb dbus-run-session -- sh -c 'dbus-send
//   --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null &&
//   xvfb-run -a ui_bench'
// Each round says whether the accessibility interface was in use, when a grid first showed a row
// after the click on the start button, and with the bridge on a bus the longest a screen reader's
// request to it waited (UI_BENCH_LISTEN=1: the requester also registers for every event, as a
// reader does, so that the bridge sends them).
//
// The server's threads stand for the engines' machines: they run at a lower priority, so that
// they take the processor from the window only as far as the runs themselves would.

#include "checks/check_run.h"
#include "grid_watch.h"
#include "null_window.h"
#include "text/codepage.h"
#include "ui/main_window.h"
#include "ui/result_grid.h"
#include "ui/run_link.h"
#include "ui/sources_tab.h"

#include <httplib.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Answers every query at once with a small page holding one highlight found in no segment.
class InstantServer {
public:
    InstantServer() {
        const int delayMs = qEnvironmentVariableIntValue("UI_BENCH_DELAY_MS");
        const bool sources = qEnvironmentVariableIsSet("UI_BENCH_SOURCES");
        server_.Get(".*", [this, delayMs, sources](const httplib::Request& request, httplib::Response& response) {
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            lastRequest_ = std::chrono::steady_clock::now().time_since_epoch().count();
            if (sources)
                return repeatQuery(request, response);
            // Every engine's results container around one result, so that any engine reads the page:
            // a container counts only once it holds a result of its engine's kind, and Bing's list
            // stands beside the others.
            response.set_content(
                "<html><div id=\"content_left\" class=\"results\"><div id=\"rso\"><ul "
                "class=\"result\"><li class=\"g vrwrap res-list\"><em><!--red_beg-->"
                "与任何段落都不相同的文字<!--red_end--></em></li></ul></div></div><ol id=\"b_results\">"
                "<li class=\"b_algo\"><h2>标题</h2><p><strong>与任何段落都不相同的文字</strong></p>"
                "</li></ol></html>",
                "text/html; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] {
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10); // its workers are started here
            server_.listen_after_bind();
        });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~InstantServer() {
        server_.stop();
        thread_.join();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // When the latest request came in, as a steady_clock count.
    std::chrono::steady_clock::time_point lastRequest() const {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastRequest_.load()));
    }

private:
    // The query's text highlighted in two results of a pool of pages, in the markup of the engine
    // that the address names; in the query's encoding (code page 936 for Baidu, UTF-8 for the rest).
    static void repeatQuery(const httplib::Request& request, httplib::Response& response) {
        const bool baidu = request.has_param("wd");
        const bool bing = request.path == "/search" && request.has_param("count"); // Google's path too
        const bool toutiao = request.path == "/search" && request.has_param("keyword");
        const bool google = request.path == "/search" && !bing && !toutiao;
        const bool sogou = request.path == "/web";
        const bool weixin = request.path == "/weixin";
        const std::string query =
            request.get_param_value(baidu ? "wd" : (sogou || weixin ? "query" : (toutiao ? "keyword" : "q")));
        const bool utf8 = isValidUtf8(query);
        unsigned hash = 0;
        for (char c : query)
            hash = hash * 31 + static_cast<unsigned char>(c);
        const char* open = google ? "<b>" : "<em>";
        const char* close = google ? "</b>" : "</em>";
        std::string page = std::string("<html><body>") + (bing      ? "<ol id=\"b_results\">"
                                                          : baidu   ? "<div id=\"content_left\">"
                                                          : google  ? "<div id=\"rso\">"
                                                          : sogou   ? "<div class=\"results\">"
                                                          : weixin  ? "<ul class=\"news-list\">"
                                                          : toutiao ? "<div id=\"results\">"
                                                                    : "<ul class=\"result\">");
        for (unsigned i = 0; i < 2; ++i) {
            const unsigned n = (hash + i * 7919) % 400;
            const std::string address =
                "site" + std::to_string(n % 60) + ".example.com/a/" + std::to_string(n) + ".html";
            const std::string title = "转载的文章第" + std::to_string(n) + "篇_站点" + std::to_string(n % 60);
            const std::string link = google  ? "/url?q=https://" + address + "&amp;sa=U"
                                     : sogou ? "/link?url=hedJ" + std::to_string(n)
                                     : baidu ? "http://www.baidu.com/link?url=Bd" + std::to_string(n)
                                             : "https://www.so.com/link?url=https%3A%2F%2F" + address;
            if (bing) {
                page += "<li class=\"b_algo\"><h2><a href=\"https://" + address + "\">" + title + "</a></h2><cite>" +
                        address + "</cite><p><strong>" + query + "</strong></p></li>";
                continue;
            }
            if (weixin || toutiao) {
                page += weixin ? "<li><div class=\"txt-box\"><h3><a href=\"/link?url=dn9a" + std::to_string(n) + "\">" +
                                     title + "</a></h3><p class=\"txt-info\"><em>" + query + "</em></p></div></li>"
                               : "<div class=\"result-content\"><a class=\"l-card-title\" href=\"https://" + address +
                                     "\">" + title + "</a><div class=\"l-paragraph\"><em>" + query +
                                     "</em></div></div>";
                continue;
            }
            const std::string item = baidu    ? "<div class=\"result c-container\">"
                                     : google ? "<div class=\"g\">"
                                     : sogou  ? "<div class=\"vrwrap\">"
                                              : "<li class=\"res-list\">";
            page += item + "<h3><a href=\"" + link + "\">" + (utf8 ? title : utf8ToGbk(title)) +
                    "</a></h3><div class=\"c-abstract res-desc ft VwiC3b\">" + open + query + close + "</div><cite>" +
                    address + "</cite>" + (baidu || google || sogou ? "</div>" : "</li>");
        }
        page += std::string(bing                                      ? "</ol>"
                            : baidu || google || sogou || toutiao ? "</div>"
                                                                  : "</ul>") +
                "</body></html>";
        response.set_content(page, utf8 ? "text/html; charset=utf-8" : "text/html; charset=gbk");
    }

    std::atomic<std::chrono::steady_clock::rep> lastRequest_{0};
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// segments x 38 Chinese characters, varied so that no two segments are alike.
QString makeArticle(int segments) {
    const QString characters =
        QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜"
                       "金生丽水玉出昆冈剑号巨阙珠称夜光果珍李柰菜重芥姜海咸河淡鳞潜羽翔");
    QString article;
    article.reserve(segments * 38);
    for (int i = 0; i < segments * 38; ++i)
        article.append(characters[(i * 7 + i / 38) % characters.size()]);
    return article;
}

EngineTable profilesFor(const std::string& host) {
    EngineTable profiles = engineProfiles();
    for (EngineProfile& profile : profiles) {
        profile.searchHost = host;
        profile.scheme = "http";
    }
    return profiles;
}

double runWithoutWindow(const EngineTable& profiles, const std::string& settingsPath, const GbkText& article) {
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (const EngineProfile& profile : profiles) {
        threads.emplace_back([&profile, &settingsPath, &article] {
            yieldToWindowThread(); // as the window's runs do: the same runs, with and without a window
            NullWindow window;
            runQuietly(profile, article, window, settingsPath);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct WindowFigures {
    double seconds = 0;
    double windowCpuSeconds = 0;   // the window thread's processor time during the runs
    double lastRequestSeconds = 0; // when the runs sent their last query
    double longestGapMs = 0;
    double longestBusyMs = 0;    // the most processor time the window thread spent between two ticks
    double longestSourcesMs = 0; // the longest one filling of the 来源 tab held the window's thread
    int sources = 0;             // the sources the tab lists at the end
    bool accessible = false;     // the accessibility interface was in use (a bridge or a reader)
    int rows = 0;
    double firstRowSeconds = -1; // from the click until a grid's table first painted a row of it
    double longestRequestMs = 0; // the longest wait of a request to the accessibility bridge; 0 without one
};

WindowFigures runWithWindow(const EngineTable& profiles, const std::string& settingsPath, const QString& article,
                            const InstantServer& server, BridgeProbe& probe) {
    MainWindowOptions options;
    options.profiles = profiles;
    options.settingsPath = settingsPath;
    options.opener = [](const QString&) {
    };
    options.advertAddress = QStringLiteral("about:blank");
    MainWindow window(std::move(options));
    window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_待检测原创度内容"))->setPlainText(article);
    window.showMaximized();
    for (int i = 0; i < 50; ++i) // let the window and its web view settle
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // The bridge is on once the window is shown; the probe finds it then.
    if (!probe.started() && QAccessible::isActive())
        probe.start(qEnvironmentVariableIsSet("UI_BENCH_LISTEN"));

    WindowFigures figures;
    QElapsedTimer clock;
    FirstRowWatch firstRow;
    for (const EngineProfile& profile : profiles)
        firstRow.watch(window.grid(QString::fromUtf8(profile.captions.gridName))->findChild<QTableWidget*>());
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    double cpuAtTick = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double gap = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuSeconds();
        const double busy = (cpu - cpuAtTick) * 1e3;
        if (qEnvironmentVariableIsSet("UI_BENCH_GAPS") && gap > 25)
            std::printf("gap %.1f ms at %.3f s, window thread busy %.1f ms of it\n", gap,
                        static_cast<double>(clock.nsecsElapsed()) / 1e9, busy);
        figures.longestGapMs = std::max(figures.longestGapMs, gap);
        figures.longestBusyMs = std::max(figures.longestBusyMs, busy);
        sinceTick.restart();
        cpuAtTick = cpu;
    });

    QPushButton* start = window.startButton();
    QEventLoop loop;
    QTimer poll;
    const qint64 limitMs = qEnvironmentVariableIntValue("UI_BENCH_SECONDS") * qint64{1000};
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.checking() || (limitMs > 0 && clock.elapsed() > limitMs))
            loop.quit();
    });
    const double cpuBefore = threadCpuSeconds();
    const auto began = std::chrono::steady_clock::now();
    clock.start();
    sinceTick.start();
    cpuAtTick = threadCpuSeconds();
    ticker.start(5);
    firstRow.start();
    probe.reset();
    start->click();
    poll.start(20);
    loop.exec();
    figures.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    figures.firstRowSeconds = firstRow.seconds();
    if (probe.started())
        figures.longestRequestMs = probe.longestMs();
    figures.windowCpuSeconds = threadCpuSeconds() - cpuBefore;
    figures.lastRequestSeconds = std::chrono::duration<double>(server.lastRequest() - began).count();
    figures.longestSourcesMs = static_cast<double>(window.longestSourcesRefresh().count()) / 1e6;
    figures.sources = static_cast<int>(window.sourcesTab()->sources().size());
    figures.accessible = QAccessible::isActive();
    for (const EngineProfile& profile : profiles)
        figures.rows += window.grid(QString::fromUtf8(profile.captions.gridName))->rowCount() - 1;
    return figures;
}

// With UI_BENCH_GAPS set, names every event that keeps the window thread over 20 ms: its receiver
// and its type.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (!timing_ || depth_ > 0)
            return QApplication::notify(receiver, event);
        const int type = event->type();
        const QString receiverName =
            QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char(' ') + receiver->objectName();
        QElapsedTimer timer;
        timer.start();
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (ms > 20)
            std::printf("event %d to %s: %.1f ms\n", type, qPrintable(receiverName), ms);
        return handled;
    }

private:
    bool timing_ = qEnvironmentVariableIsSet("UI_BENCH_GAPS");
    int depth_ = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TimingApplication app(argc, argv);
    const int segments = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    InstantServer server;
    QTemporaryDir dir;
    const std::string settingsPath = dir.filePath(QStringLiteral("none.ini")).toStdString();
    const auto profiles = profilesFor(server.host());
    const QString article = makeArticle(segments);
    const QByteArray utf8 = article.toUtf8();
    const GbkText gbk = utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));

    // The machine may be shared: three rounds, each pair run back to back, and the medians.
    constexpr int Rounds = 3;
    BridgeProbe probe;
    std::vector<double> ratios;
    std::vector<double> gaps;
    std::vector<double> busy;
    std::vector<double> sourcesMs;
    std::vector<double> firstRows;
    std::vector<double> requests;
    std::printf("pages %s\n",
                qEnvironmentVariableIsSet("UI_BENCH_SOURCES") ? "repeat every segment" : "repeat no segment");
    std::printf("%zu runs of %d segments each; round: without a window / with the window shown "
                "(ratio), last query, window thread's processor time, longest event-loop gap\n",
                profiles.size(), segments);
    for (int round = 1; round <= Rounds; ++round) {
        const double without =
            qEnvironmentVariableIsSet("UI_BENCH_WINDOW_ONLY") ? 0.0 : runWithoutWindow(profiles, settingsPath, gbk);
        const WindowFigures with = runWithWindow(profiles, settingsPath, article, server, probe);
        const double ratio = without > 0 ? with.seconds / without : 0.0;
        ratios.push_back(ratio);
        gaps.push_back(with.longestGapMs);
        busy.push_back(with.longestBusyMs);
        sourcesMs.push_back(with.longestSourcesMs);
        firstRows.push_back(with.firstRowSeconds);
        requests.push_back(with.longestRequestMs);
        std::printf("  %d: %6.2f s / %6.2f s (%.2f x), last query %5.2f s, window busy %5.2f s, gap %6.1f ms "
                    "(busy %.1f ms) (%d rows), first row shown %.2f s, bridge request %.1f ms, 来源 tab (%d sources) "
                    "filled in at most %.1f ms, accessibility %s\n",
                    round, without, with.seconds, ratio, with.lastRequestSeconds, with.windowCpuSeconds,
                    with.longestGapMs, with.longestBusyMs, with.rows, with.firstRowSeconds, with.longestRequestMs,
                    with.sources, with.longestSourcesMs, with.accessible ? "on" : "off");
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(gaps.begin(), gaps.end());
    std::sort(busy.begin(), busy.end());
    std::sort(sourcesMs.begin(), sourcesMs.end());
    std::sort(firstRows.begin(), firstRows.end());
    std::sort(requests.begin(), requests.end());
    std::printf("median ratio %.2f x (goal: within 1.5 x); median longest gap %.1f ms, worst %.1f ms "
                "(5 ms timer; goal: under 50 ms); longest stretch of the window thread's own work: "
                "median %.1f ms, worst %.1f ms\n",
                ratios[Rounds / 2], gaps[Rounds / 2], gaps.back(), busy[Rounds / 2], busy.back());
    std::printf("first row shown after: median %.2f s, worst %.2f s (goal: under 1 s)\n", firstRows[Rounds / 2],
                firstRows.back());
    if (probe.started())
        std::printf("longest wait of a request to the accessibility bridge: median %.1f ms, worst %.1f ms\n",
                    requests[Rounds / 2], requests.back());
    else
        std::printf("no accessibility bridge on a bus: requests not timed\n");
    std::printf("longest filling of the 来源 tab: median %.1f ms, worst %.1f ms (goal: under 50 ms)\n",
                sourcesMs[Rounds / 2], sourcesMs.back());
    return 0;
}
