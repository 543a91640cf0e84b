#pragma once
// The command-line checker's runs: one check run per chosen engine, all at once, each on a thread
// of its own, each filling its part of the report through a ReportBuilder and answering its
// questions as the command line says.

#include "app/cli_options.h"
#include "checks/check_report.h"
#include "checks/check_run.h"
#include "engines/page_route.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

// What the runs report while they go on, from their own threads. Implementations are thread-safe.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void started(const std::string& engine, int segmentTotal) = 0;
    virtual void segment(const std::string& engine, int row) = 0;
    // A message box of the run (the empty-article message).
    virtual void message(const std::string& engine, const GbkText& text) = 0;
    // A question of the run (a block, a network failure), and how it was answered.
    virtual void question(const std::string& engine, const RunQuestion& question, bool goOn) = 0;
    // The address the engine would open in the browser after a block.
    virtual void opened(const std::string& engine, const GbkText& address) = 0;
    virtual void finished(const EngineReport& report) = 0;
};

// How an engine's pages are fetched; standardRoute unless a test says otherwise.
using RouteMaker = std::function<std::unique_ptr<PageRoute>(const EngineProfile&)>;

// Runs the chosen engines on the article, all at once, and waits for them. Engines listed in
// options.engineHosts are queried at that host, in plain HTTP. Results come in the table's order.
// A stop requested on `stop` ends every run at once (StopReason::User).
// Passages are set aside as the options and the settings say (setAsideRules), with the article's
// block quotations among the quotations; the report lists them. Segments that `earlier` has a
// reading of are not queried (nullptr: every segment is).
CheckReport runChecks(const CliOptions& options, const GbkText& article, const std::string& settingsPath,
                      ProgressSink& progress, std::stop_token stop = {}, const RouteMaker& routes = standardRoute,
                      const std::vector<TextSpan>& blockQuotations = {}, EarlierReadings* earlier = nullptr);

// What a check sets aside: the settings' rules and phrase list, with what the command line replaces.
SetAsideRules setAsideRules(const CliOptions& options, const std::string& settingsPath);

// The profiles of the chosen engines, in the table's order, those of options.engineHosts queried at
// that host in plain HTTP.
std::vector<EngineProfile> chosenProfiles(const CliOptions& options);

// Progress on a stream (standard error). On a terminal: a line per engine, kept up to date in place,
// with messages printed above them. Otherwise: a line when an engine starts, meets a failure and
// ends.
class StreamProgress : public ProgressSink {
public:
    StreamProgress(std::FILE* stream, bool terminal, std::vector<std::string> engines);

    void started(const std::string& engine, int segmentTotal) override;
    void segment(const std::string& engine, int row) override;
    void message(const std::string& engine, const GbkText& text) override;
    void question(const std::string& engine, const RunQuestion& question, bool goOn) override;
    void opened(const std::string& engine, const GbkText& address) override;
    void finished(const EngineReport& report) override;

private:
    struct Line {
        std::string engine;
        int total = 0;
        int row = 0;
        std::string state = "waiting";
    };
    Line* lineOf(const std::string& engine);
    void printAbove(const std::string& text); // caller holds mutex_
    void draw(bool force);                    // caller holds mutex_

    std::mutex mutex_;
    std::FILE* stream_;
    bool terminal_;
    std::vector<Line> lines_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// The line of a question on the progress stream: the engine's key, the segment, the cause and
// what comes next (e.g. "segment 3: host not found (dns); going on"); a block adds the first line of the engine's message.
std::string questionLine(const std::string& engine, const RunQuestion& question, bool goOn);
// An engine's state when its run has ended, e.g. "done, 66.67%*, 3 of 4 segments checked".
std::string finishedState(const EngineReport& report);
