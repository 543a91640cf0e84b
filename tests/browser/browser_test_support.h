#pragma once
// Helpers shared by the built-in browser's tests: fake engines on 127.0.0.1 reached by names under
// example.test (libcurl through its resolve list, the web engine through its host resolver rules,
// so no lookup leaves the machine), a run on a thread of its own that records what it does, and the
// main() that sets up the web engine.

#include "browser/browser_session.h"
#include "checks/check_run.h"
#include "text/codepage.h"
#include "web/http_transfer.h"

#include <httplib.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fake engine: cpp-httplib on a free port of 127.0.0.1 (with TCP_NODELAY: otherwise every
// keep-alive request waits 40 ms), stopped and joined when it goes out of scope.
class EngineServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit EngineServer(Handler get, Handler post = {}) {
        server_.set_tcp_nodelay(true);
        // One request per connection: a connection the web engine keeps open would hold the
        // server's stop for its whole keep-alive time.
        server_.set_keep_alive_max_count(1);
        server_.Get(".*", std::move(get));
        if (post)
            server_.Post(".*", std::move(post));
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~EngineServer() {
        server_.stop();
        thread_.join();
    }
    EngineServer(const EngineServer&) = delete;
    EngineServer& operator=(const EngineServer&) = delete;

    int port() const { return port_; }
    // name:port, as an engine profile's searchHost; libcurl is told where the name is.
    std::string host(const std::string& name) {
        std::lock_guard lock(namesMutex_);
        names_.push_back(name + ":" + std::to_string(port_) + ":127.0.0.1");
        setResolveEntries(names_);
        return name + ":" + std::to_string(port_);
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex namesMutex_;
    std::vector<std::string> names_;
};

// A check run on a thread of its own that records its results and answers every question with OK
// (or with `answer` when set). Joined when it goes out of scope.
class RecordedRun : public RunObserver, public RunQuestions {
public:
    RecordedRun(EngineProfile profile, CheckRunInput input, std::unique_ptr<PageRoute> route)
        : profile_(std::move(profile)), input_(std::move(input)), route_(std::move(route)) {
        thread_ = std::thread([this] {
            summary_ = checkRun(profile_, input_, *route_, *this, *this, stop_.get_token());
            done_ = true;
        });
    }
    ~RecordedRun() override {
        stop_.request_stop();
        thread_.join();
    }

    bool done() const { return done_; }
    const RunSummary& summary() const { return summary_; }
    std::vector<SegmentResult> results() const {
        std::lock_guard lock(mutex_);
        return results_;
    }
    int questions() const { return questions_; }
    PageRoute& route() { return *route_; }
    void stop() { stop_.request_stop(); }

    void runStarted(int, int) override {}
    void segmentStarted(int, const GbkText&) override {}
    void segmentFinished(const SegmentResult& result) override {
        std::lock_guard lock(mutex_);
        results_.push_back(result);
    }
    void runFinished(const RunSummary&) override {}
    void showMessage(const GbkText&, const GbkText&) override {}
    bool ask(const RunQuestion&) override {
        ++questions_;
        return true;
    }
    void openAddress(const GbkText&) override {}

private:
    EngineProfile profile_;
    CheckRunInput input_;
    std::unique_ptr<PageRoute> route_;
    mutable std::mutex mutex_;
    std::vector<SegmentResult> results_;
    RunSummary summary_;
    std::atomic<bool> done_{false};
    std::atomic<int> questions_{0};
    std::stop_source stop_;
    std::thread thread_;
};

#ifdef CLI_PATH
#include <QProcess>

// The built command-line checker on an article (UTF-8 on its standard input), its data folder (the
// default cookie file, the web engine's storage) in `dataHome`. Its standard output, and its exit
// status in `status` (-1 when it did not end within two minutes).
inline QByteArray runChecker(const QStringList& arguments, const QString& article, const QString& dataHome,
                             int& status) {
    QProcess checker;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    checker.setProcessEnvironment(environment);
    checker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    checker.start(QStringLiteral(CLI_PATH), arguments);
    checker.waitForStarted();
    checker.write(article.toUtf8());
    checker.closeWriteChannel();
    const bool ended = checker.waitForFinished(120000);
    status = ended && checker.exitStatus() == QProcess::NormalExit ? checker.exitCode() : -1;
    return checker.readAllStandardOutput();
}
#endif

// The web engine resolves every name under example.test to 127.0.0.1 (the inner quotes are needed),
// runs timers of pages without a view at full speed, and, as root, without its sandbox. Storage
// paths go to Qt's test locations.
#define BROWSER_TEST_MAIN(TestClass)                                                                                   \
    int main(int argc, char* argv[]) {                                                                                 \
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP *.example.test 127.0.0.1\"");               \
        prepareWebEngineEnvironment();                                                                                 \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                                    \
        QApplication app(argc, argv);                                                                                  \
        QStandardPaths::setTestModeEnabled(true);                                                                      \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
