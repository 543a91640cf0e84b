#include "text/codepage.h"

#include "text/char_starts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <new>
#include <type_traits>

namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// glibc loads a conversion module when a converter needs it and unloads it once no converter has
// used it for a while; with converters opened and closed per call on several threads, the modules
// were loaded and unloaded thousands of times a second (each unload a munmap that stalls every
// thread of the process). One converter per module, opened once and never closed, keeps them loaded.
void keepModulesLoaded() {
    // Held in static storage so that leak checkers see them as still in use.
    static const iconv_t keptOpen[] = {iconv_open("UTF-8", "CP936"), iconv_open("UTF-8", "GB18030")};
    (void)keptOpen;
}

Converter openConverter(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) {
        return Converter{};
    }
    keepModulesLoaded();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return Converter{};
    }
    return Converter{cd};
}

// The euro sign as the text holds it: GB18030's two bytes, which the text model reads as one
// character. Code page 936's own euro sign, the single byte 0x80, would take the next byte with it.
constexpr std::string_view TextEuro = "\xA2\xE3";
constexpr std::string_view Utf8Euro = "\xE2\x82\xAC";

unsigned char at(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// Length of the well-formed UTF-8 sequence at i, or 0 when the bytes there do not form one.
// When 0, *invalidLength is the number of bytes to replace by one "?": the maximal prefix of a
// sequence that could still have become valid, at least one byte.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i, std::size_t* invalidLength) {
    const unsigned char c = at(s, i);
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c == 0xE0) {
        need = 2;
        lo = 0xA0;
    } else if (c == 0xED) {
        need = 2;
        hi = 0x9F; // no surrogates
    } else if (c >= 0xE1 && c <= 0xEF) {
        need = 2;
    } else if (c == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (c == 0xF4) {
        need = 3;
        hi = 0x8F; // nothing above U+10FFFF
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
    } else {
        *invalidLength = 1;
        return 0;
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= s.size()) {
            break;
        }
        const unsigned char d = at(s, i + k);
        const unsigned char l = k == 1 ? lo : 0x80;
        const unsigned char h = k == 1 ? hi : 0xBF;
        if (d < l || d > h) {
            break;
        }
    }
    if (k == need + 1) {
        return need + 1;
    }
    *invalidLength = k;
    return 0;
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (at(bytes, i) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = utf8SequenceAt(bytes, i, &bad);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

Bytes convertStrict(std::string_view bytes, const char* fromEncoding, const char* toEncoding) {
    try {
        if (bytes.empty()) {
            return {};
        }
        Converter cd = openConverter(fromEncoding, toEncoding);
        if (!cd) {
            return {};
        }
        Bytes out;
        out.resize(bytes.size() * 2 + 16);
        char* in = const_cast<char*>(bytes.data()); // iconv's signature only; it does not write
        std::size_t inLeft = bytes.size();
        std::size_t used = 0;
        bool flushing = false;
        for (;;) {
            char* o = out.data() + used;
            std::size_t outLeft = out.size() - used;
            const std::size_t r = flushing ? iconv(cd.get(), nullptr, nullptr, &o, &outLeft)
                                           : iconv(cd.get(), &in, &inLeft, &o, &outLeft);
            used = static_cast<std::size_t>(o - out.data());
            if (r != static_cast<std::size_t>(-1)) {
                if (flushing) {
                    break;
                }
                flushing = true; // write any final shift sequence
                continue;
            }
            if (errno != E2BIG) {
                return {}; // EILSEQ (invalid or unconvertible) or EINVAL (truncated)
            }
            out.resize(out.size() * 2);
        }
        out.resize(used);
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

namespace {

// Appends the UTF-8 form of text[from, to) to out; false when that piece does not convert.
bool appendUtf8(const GbkText& text, std::size_t from, std::size_t to, std::string& out) {
    if (from == to) {
        return true;
    }
    const Bytes piece = convertStrict(std::string_view(text).substr(from, to - from), "CP936", "UTF-8");
    out += piece;
    return !piece.empty();
}

} // namespace

std::string gbkToUtf8(const GbkText& t) {
    // The text ends at a zero byte, as a C string handed to the Windows conversion does.
    const GbkText text = bytesToText(t);
    if (text.find('\x80') == std::string::npos && text.find(TextEuro) == std::string::npos) {
        return convertStrict(text, "CP936", "UTF-8");
    }
    // Walked as the text model walks it: A2 E3 is the euro sign, and a byte 0x80 starts a two-byte
    // character that no code page defines (code page 936 alone would read it as a one-byte euro
    // sign and so disagree with every other reading of the text).
    std::string out;
    std::size_t from = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0x80) {
            return {};
        }
        if (text.compare(i, TextEuro.size(), TextEuro) == 0) {
            if (!appendUtf8(text, from, i, out)) {
                return {};
            }
            out += Utf8Euro;
            i += TextEuro.size();
            from = i;
            continue;
        }
        i += c >= 0x80 ? 2 : 1;
    }
    return appendUtf8(text, from, text.size(), out) ? out : std::string();
}

GbkText textFromCodePage936(std::string_view bytes) {
    GbkText text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x80) {
            text += TextEuro;
            ++i;
            continue;
        }
        const std::size_t n = c > 0x80 && i + 1 < bytes.size() ? 2 : 1;
        text.append(bytes.substr(i, n));
        i += n;
    }
    return text;
}

