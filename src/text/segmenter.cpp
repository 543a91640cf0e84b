#include "text/segmenter.h"

#include "text/char_starts.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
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
// the first byte of most full-width punctuation). The buffer is scanned 16 bytes at a time for it
// and for the zero byte (which ends a segment's text), and a separator checked three bytes before
// each 0xF4. Every occurrence has its 0xF4 at that place, so the first match found is the leftmost.
constexpr std::size_t SeparatorProbe = 3;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The first index in [from, to) holding 0xF4 or a zero byte, 32 bytes at a time; stops with
// fewer than 32 left and returns where it stopped.
__attribute__((target("avx2"))) std::size_t findProbeOrZeroWide(const char* data, std::size_t from, std::size_t to) {
    const __m256i probe = _mm256_set1_epi8(SegmentSeparator[SeparatorProbe]);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = from;
    for (; to - i >= 32; i += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const auto hits = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(block, probe), _mm256_cmpeq_epi8(block, zero))));
        if (hits != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(hits));
        }
    }
    return i;
}
// Asked once; __builtin_cpu_init reads the processor's features in if no one has yet.
bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

// The first index in [from, to) holding 0xF4 or a zero byte; to when none. Inline: the pieces
// between separators are short, and a call of memchr costs more than the search itself.
std::size_t findProbeOrZero(const char* data, std::size_t from, std::size_t to) {
    std::size_t i = from;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (hasAvx2()) {
        i = findProbeOrZeroWide(data, i, to);
        if (to - i >= 32) {
            return i;
        }
    }
#endif
#if defined(__SSE2__)
    const __m128i probe = _mm_set1_epi8(SegmentSeparator[SeparatorProbe]);
    const __m128i zero = _mm_setzero_si128();
    for (; to - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, probe), _mm_cmpeq_epi8(block, zero)));
        if (hits != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
        }
    }
#endif
    for (; i < to; ++i) {
        if (data[i] == SegmentSeparator[SeparatorProbe] || data[i] == '\0') {
            return i;
        }
    }
    return to;
}

// Calls add(from, textEnd) for each element of the split, in order: the bytes [from, textEnd) of
// the buffer, textEnd being at the element's first zero byte or its end. Scans [0, limit) only; an
// element that does not end before limit is not reported.
template <typename Add> void forEachPiece(const Bytes& buffer, std::size_t limit, Add add) {
    const std::size_t n = buffer.size();
    const std::size_t m = SegmentSeparator.size();
    const char* const data = buffer.data();
    std::size_t from = 0;             // where the current element starts
    std::size_t zeroAt = Bytes::npos; // the current element's first zero byte
    for (std::size_t i = 0; i < limit;) {
        const std::size_t hit = findProbeOrZero(data, i, limit);
        if (hit == limit) {
            break;
        }
        i = hit + 1;
        if (data[hit] == '\0') {
            zeroAt = std::min(zeroAt, hit);
            continue;
        }
        // A separator starts three bytes before, within the current element, and fits the buffer.
        if (hit < from + SeparatorProbe || hit - SeparatorProbe + m > n ||
            std::memcmp(data + hit - SeparatorProbe, SegmentSeparator.data(), m) != 0) {
            continue;
        }
        const std::size_t at = hit - SeparatorProbe;
        add(from, std::min(zeroAt, at));
        from = at + m;
        zeroAt = Bytes::npos;
        i = from;
    }
    if (limit == n && from < n) {
        add(from, std::min(zeroAt, n));
    }
}

} // namespace

// splitBytes by the separator with bytesToText applied to each element, in one pass: each element is
// copied out just after the scan found its end, while its bytes are still in the cache. The list's
// room is reserved from the elements of the buffer's first 64 KB, so that it seldom grows.
TextList splitSegments(const Bytes& buffer) {
    constexpr std::size_t SampleBytes = 64 * 1024;
    const std::size_t n = buffer.size();
    TextList segments;
    if (n > SampleBytes) {
        std::size_t sampled = 0;
        forEachPiece(buffer, SampleBytes, [&](std::size_t, std::size_t) { ++sampled; });
        segments.reserve(static_cast<std::size_t>(static_cast<double>(sampled) * n / SampleBytes * 1.1) + 16);
    }
    forEachPiece(buffer, n, [&](std::size_t from, std::size_t textEnd) {
        segments.emplace_back(buffer.data() + from, textEnd - from);
    });
    return segments;
}
