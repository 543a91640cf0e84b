#pragma once
// Where an engine's segments stand in the article, and how each is marked: what the window's
// article box and the HTML report show of a run. Pure functions over the run's record and the
// article as the run read it.

#include "checks/check_report.h"
#include "text/article_map.h"

#include <optional>
#include <vector>

enum class MarkKind {
    OneHit,      // one fragment repeats the segment
    SeveralHits, // two or more
    NoHighlight, // a results page without any highlight: counted as not original, shown as one hit
    Unchecked,   // no page could be had, or the run never reached the passage
    Reworded,    // nothing repeats it literally, but a result holds it reworded (still counted original)
};

// The background of a mark as 0xRRGGBB: light red for one hit (and a page without highlights),
// a stronger red for several, light grey for unchecked, light violet for a rewording (apart from
// the reds of literal copies).
unsigned markColour(MarkKind kind);

struct SegmentPassage {
    int row = 0;                  // the segment's row; 0 for the part a stopped run never reached
    CharSpan span;                // article characters (preparedCharIndex)
    std::optional<MarkKind> mark; // none for an original segment (and one under way)
};

// The mark of a segment's result; none for an original segment that no result holds reworded.
std::optional<MarkKind> segmentMark(const SegmentResult& segment);

// Every segment of the report found in the article, in row order, each with its passage and mark;
// after them, for a run that was stopped before its last segment, the rest of the article's text as
// row 0, marked Unchecked. Segments whose passage is empty (line breaks only) are left out.
std::vector<SegmentPassage> segmentPassages(const EngineReport& report, const GbkText& article);
