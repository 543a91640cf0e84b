/*
 * Finds the closest rewording of a segment among search results' titles and snippets, and formats
 * similarities for reports.
 */
#include "checks/rewording.h"

#include "checks/sources.h"
#include "text/reworded_passage.h"

#include <cmath>
#include <cstdio>

std::optional<RewordedFind> findRewording(const GbkText& segment, const std::vector<SearchResult>& results) {
    std::optional<RewordedFind> best;
    for (const SearchResult& result : results) {
        for (const GbkText* text : {&result.title, &result.snippet}) {
            const RewordedPassage found = rewordedPassage(segment, *text);
            // Checks each result's title before its snippet; the strict comparison keeps the
            // earlier find when similarities are equal.
            if (!isRewording(found) || (best && found.similarity <= best->similarity)) {
                continue;
            }
            best = RewordedFind{found.similarity, result.title, resultAddress(result), found.passage};
        }
    }
    return best;
}

GbkText similarityText(double similarity) {
    char text[32];
    // Rounds before printing, e.g. 0.84213 prints as "0.8421".
    std::snprintf(text, sizeof text, "%.4f", std::round(similarity * 10000.0) / 10000.0);
    return text;
}
