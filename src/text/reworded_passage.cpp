#include "text/reworded_passage.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The score of an alignment step: a shared character against a character changed, added or
// dropped, two to one.
constexpr int SharedScore = 2;
constexpr int ChangedScore = -1;

// A character of the text that takes part in the comparison, with where it stands.
struct TextChar {
    std::uint16_t code;
    int from;  // 0-based byte index
    int bytes; // 1 or 2
};

// The code a character is compared by; 0 for punctuation, symbols, white space and controls, which
// the comparison sets aside.
std::uint16_t comparableCode(unsigned char lead, unsigned char trail, bool twoBytes) {
    const auto ascii = [](unsigned char c) -> std::uint16_t {
        if (c >= 'A' && c <= 'Z') {
            return static_cast<std::uint16_t>(c - 'A' + 'a');
        }
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            return c;
        }
        return 0;
    };
    if (!twoBytes) {
        return ascii(lead);
    }
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
        return ascii(static_cast<unsigned char>(trail - 0x80)); // full-width forms
    }
    if (lead == 0xA1 || lead == 0xA9) {
        return 0; // punctuation, symbols, the ideographic space; box drawing
    }
    return static_cast<std::uint16_t>((lead << 8) | trail);
}

// Calls visit(code, from, bytes) for each whole character of t; an incomplete final byte is left out.
template <typename Visit> void forEachChar(const GbkText& t, Visit visit) {
    std::size_t i = 0;
    while (i < t.size()) {
        const auto lead = static_cast<unsigned char>(t[i]);
        const bool twoBytes = lead >= 0x80;
        if (twoBytes && i + 1 >= t.size()) {
            break;
        }
        const auto trail = twoBytes ? static_cast<unsigned char>(t[i + 1]) : static_cast<unsigned char>(0);
        visit(comparableCode(lead, trail, twoBytes), static_cast<int>(i), twoBytes ? 2 : 1);
        i += twoBytes ? 2 : 1;
    }
}

// The best local alignment of a clause with a stretch of the text: how many characters it matches
// and the first and last text characters it covers.
struct ClauseMatch {
    int shared = 0;
    int first = 0;
    int last = -1;
};

struct Cell {
    int score = 0;
    int shared = 0;
    int start = 0; // text index where the alignment through this cell begins
};

// Better by score, then by shared characters.
bool better(const Cell& a, const Cell& b) {
    return a.score != b.score ? a.score > b.score : a.shared > b.shared;
}

// Row-by-row local alignment (one row per clause character) of `clause` with text[from, to).
ClauseMatch alignClause(const std::vector<std::uint16_t>& clause, const std::vector<TextChar>& text, int from, int to,
                        std::vector<Cell>& previous, std::vector<Cell>& current) {
    const int width = to - from;
    ClauseMatch match;
    Cell best;
    int bestEnd = -1;
    // Column 0 stands before the window's first character; an alignment may begin at any column.
    for (int j = 0; j <= width; ++j) {
        previous[j] = Cell{0, 0, from + j};
    }
    for (const std::uint16_t code : clause) {
        current[0] = Cell{0, 0, from};
        for (int j = 1; j <= width; ++j) {
            const Cell& diagonal = previous[j - 1];
            const bool same = text[from + j - 1].code == code;
            Cell cell{diagonal.score + (same ? SharedScore : ChangedScore), diagonal.shared + (same ? 1 : 0),
                      diagonal.start};
            const Cell up{previous[j].score + ChangedScore, previous[j].shared, previous[j].start};
            const Cell left{current[j - 1].score + ChangedScore, current[j - 1].shared, current[j - 1].start};
            if (better(up, cell)) {
                cell = up;
            }
            if (better(left, cell)) {
                cell = left;
            }
            if (cell.score < 0 || (cell.score == 0 && cell.shared == 0)) {
                cell = Cell{0, 0, from + j};
            }
            current[j] = cell;
            if (better(cell, best)) {
                best = cell;
                bestEnd = from + j - 1;
            }
        }
        std::swap(previous, current);
    }
    if (bestEnd >= 0) {
        match.shared = best.shared;
        match.first = best.start;
        match.last = bestEnd;
    }
    return match;
}

} // namespace

