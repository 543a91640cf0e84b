#pragma once
// Internal to the text library: where characters start, without walking a text character by
// character. The byte after any byte below 0x80 always starts a character (that byte is either a
// one-byte character or the second byte of a two-byte one); within a run of bytes of 0x80 or more
// the starts alternate from the run's beginning.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text_detail {

// The start of the run of bytes >= 0x80 that ends just before index q, not going below `from`.
inline std::size_t highRunStart(const unsigned char* bytes, std::size_t from, std::size_t q) {
    constexpr std::uint64_t highBits = 0x8080808080808080ull;
    std::size_t j = q;
    while (j - from >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + j - 8, 8);
        if ((word & highBits) != highBits) {
            break;
        }
        j -= 8;
    }
    while (j > from && bytes[j - 1] >= 0x80) {
        --j;
    }
    return j;
}

// The first occurrence of the m bytes at s in the n bytes at h, byte by byte; nullptr when none.
// Linear. glibc's memmem compares a two-byte needle one byte at a time; memchr for its first byte
// is many times faster.
inline const char* findBytes(const char* h, std::size_t n, const char* s, std::size_t m) {
    if (m > 2) {
        return static_cast<const char*>(memmem(h, n, s, m));
    }
    if (m == 0) {
        return h;
    }
    const char* const end = h + n;
    const char* p = h;
    while (static_cast<std::size_t>(end - p) >= m) {
        p = static_cast<const char*>(std::memchr(p, s[0], static_cast<std::size_t>(end - p) - (m - 1)));
        if (p == nullptr || m == 1 || p[1] == s[1]) {
            return p;
        }
        ++p;
    }
    return nullptr;
}

// The first index in [from, n) of a byte below 0x80; n when none.
inline std::size_t findLowByte(const unsigned char* bytes, std::size_t from, std::size_t n) {
    constexpr std::uint64_t highBits = 0x8080808080808080ull;
    std::size_t i = from;
    for (; n - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        const std::uint64_t low = ~word & highBits;
        if (low != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return i + static_cast<std::size_t>(std::countr_zero(low)) / 8;
            } else {
                break;
            }
        }
    }
    for (; i < n; ++i) {
        if (bytes[i] < 0x80) {
            return i;
        }
    }
    return n;
}

// Bit k set when bytes[k] >= 0x80, for the 64 bytes at bytes.
inline std::uint64_t highMask64(const unsigned char* bytes) {
#if defined(__SSE2__)
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v))) << (16 * k);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        mask |= static_cast<std::uint64_t>(bytes[k] >> 7) << k;
    }
    return mask;
#endif
}

// Bit k set when the two bytes at bytes + k are a full-width form with a half-width byte (A1 A1,
// A1 AB, A1 EE, A1 EF, A3 A1..A3 FE), for k in [0, 64); reads 65 bytes. Whether bytes[k] starts a
// character is not looked at.
inline std::uint64_t fullWidthMask64(const unsigned char* bytes) {
#if defined(__SSE2__)
    const __m128i a1 = _mm_set1_epi8(static_cast<char>(0xA1));
    const __m128i a3 = _mm_set1_epi8(static_cast<char>(0xA3));
    const __m128i ab = _mm_set1_epi8(static_cast<char>(0xAB));
    const __m128i ee = _mm_set1_epi8(static_cast<char>(0xEE));
    const __m128i ef = _mm_set1_epi8(static_cast<char>(0xEF));
    const __m128i fe = _mm_set1_epi8(static_cast<char>(0xFE));
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k + 1));
        const __m128i dInRow =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(d, a1), d), _mm_cmpeq_epi8(_mm_min_epu8(d, fe), d));
        const __m128i dOfA1 = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(d, a1), _mm_cmpeq_epi8(d, ab)),
                                           _mm_or_si128(_mm_cmpeq_epi8(d, ee), _mm_cmpeq_epi8(d, ef)));
        const __m128i hit =
            _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(c, a3), dInRow), _mm_and_si128(_mm_cmpeq_epi8(c, a1), dOfA1));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hit))) << (16 * k);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        const unsigned char c = bytes[k];
        const unsigned char d = bytes[k + 1];
        const bool hit =
            (c == 0xA3 && d >= 0xA1 && d <= 0xFE) || (c == 0xA1 && (d == 0xA1 || d == 0xAB || d == 0xEE || d == 0xEF));
        mask |= static_cast<std::uint64_t>(hit) << k;
    }
    return mask;
#endif
}

// The second bytes of two-byte characters among 64 bytes, from the mask of their bytes of 0x80 or
// more (bit k for byte k), given whether the first byte is a second byte (carry, from the block
// before). A run of high bytes starts with a character (the byte before it is low, or a second
// byte, or the block's first start), and within it the second bytes alternate; the low byte just
// after a run of odd length is also a second byte. Runs starting at even and at odd positions are
// picked apart by adding their first bits, which clears each run and sets the bit after it.
inline std::uint64_t secondBytes(std::uint64_t high, bool carry) {
    constexpr std::uint64_t even = 0x5555555555555555ull;
    constexpr std::uint64_t odd = ~even;
    const std::uint64_t first = carry ? 1u : 0u;
    const std::uint64_t h = high & ~first; // a carried second byte ends any run before it
    const std::uint64_t runStarts = h & ~((h << 1) | first);
    // Each run with the bit after it (a run reaching bit 63 loses that bit: it belongs to the next block).
    const std::uint64_t evenRuns = (h + (runStarts & even)) ^ h;
    const std::uint64_t oddRuns = (h + (runStarts & odd)) ^ h;
    return (evenRuns & odd) | (oddRuns & even) | first;
}

// Whether index q starts a character, given that `from` (<= q) does.
inline bool startsCharacter(const unsigned char* bytes, std::size_t from, std::size_t q) {
    return (q - highRunStart(bytes, from, q)) % 2 == 0;
}

} // namespace text_detail
