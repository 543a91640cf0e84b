#include "text/article.h"

#include "text/char_starts.h"

#include <cstring>
#include <utility>

namespace {

// The white space of the trim: what the Perl class \s matches over bytes in the "C" locale.
bool isAsciiWhite(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// The span [first, last) of t without its leading and trailing white space.
std::pair<std::size_t, std::size_t> trimmedSpan(const GbkText& t) {
    std::size_t first = 0;
    while (first < t.size() && isAsciiWhite(static_cast<unsigned char>(t[first]))) {
        ++first;
    }
    std::size_t last = t.size();
    while (last > first && isAsciiWhite(static_cast<unsigned char>(t[last - 1]))) {
        --last;
    }
    return {first, last};
}

// keepNonAscii of the bytes [from, to) of t, from a character start. Runs of bytes of 0x80 or more
// are copied whole: such a run starting at a character start is whole characters, except that an
// odd run ends in a first byte whose second byte is the byte after the run (a second byte may lie
// below 0x80).
GbkText keepNonAsciiOf(const GbkText& t, std::size_t from, std::size_t to) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.data());
    GbkText out;
    out.resize(to - from);
    char* o = out.data();
    std::size_t i = from;
    while (i < to) {
        const std::size_t low = text_detail::findLowByte(bytes, i, to);
        std::size_t runEnd = low;
        if ((low - i) % 2 != 0) {
            if (low == to) {
                runEnd = low - 1; // an incomplete final character is no character: it goes
            } else {
                runEnd = low + 1; // the run's last character takes the low byte as its second byte
            }
        }
        std::memcpy(o, t.data() + i, runEnd - i);
        o += runEnd - i;
        i = runEnd;
        if (low == to) {
            break;
        }
        // One-byte characters up to the next byte of 0x80 or more: only the controls stay.
        for (; i < to && bytes[i] < 0x80; ++i) {
            if (bytes[i] < 0x20) {
                *o++ = static_cast<char>(bytes[i]);
            }
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

} // namespace

// The first match of the Perl pattern "\S[\s\S]*\S|\S" is the span from the first to the last byte
// that is not white space. Found here by scanning in from both ends: Boost.Regex gives the same
// span (the tests compare the two) but costs several nanoseconds per byte on a long article.
GbkText trimArticle(const GbkText& t) {
    const auto [first, last] = trimmedSpan(t);
    return t.substr(first, last - first);
}

GbkText keepNonAscii(const GbkText& t) {
    return keepNonAsciiOf(t, 0, t.size());
}

// Without the trimmed copy in between.
GbkText prepareArticle(const GbkText& t) {
    const auto [first, last] = trimmedSpan(t);
    return keepNonAsciiOf(t, first, last);
}

int articleCharCount(const GbkText& prepared) {
    return realToInt(textLength(prepared) / 2.0);
}