RewordedPassage rewordedPassage(const GbkText& segment, const GbkText& text) {
    RewordedPassage result;
    std::vector<std::vector<std::uint16_t>> clauses(1);
    auto inSegment = std::make_unique<std::bitset<1 << 16>>();
    int segmentChars = 0;
    forEachChar(segment, [&](std::uint16_t code, int, int) {
        if (code == 0) {
            if (!clauses.back().empty()) {
                clauses.emplace_back();
            }
            return;
        }
        clauses.back().push_back(code);
        inSegment->set(code);
        ++segmentChars;
    });
    if (segmentChars < MinimumRewordedChars) {
        return result;
    }
    std::vector<TextChar> chars;
    chars.reserve(text.size());
    // heldBefore[i]: how many of the first i text characters stand in the segment.
    std::vector<int> heldBefore(1, 0);
    heldBefore.reserve(text.size() + 1);
    forEachChar(text, [&](std::uint16_t code, int from, int bytes) {
        if (code != 0) {
            chars.push_back({code, from, bytes});
            heldBefore.push_back(heldBefore.back() + (inSegment->test(code) ? 1 : 0));
        }
    });
    if (chars.empty()) {
        return result;
    }

    const int count = static_cast<int>(chars.size());
    // The fewest shared characters that reach RewordedThreshold (a little less, for rounding).
    const int thresholdChars = static_cast<int>(RewordedThreshold * segmentChars - 1e-9);
    const int windowChars = 2 * segmentChars;
    std::vector<Cell> previous(static_cast<std::size_t>(std::min(windowChars, count)) + 1);
    std::vector<Cell> current(previous.size());
    int bestShared = 0;
    int bestFirst = 0;
    int bestLast = -1;
    std::vector<ClauseMatch> matches(clauses.size());
    for (int from = 0;; from += segmentChars) {
        const int to = std::min(from + windowChars, count);
        // No window can match more of the segment than it holds of the segment's characters; one
        // that cannot reach the threshold or beat the best so far is not aligned.
        const int held = std::min(heldBefore[to] - heldBefore[from], segmentChars);
        if (held > bestShared && held >= thresholdChars) {
            int shared = 0;
            for (std::size_t c = 0; c < clauses.size(); ++c) {
                matches[c] = alignClause(clauses[c], chars, from, to, previous, current);
                shared += matches[c].shared;
            }
            if (shared > bestShared) {
                bestShared = shared;
                // The passage runs over the clauses matched by more than a character (a lone shared
                // character says nothing of where the rewording stands), or all of them if none is.
                const int floor =
                    std::any_of(matches.begin(), matches.end(), [](const ClauseMatch& m) { return m.shared >= 2; }) ? 2
                                                                                                                    : 1;
                bestFirst = count;
                bestLast = -1;
                for (const ClauseMatch& m : matches) {
                    if (m.shared >= floor) {
                        bestFirst = std::min(bestFirst, m.first);
                        bestLast = std::max(bestLast, m.last);
                    }
                }
            }
        }
        if (to >= count) {
            break;
        }
    }
    if (bestShared == 0 || bestLast < bestFirst) {
        return result;
    }
    result.similarity = static_cast<double>(bestShared) / static_cast<double>(segmentChars);
    const int fromByte = chars[static_cast<std::size_t>(bestFirst)].from;
    const int toByte = chars[static_cast<std::size_t>(bestLast)].from + chars[static_cast<std::size_t>(bestLast)].bytes;
    result.position = fromByte + 1;
    result.length = toByte - fromByte;
    result.passage = text.substr(static_cast<std::size_t>(fromByte), static_cast<std::size_t>(result.length));
    return result;
}

bool isRewording(const RewordedPassage& passage) {
    return passage.similarity >= RewordedThreshold;
}
