#include "text/shared_passages.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace {

// The characters of a half-width text, each as a view of its one or two bytes; an incomplete final
// byte is left out.
std::vector<std::string_view> charactersOf(const GbkText& t) {
    std::vector<std::string_view> chars;
    chars.reserve(t.size());
    std::size_t i = 0;
    while (i < t.size()) {
        const std::size_t width = static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
        if (i + width > t.size()) {
            break;
        }
        chars.emplace_back(t.data() + i, width);
        i += width;
    }
    return chars;
}

// A character's one or two bytes as one number: below 0x80 for a one-byte character, from 0x8000
// for a two-byte one.
std::size_t characterCode(std::string_view c) {
    const auto first = static_cast<unsigned char>(c[0]);
    return c.size() == 1 ? first : (static_cast<std::size_t>(first) << 8) | static_cast<unsigned char>(c[1]);
}

} // namespace

TextList sharedPassages(const GbkText& segment, const GbkText& text, int minimumBytes) {
    TextList passages;
    const GbkText halfSegment = toHalfWidth(segment);
    const GbkText halfText = toHalfWidth(text);
    const std::vector<std::string_view> s = charactersOf(halfSegment);
    const std::vector<std::string_view> t = charactersOf(halfText);
    if (s.empty() || t.empty()) {
        return passages;
    }
    const int floor = std::max(minimumBytes, 1);

    // A shared run is made of the segment's characters only, so it lies inside one stretch of the
    // text whose every character stands in the segment; a stretch shorter than the floor holds no
    // passage, and one run never crosses into another stretch. Only the long stretches are compared
    // with the segment, which leaves most of a long text (a library article) unread.
    std::vector<bool> inSegment(1 << 16, false);
    for (const std::string_view c : s) {
        inSegment[characterCode(c)] = true;
    }

    // run[j]: bytes and characters of the longest common run starting at the text's character i and
    // the segment's character j, filled from a stretch's end backwards one row at a time.
    const std::size_t m = s.size();
    std::vector<int> nextChars(m + 1, 0);
    std::vector<int> rowChars(m + 1, 0);
    std::vector<int> nextBytes(m + 1, 0);
    std::vector<int> rowBytes(m + 1, 0);
    // For each start in the text: the longest run's length in characters and bytes.
    std::vector<int> longestChars(t.size(), 0);
    std::vector<int> longestBytes(t.size(), 0);
    std::size_t stretchStart = 0;
    while (stretchStart < t.size()) {
        if (!inSegment[characterCode(t[stretchStart])]) {
            ++stretchStart;
            continue;
        }
        std::size_t stretchEnd = stretchStart;
        std::size_t stretchBytes = 0;
        while (stretchEnd < t.size() && inSegment[characterCode(t[stretchEnd])]) {
            stretchBytes += t[stretchEnd].size();
            ++stretchEnd;
        }
        if (stretchBytes >= static_cast<std::size_t>(floor)) {
            std::fill(nextChars.begin(), nextChars.end(), 0);
            std::fill(nextBytes.begin(), nextBytes.end(), 0);
            for (std::size_t i = stretchEnd; i-- > stretchStart;) {
                int bestChars = 0;
                int bestBytes = 0;
                for (std::size_t j = 0; j < m; ++j) {
                    if (t[i] == s[j]) {
                        rowChars[j] = nextChars[j + 1] + 1;
                        rowBytes[j] = nextBytes[j + 1] + static_cast<int>(t[i].size());
                    } else {
                        rowChars[j] = 0;
                        rowBytes[j] = 0;
                    }
                    if (rowBytes[j] > bestBytes) {
                        bestBytes = rowBytes[j];
                        bestChars = rowChars[j];
                    }
                }
                longestChars[i] = bestChars;
                longestBytes[i] = bestBytes;
                std::swap(nextChars, rowChars);
                std::swap(nextBytes, rowBytes);
            }
        }
        stretchStart = stretchEnd;
    }

    // A run starting at i is maximal unless an earlier start's run already reaches as far: that run
    // holds it. Runs reaching further than every earlier one are new, even when they overlap.
    std::size_t reached = 0; // the furthest end, in characters, of the runs starting before i
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::size_t end = i + static_cast<std::size_t>(longestChars[i]);
        if (end > reached) {
            if (longestBytes[i] >= floor) {
                const std::size_t from = static_cast<std::size_t>(t[i].data() - halfText.data());
                passages.emplace_back(halfText, from, static_cast<std::size_t>(longestBytes[i]));
            }
            reached = end;
        }
    }
    return passages;
}
