#pragma once
// Reworded copies in a run: a segment that no result repeats literally may still stand reworded
// (words swapped for synonyms, clauses reordered, punctuation changed) in a result's title or
// snippet, or in a library article's text. Pure functions; safe on any thread.

#include "engines/engine_profile.h"
#include "text/gbk_text.h"

#include <optional>
#include <vector>

// The result that holds a rewording of a segment, and the rewording.
struct RewordedFind {
    double similarity = 0; // 0..1 (text/reworded_passage.h), at least RewordedThreshold
    GbkText title;         // the result's title
    GbkText address;       // where the result leads (resultAddress in checks/sources.h)
    GbkText passage;       // the rewording, as the title or snippet holds it
};

// The most similar rewording of the segment among the results' titles and snippets (the first
// result's on a tie); none when no title or snippet reaches RewordedThreshold.
std::optional<RewordedFind> findRewording(const GbkText& segment, const std::vector<SearchResult>& results);

// The similarity as reports show it: "0.8421" (four decimals).
GbkText similarityText(double similarity);
