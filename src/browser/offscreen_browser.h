#pragma once
// The browser route for a program without a window (the command-line checker). Qt is started only
// when a route first asks for the browser: then the calling thread of run() becomes Qt's thread (an
// offscreen QGuiApplication, with the web engine prepared as in the window program) and serves the
// browser's pages until the work ends. A program whose routes never ask stays a plain program.

#include "browser/browser_session.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QGuiApplication;

class OffscreenBrowser {
public:
    // argc and argv are handed to the application object; they must outlive the browser.
    OffscreenBrowser(BrowserSettings settings, int& argc, char** argv);
    ~OffscreenBrowser();
    OffscreenBrowser(const OffscreenBrowser&) = delete;
    OffscreenBrowser& operator=(const OffscreenBrowser&) = delete;

    // Runs `work` on a thread of its own; this thread waits, and serves the browser once a route
    // asks for it. Returns what `work` returns. Call once, from the program's main thread.
    int run(const std::function<int()>& work);

    // Any thread inside `work`: a browser route, starting the browser when it is not yet running.
    // The route must not outlive `work`.
    std::unique_ptr<PageRoute> makeRoute();

    // Whether the browser was started.
    bool started() const;

    // Where the engine's messages go once it starts (see routeEngineMessages): the log file, and
    // standard error too when `echo`. Before run().
    void logMessages(std::string logPath, bool echo);

private:
    enum class State { Idle, Wanted, Running };

    BrowserSettings settings_;
    std::string logPath_;
    bool echoMessages_ = false;
    int& argc_;
    char** argv_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Idle;
    bool workDone_ = false;
    std::unique_ptr<QGuiApplication> app_;
    BrowserSession* session_ = nullptr;
};
