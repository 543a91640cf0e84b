#pragma once
// Shared by the fuzz targets: a property check that stops the run with a message (libFuzzer saves
// the input that broke it), and the reading of several texts out of one input.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Ends the run as a crash when a property does not hold.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace fuzz {

// Up to maxBytes bytes of the input as one text. Consumed so that a one-byte change in the input
// changes one text, not all of them.
inline std::string text(FuzzedDataProvider& input, std::size_t maxBytes = 256) {
    return input.ConsumeRandomLengthString(maxBytes);
}

inline bool holdsByte(std::string_view s, char c) {
    return s.find(c) != std::string_view::npos;
}

// A readable form of bytes for messages: printable ASCII as it is, everything else as \xNN.
inline std::string shown(std::string_view s) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace fuzz
