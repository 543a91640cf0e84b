#pragma once
// Reworded copies: a passage of a text that says a segment again with some of its words swapped for
// others, a word added or dropped, its clauses in another order or its punctuation changed. Such a
// passage shares no long literal run with the segment (sharedPassages finds nothing), but it keeps
// most of the segment's characters, and keeps them in order within each clause.
//
// The measure. Punctuation, symbols and white space are set aside on both sides (they are the first
// thing a rewording changes); ASCII letters are compared without regard to case and full-width
// forms as half-width. The segment is cut at its punctuation into clauses. Each clause is aligned
// with the text locally (the best-scoring stretch of an alignment that keeps both sides in order:
// +1 for a shared character, -1/2 for a character changed, added or dropped on either side), every
// clause on its own, so that clauses may change places. The clauses' alignments must all fall in one
// window of the text twice as long as the segment (windows start every segment length): a rewording
// stands in one place, while a text of the same topic scatters the segment's characters. The
// similarity is the share of the segment's characters that the best window's alignments match, 0..1.
//
// A shared character counts only inside a stretch that never falls behind one shared character for
// every two changed ones, so the characters that any Chinese text holds (的, 是, 在, 一) count only
// where their neighbours are shared too. Synonyms of two characters often keep one of them, and a swapped word
// costs little more than its length, so the measure does not need to know which words are synonyms.
//
// Pure; safe on any thread; never throws.

#include "text/gbk_text.h"

// A text holds a rewording of the segment at or above this similarity. Chosen on a labelled set of
// rewordings and non-copies (docs/reworded.md): the middle of the range that holds the goals on both
// halves of it.
inline constexpr double RewordedThreshold = 0.475;

// Segments with fewer characters (punctuation aside) are never called reworded: a short phrase's
// characters meet by chance in any text of its topic, and half of a short segment repeated is not
// the segment said again. Just below the shortest sentence the threshold was chosen on (13).
inline constexpr int MinimumRewordedChars = 12;

struct RewordedPassage {
    double similarity = 0; // 0..1; 0 when nothing is shared or the segment is too short
    int position = 0;      // 1-based byte position in the text where the passage starts; 0 when none
    int length = 0;        // bytes
    GbkText passage;       // the text's bytes from the first to the last matched character
};

// The best reworded passage of `text` for `segment` (both code page 936). A passage that reaches
// RewordedThreshold is the best one exactly; below it, the similarity may fall short of the best,
// as windows of the text too poor in the segment's characters to reach the threshold are not
// aligned. Linear in the product of the two lengths at most; a long text (a library article) costs
// little more than a pass over it, as few of its windows hold enough of the segment's characters.
RewordedPassage rewordedPassage(const GbkText& segment, const GbkText& text);

// Whether the passage counts as a rewording (RewordedThreshold).
bool isRewording(const RewordedPassage& passage);