std::string gbkToUtf8Replacing(const GbkText& t, std::string_view replacement) {
    // The text ends at its first zero byte, as in gbkToUtf8: a lead byte just before it is an
    // incomplete character of its own and never takes the zero byte as its second byte.
    const GbkText text = bytesToText(t);
    std::string whole = gbkToUtf8(text);
    if (!whole.empty() || text.empty()) {
        return whole;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
        const std::string piece = gbkToUtf8(text.substr(i, n));
        if (piece.empty()) {
            out += replacement;
        } else {
            out += piece;
        }
        i += n;
    }
    return out;
}

namespace {

// Whether the four bytes at i are a tag character, U+E0000 to U+E007F (F3 A0 80 80 to F3 A0 81 BF).
// glibc's converter drops these silently instead of reporting them as characters code page 936
// lacks; every other code point is either converted or reported.
bool isTagCharacterAt(std::string_view s, std::size_t i) {
    return i + 3 < s.size() && at(s, i) == 0xF3 && at(s, i + 1) == 0xA0 && (at(s, i + 2) & 0xFE) == 0x80 &&
           (at(s, i + 3) & 0xC0) == 0x80;
}

// Where the next euro sign starts at or after `from`; the size of s when none.
std::size_t nextEuroSign(std::string_view s, std::size_t from) {
    if (from >= s.size()) {
        return s.size();
    }
    const char* found = text_detail::findBytes(s.data() + from, s.size() - from, Utf8Euro.data(), Utf8Euro.size());
    return found == nullptr ? s.size() : static_cast<std::size_t>(found - s.data());
}

// Where the next tag character starts at or after `from`; the size of s when none.
std::size_t nextTagCharacter(std::string_view s, std::size_t from) {
    while (from < s.size()) {
        const void* f = std::memchr(s.data() + from, 0xF3, s.size() - from);
        if (f == nullptr) {
            break;
        }
        from = static_cast<std::size_t>(static_cast<const char*>(f) - s.data());
        if (isTagCharacterAt(s, from)) {
            return from;
        }
        ++from;
    }
    return s.size();
}

} // namespace

GbkText utf8ToGbk(std::string_view utf8) {
    try {
        if (utf8.empty()) {
            return {};
        }
        Converter cd = openConverter("UTF-8", "CP936");
        if (!cd) {
            return {};
        }
        GbkText out;
        out.resize(utf8.size() + 16);
        std::size_t used = 0;
        std::size_t pos = 0;
        auto put = [&](char c) {
            if (used == out.size()) {
                out.resize(out.size() * 2);
            }
            out[used++] = c;
        };
        // The input in pieces between tag characters and euro signs; each tag character is one "?"
        // like any other character that code page 936 lacks, and each euro sign the two bytes the
        // text model reads as one character.
        std::size_t tag = nextTagCharacter(utf8, 0);
        std::size_t euro = nextEuroSign(utf8, 0);
        while (pos < utf8.size()) {
            if (pos == tag) {
                put('?');
                pos += 4;
                tag = nextTagCharacter(utf8, pos);
                continue;
            }
            if (pos == euro) {
                put(TextEuro[0]);
                put(TextEuro[1]);
                pos += Utf8Euro.size();
                euro = nextEuroSign(utf8, pos);
                continue;
            }
            const std::size_t stop = std::min(tag, euro);
            char* in = const_cast<char*>(utf8.data() + pos);
            std::size_t inLeft = stop - pos;
            char* o = out.data() + used;
            std::size_t outLeft = out.size() - used;
            const std::size_t r = iconv(cd.get(), &in, &inLeft, &o, &outLeft);
            const int err = errno;
            used = static_cast<std::size_t>(o - out.data());
            pos = static_cast<std::size_t>(in - utf8.data());
            if (r != static_cast<std::size_t>(-1)) {
                continue; // the piece is done: pos is at the tag character, the euro sign or the end
            }
            if (err == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // A character code page 936 lacks, or bytes that are not UTF-8 (EINVAL: an incomplete
            // sequence at the piece's end): one "?" for each, as the Windows conversion writes its
            // default character.
            std::size_t skip = 0;
            const std::size_t len = utf8SequenceAt(utf8.substr(0, stop), pos, &skip);
            if (len != 0) {
                skip = len;
            }
            put('?');
            pos += skip;
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr); // back to the initial state
        }
        out.resize(used);
        // A text holds no zero byte: U+0000 in the input is dropped.
        std::erase(out, '\0');
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}
