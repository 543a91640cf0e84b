#pragma once
// Internal to the text library: where characters start, without walking a text character by
// character. The byte after any byte below 0x80 always starts a character (that byte is either a
// one-byte character or the second byte of a two-byte one); within a run of bytes of 0x80 or more
// the starts alternate from the run's beginning.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
