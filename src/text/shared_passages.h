#pragma once
// Passages that a text shares with a segment, found without any marks: what a results page's
// title or snippet repeats of the segment when the engine bolds nothing in it, and what an article
// of the user's own library repeats of it. A passage found here counts as a hit exactly as a marked
// fragment does (at least MinimumPassageBytes bytes, found in the segment's half-width form).

#include "text/gbk_text.h"

// Six Chinese characters: the shortest fragment that can be a hit.
inline constexpr int MinimumPassageBytes = 12;

// The maximal runs of whole characters that `text` shares with `segment`, both in half-width form,
// of at least `minimumBytes` bytes: in the order they start in `text`, each as it stands in the
// half-width text. A run is maximal when no longer run of `text` holding it also stands in the
// segment; two maximal runs may overlap in `text` (each is then given whole). A run that occurs
// twice in `text` is given twice. Linear in the product of the two lengths.
TextList sharedPassages(const GbkText& segment, const GbkText& text, int minimumBytes = MinimumPassageBytes);
