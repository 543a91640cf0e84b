#pragma once
// The record of a finished (or stopped) check: what every front end keeps of a run, filled from the
// run's reports. The window keeps one per engine; the command-line checker prints them.

#include "checks/check_run.h"

#include <string>
#include <vector>

struct EngineReport {
    std::string key;       // the profile's key (command line and JSON)
    GbkText tabText;       // the engine's name in the window
    bool started = false;  // runStarted came (the article was not empty)
    bool finished = false; // runFinished came
    int articleChars = 0;
    RunSummary summary;
    // Every segment the run started, in row order. A segment under way when the run stopped is
    // Unchecked, with the failure at which it stopped (Stopped for the user's stop) and the address
    // of its first page.
    std::vector<SegmentResult> segments;
    GbkText openedAddress; // the address handed to the browser after a block (Cancel where openOnCancel)
};

// A passage the check set aside, as the report lists it.
struct SetAsideEntry {
    SetAsideReason reason = SetAsideReason::Quotation;
    GbkText text;
    bool operator==(const SetAsideEntry&) const = default;
};

struct CheckReport {
    int articleChars = 0;
    std::vector<EngineReport> engines; // in the table's order
    std::vector<SetAsideEntry> setAside; // in the article's order
};

// The entries of the passages set aside from `article`.
std::vector<SetAsideEntry> setAsideEntries(const GbkText& article, const std::vector<SetAsidePassage>& passages);

// Fills an EngineReport from one run's reports. Not thread-safe: one run, or the thread that the
// run's reports are forwarded to.
class ReportBuilder : public RunObserver {
public:
    explicit ReportBuilder(const EngineProfile& profile);

    void runStarted(int articleChars, int segmentTotal) override;
    void segmentStarted(int row, const GbkText& text) override;
    void segmentFinished(const SegmentResult& result) override;
    void runFinished(const RunSummary& summary) override;
    void addressOpened(const GbkText& address);

    const EngineReport& report() const { return report_; }
    // Once the run has finished: the segment that was under way when it stopped (as the report
    // holds it), or nullptr when every segment started was finished.
    const SegmentResult* unfinishedSegment() const;

private:
    EngineProfile profile_;
    EngineReport report_;
    bool lastUnfinished_ = false; // the last segment started has not been finished
};
