#pragma once
// Plain character-by-character walks of what the text operations promise, for the tests and the
// fuzz targets to compare the fast operations with.

#include "text/gbk_text.h"

// The character walk reduces a search to "compare at every character start"; these references do
// exactly that, byte by byte, and random texts full of misaligned look-alikes are checked against them.
inline int referenceFind(const GbkText& t, const GbkText& s, int p) {
    std::size_t i = p < 1 ? 0 : static_cast<std::size_t>(p) - 1;
    if (i >= t.size()) {
        return -1;
    }
    while (t.size() - i >= s.size()) {
        if (t.compare(i, s.size(), s) == 0) {
            return static_cast<int>(i) + 1;
        }
        if (static_cast<unsigned char>(t[i]) >= 0x80) {
            if (i + 1 == t.size()) {
                return -1;
            }
            i += 2;
        } else {
            i += 1;
        }
    }
    return -1;
}

inline int referenceFindLast(const GbkText& t, const GbkText& s) {
    int last = -1;
    std::size_t i = 0;
    while (i < t.size() && t.size() - i >= s.size()) {
        if (t.compare(i, s.size(), s) == 0) {
            last = static_cast<int>(i) + 1;
        }
        i += static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
    }
    return last;
}

inline GbkText referenceReplace(const GbkText& t, const GbkText& o, const GbkText& n) {
    GbkText out;
    std::size_t i = 0;
    while (i < t.size()) {
        if (t.size() - i < o.size()) {
            out += t.substr(i);
            break;
        }
        if (t.compare(i, o.size(), o) == 0) {
            out += n;
            i += o.size();
            continue;
        }
        const std::size_t w = static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
        out += t.substr(i, w);
        i += w;
    }
    return out;
}

// The width table applied character by character.
inline GbkText referenceHalfWidth(const GbkText& t) {
    GbkText out;
    std::size_t i = 0;
    while (i < t.size()) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x80) {
            out += t[i++];
            continue;
        }
        if (i + 1 == t.size()) {
            break;
        }
        const auto d = static_cast<unsigned char>(t[i + 1]);
        if (c == 0xA1 && d == 0xA1) {
            out += ' ';
        } else if (c == 0xA1 && d == 0xAB) {
            out += '~';
        } else if (c == 0xA1 && (d == 0xEE || d == 0xEF)) {
            out += '*';
        } else if (c == 0xA3 && d >= 0xA1 && d <= 0xFE) {
            out += static_cast<char>(d - 0x80);
        } else {
            out += t.substr(i, 2);
        }
        i += 2;
    }
    return out;
}
