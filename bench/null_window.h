#pragma once
// A front end that shows nothing: what the check runs cost without a window. It counts the
// segments started and the questions asked, and answers every question with OK.

#include "checks/check_run.h"

#include <atomic>
#include <utility>

class NullWindow : public RunObserver, public RunQuestions {
public:
    void runStarted(int, int) override {}
    void segmentStarted(int, const GbkText&) override { ++rows; }
    void segmentFinished(const SegmentResult&) override {}
    void runFinished(const RunSummary&) override {}
    void showMessage(const GbkText&, const GbkText&) override {}
    bool ask(const RunQuestion&) override {
        ++blocks;
        return true;
    }
    void openAddress(const GbkText&) override {}

    std::atomic<int> rows{0};
    std::atomic<int> blocks{0};
};

// One run of the profile over the article through its standard route, reported to `window`.
inline RunSummary runQuietly(const EngineProfile& profile, const GbkText& article, NullWindow& window,
                             const std::string& settingsPath = {}, std::optional<int> segmentLength = {}) {
    CheckRunInput input;
    input.article = article;
    input.settingsPath = settingsPath;
    input.segmentLength = segmentLength;
    const auto route = standardRoute(profile);
    return checkRun(profile, input, *route, window, window);
}
