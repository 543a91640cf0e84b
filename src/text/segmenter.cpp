#include "text/segmenter.h"

#include "text/char_starts.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One more piece than the text needs, as computed from the "%.13g" text of L / S. The last piece
// normally comes out empty and the split drops it.
int pieceCount(int length, int pieceSize) {
    const GbkText q = realToText(static_cast<double>(length) / pieceSize);
    if (findText(q, ".") == -1) {
        return realToInt(textToReal(q) + 1.0);
    }
    return realToInt(floorToInt(textToReal(q)) + 2.0);
}

} // namespace

Bytes segmentText(const GbkText& t, int pieceSize) {
    if (pieceSize <= 0) {
        return {};
    }
    const int length = textLength(t);
    const int pieces = pieceCount(length, pieceSize);
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.data());
    const std::size_t n = t.size();

    Bytes out;
    out.reserve(n + static_cast<std::size_t>(pieces > 0 ? pieces : 0) * SegmentSeparator.size());
    // A piece is a run of whole characters that ends at the first character start at or after
    // its limit, so it is taken as one slice, its end found without walking the piece
    // (char_starts.h). This gives the same pieces as stepping character by character, within the
    // step limit of L per piece.
    std::size_t i = 0; // 0-based index of the next character to take
    for (std::int64_t k = 1; k <= pieces; ++k) {
        // Piece k takes the characters that start before the 1-based position k * pieceSize.
        const std::int64_t end = k * pieceSize - 1; // as a 0-based index
        const std::size_t from = i;
        if (end <= static_cast<std::int64_t>(from)) {
            // Complete before it starts: the previous piece's last character reached past the limit.
        } else if (end >= static_cast<std::int64_t>(n)) {
            i = n; // the rest of the text, an incomplete final character included
        } else {
            const auto e = static_cast<std::size_t>(end);
            i = text_detail::startsCharacter(bytes, from, e) ? e : e + 1;
        }
        out.append(t, from, i - from);
        out += SegmentSeparator;
    }
    out.resize(out.size() - SegmentSeparator.size());
    return out;
}

namespace {

// The separator's fourth byte (0xF4, of "◆") is rare in Chinese text, unlike its first (0xA1,
// the first byte of most full-width punctuation): it is looked for 16 bytes at a time, and a match
// checked three bytes before. Every occurrence has it at that place, so the first match found is
// the leftmost.
constexpr std::size_t SeparatorProbe = 3;

// The first index in [from, to) holding byte c; to when none. Inline: the pieces between
// separators are short, and a call of memchr costs more than the search itself.
std::size_t findByte(const char* data, std::size_t from, std::size_t to, char c) {
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; to - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted));
        if (hits != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
        }
    }
#endif
    for (; i < to; ++i) {
        if (data[i] == c) {
            return i;
        }
    }
    return to;
}

// The start of the first separator at or after `from`; npos when none.
std::size_t findSeparator(const Bytes& buffer, std::size_t from) {
    const std::size_t m = SegmentSeparator.size();
    const std::size_t n = buffer.size();
    if (n < m || from > n - m) {
        return Bytes::npos;
    }
    const char* const data = buffer.data();
    const std::size_t probeEnd = n - m + SeparatorProbe + 1; // probes at or after it cannot start a match
    for (std::size_t probe = from + SeparatorProbe;;) {
        probe = findByte(data, probe, probeEnd, SegmentSeparator[SeparatorProbe]);
        if (probe == probeEnd) {
            return Bytes::npos;
        }
        const std::size_t at = probe - SeparatorProbe;
        if (std::memcmp(data + at, SegmentSeparator.data(), m) == 0) {
            return at;
        }
        ++probe;
    }
}

} // namespace

// splitBytes by the separator with bytesToText applied to each element: the separators found in
// one pass, then each segment made with one allocation.
TextList splitSegments(const Bytes& buffer) {
    const std::size_t n = buffer.size();
    const std::size_t m = SegmentSeparator.size();
    std::vector<std::size_t> separators;
    for (std::size_t at = findSeparator(buffer, 0); at != Bytes::npos; at = findSeparator(buffer, at + m)) {
        separators.push_back(at);
    }
    TextList segments;
    segments.reserve(separators.size() + 1);
    // A zero byte ends a segment's text; most buffers hold none, and then no segment is searched.
    const bool zeros = std::memchr(buffer.data(), '\0', n) != nullptr;
    auto addPiece = [&](std::size_t from, std::size_t to) {
        std::size_t stop = to;
        if (zeros) {
            const void* zero = std::memchr(buffer.data() + from, '\0', to - from);
            stop = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - buffer.data()) : to;
        }
        segments.emplace_back(buffer.data() + from, stop - from);
    };
    std::size_t cur = 0;
    for (const std::size_t at : separators) {
        addPiece(cur, at);
        cur = at + m;
    }
    if (cur < n) {
        addPiece(cur, n);
    }
    return segments;
}
