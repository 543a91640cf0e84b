/*
 * Fills an EngineReport from one run's observer calls, which must come in order: runStarted clears
 * earlier segments, segmentStarted appends a placeholder marked Stopped, segmentFinished replaces
 * that placeholder, and runFinished gives a placeholder still open the run's stop failure and its
 * first page's address.
 */
#include "checks/check_report.h"

ReportBuilder::ReportBuilder(const EngineProfile& profile) : profile_(profile) {
    report_.key = profile.key;
    report_.tabText = profile.tabText;
}

void ReportBuilder::runStarted(int articleChars, int segmentTotal) {
    report_.started = true;
    report_.articleChars = articleChars;
    report_.segments.clear();
    lastUnfinished_ = false;
    // The clamp keeps a negative total from becoming a huge size_t.
    report_.segments.reserve(static_cast<std::size_t>(std::max(0, segmentTotal)));
}

void ReportBuilder::segmentStarted(int row, const GbkText& text) {
    SegmentResult segment;
    segment.row = row;
    segment.text = text;
    segment.failure = FetchFailure::Stopped; // until it is finished
    report_.segments.push_back(std::move(segment));
    lastUnfinished_ = true;
}

void ReportBuilder::segmentFinished(const SegmentResult& result) {
    // A result for the row of the last placeholder replaces it; any other result is appended.
    if (!report_.segments.empty() && report_.segments.back().row == result.row) {
        report_.segments.back() = result;
    } else {
        report_.segments.push_back(result);
    }
    lastUnfinished_ = false;
}

void ReportBuilder::runFinished(const RunSummary& summary) {
    report_.finished = true;
    report_.summary = summary;
    if (lastUnfinished_ && !report_.segments.empty()) {
        SegmentResult& last = report_.segments.back();
        // A stop with no failure recorded shows as the user's stop.
        last.failure = summary.stopFailure == FetchFailure::None ? FetchFailure::Stopped : summary.stopFailure;
        if (last.queryAddress.empty()) {
            last.queryAddress = buildQueryAddress(profile_, last.text, 1);
        }
    }
}

const SegmentResult* ReportBuilder::unfinishedSegment() const {
    // Null until runFinished, even while a segment is under way.
    return report_.finished && lastUnfinished_ && !report_.segments.empty() ? &report_.segments.back() : nullptr;
}

void ReportBuilder::addressOpened(const GbkText& address) {
    report_.openedAddress = address;
}

std::vector<SetAsideEntry> setAsideEntries(const GbkText& article, const std::vector<SetAsidePassage>& passages) {
    std::vector<SetAsideEntry> entries;
    for (const SetAsidePassage& passage : passages) {
        // A passage starting at or past the article's end is left out.
        if (passage.start < article.size()) {
            entries.push_back({passage.reason, article.substr(passage.start, passage.length)});
        }
    }
    return entries;
}
