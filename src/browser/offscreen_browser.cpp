/*
 * Runs the program's work on a worker thread while the calling thread waits; Qt starts only if the
 * work asks for a route. The first makeRoute call moves the state from Idle to Wanted. run() then
 * builds the offscreen Qt application and the browser session on the calling thread, sets Running,
 * and runs Qt's event loop until the work reports it is done. The mutex guards state_ and
 * workDone_, and changed_ wakes whichever side is waiting. If the work ends without asking, Qt
 * never starts.
 */
#include "browser/offscreen_browser.h"

#include "browser/engine_log.h"

#include <QGuiApplication>
#include <QTimer>

#include <thread>

OffscreenBrowser::OffscreenBrowser(BrowserSettings settings, int& argc, char** argv)
    : settings_(std::move(settings)), argc_(argc), argv_(argv) {}

OffscreenBrowser::~OffscreenBrowser() {
    // The session (its pages and profile, and the cookie bridge, which saves) before the
    // application object.
    delete session_;
    app_.reset();
}

void OffscreenBrowser::logMessages(std::string logPath, bool echo) {
    logPath_ = std::move(logPath);
    echoMessages_ = echo;
}

bool OffscreenBrowser::started() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Running;
}

int OffscreenBrowser::run(const std::function<int()>& work) {
    int result = 0;
    std::thread worker([&] {
        result = work();
        {
            std::lock_guard lock(mutex_);
            workDone_ = true;
        }
        changed_.notify_all();
    });
    {
        std::unique_lock lock(mutex_);
        // Wakes when the work ends without asking (no Qt at all) or when makeRoute has asked for
        // the browser.
        changed_.wait(lock, [this] { return workDone_ || state_ == State::Wanted; });
        if (!workDone_) {
            // Unlocked while Qt starts so that started() and the worker are not blocked; state_
            // stays Wanted, so makeRoute keeps waiting.
            lock.unlock();
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            prepareWebEngineEnvironment(settings_.proxies);
            // The engine's messages are of no use on a command line: into the log.
            routeEngineMessages(logPath_, echoMessages_ ? stderr : nullptr);
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
            app_ = std::make_unique<QGuiApplication>(argc_, argv_);
            QCoreApplication::setApplicationName(QStringLiteral("originality"));
            session_ = new BrowserSession(settings_);
            // Running is set only once session_ exists, so makeRoute never builds a route on a
            // null session.
            lock.lock();
            state_ = State::Running;
            changed_.notify_all();
        }
    }
    if (app_) {
        // Serve the pages until the work has ended.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [this] {
            std::lock_guard lock(mutex_);
            if (workDone_)
                QCoreApplication::quit();
        });
        // The worker never touches Qt; this 20 ms timer on Qt's thread sees workDone_ and quits
        // the loop.
        poll.start(20);
        QCoreApplication::exec();
    }
    worker.join();
    return result;
}

std::unique_ptr<PageRoute> OffscreenBrowser::makeRoute() {
    std::unique_lock lock(mutex_);
    if (state_ == State::Idle) {
        state_ = State::Wanted;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return state_ == State::Running; });
    return std::make_unique<BrowserRoute>(session_);
}
