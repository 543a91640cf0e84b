/*
 * Decides how each segment of a run is marked and where it lies in the article. segmentMark turns
 * a segment's result into a MarkKind, and markColour gives the background for that kind.
 * segmentPassages finds the recorded segment texts in the prepared article with locatePieces and
 * maps each match back to article characters with articleSpan, producing the list that
 * markedArticle in the HTML report walks.
 */
#include "checks/report_marks.h"

#include "text/article.h"

unsigned markColour(MarkKind kind) {
    switch (kind) {
    case MarkKind::OneHit:
    case MarkKind::NoHighlight:
        return 0xFFD2D2;
    case MarkKind::SeveralHits:
        return 0xFF8F8F;
    case MarkKind::Unchecked:
        return 0xDCDCDC;
    case MarkKind::Reworded:
        return 0xE2D4FF;
    }
    return 0xFFFFFF;
}

std::optional<MarkKind> segmentMark(const SegmentResult& segment) {
    switch (segment.state) {
    case SegmentState::Hits:
        // A Hits segment with no hits is original and is marked only when reworded; 1 hit gives
        // OneHit, and 3 hits give SeveralHits.
        if (segment.hits <= 0)
            return segment.reworded ? std::optional<MarkKind>(MarkKind::Reworded) : std::nullopt;
        return segment.hits == 1 ? MarkKind::OneHit : MarkKind::SeveralHits;
    case SegmentState::NoHighlight:
        return MarkKind::NoHighlight;
    case SegmentState::Unchecked:
        return MarkKind::Unchecked;
    }
    return std::nullopt;
}

std::vector<SegmentPassage> segmentPassages(const EngineReport& report, const GbkText& article) {
    std::vector<SegmentPassage> passages;
    if (report.segments.empty())
        return passages;
    const GbkText prepared = prepareArticle(article);
    const std::vector<int> charIndex = preparedCharIndex(article);
    TextList texts;
    texts.reserve(report.segments.size());
    for (const SegmentResult& segment : report.segments)
        texts.push_back(segment.text);
    const std::vector<int> offsets = locatePieces(prepared, texts);

    int reached = 0; // prepared bytes up to the end of the last segment found
    const bool stopped = report.summary.outcome == RunOutcome::Stopped;
    for (std::size_t i = 0; i < report.segments.size(); ++i) {
        // A segment not found in the prepared text gets no passage and leaves reached unchanged.
        if (offsets[i] < 0)
            continue;
        const SegmentResult& segment = report.segments[i];
        const int length = static_cast<int>(segment.text.size());
        reached = offsets[i] + length;
        const CharSpan span = articleSpan(prepared, charIndex, offsets[i], length);
        if (span.empty())
            continue;
        passages.push_back({segment.row, span, segmentMark(segment)});
    }
    // A stopped run's segment under way is Unchecked in the record; the rest it never reached.
    if (stopped && report.summary.segmentTotal > static_cast<int>(report.segments.size()) &&
        reached < static_cast<int>(prepared.size())) {
        // Covers the prepared bytes from the end of the last found segment to the end; for
        // example, with 400 bytes and reached at 240, it spans bytes 240 to 400.
        const CharSpan rest = articleSpan(prepared, charIndex, reached, static_cast<int>(prepared.size()) - reached);
        if (!rest.empty())
            passages.push_back({0, rest, MarkKind::Unchecked});
    }
    return passages;
}
