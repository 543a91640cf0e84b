// The text operations, article preparation, the segmenter and the query encoder on any bytes. Each
// fast operation is compared with a plain character-by-character walk of what it promises, and the
// segmenter's buffer must split back into the text it was cut from.

#include "fuzz_support.h"
#include "reference_walks.h"
#include "text/article.h"
#include "text/gbk_text.h"
#include "text/query_encoder.h"
#include "text/segmenter.h"

#include <cstdint>
#include <cstring>

namespace {

// ---- Reference walks ----------------------------------------------------------------------------

bool isWhite(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

GbkText referencePrepare(const GbkText& t) {
    std::size_t first = 0;
    std::size_t last = t.size();
    while (first < last && isWhite(static_cast<unsigned char>(t[first]))) {
        ++first;
    }
    while (last > first && isWhite(static_cast<unsigned char>(t[last - 1]))) {
        --last;
    }
    GbkText out;
    for (std::size_t i = first; i < last;) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c >= 0x80) {
            if (i + 1 >= last) {
                break;
            }
            out.append(t, i, 2);
            i += 2;
        } else {
            if (c < 0x20) {
                out += t[i];
            }
            ++i;
        }
    }
    return out;
}

// Whether some character of the text (walking by the two-byte rule) is 0x20 or A1 A1.
bool holdsSpaceCharacter(const GbkText& t) {
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] == ' ' || t.compare(i, 2, "\xA1\xA1") == 0) {
            return true;
        }
        i += static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
    }
    return false;
}

TextList referenceSplitSegments(const Bytes& buffer) {
    TextList out;
    for (const Bytes& piece : splitBytes(buffer, Bytes(SegmentSeparator))) {
        out.push_back(bytesToText(piece));
    }
    return out;
}

// Every "%XX" decoded into `decoded`; false when anything but "%XX" (upper-case hex) or, with
// keepUnreserved, an unreserved byte stands in the text.
bool decodePercent(const GbkText& encoded, bool keepUnreserved, std::string& decoded) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    decoded.clear();
    for (std::size_t i = 0; i < encoded.size();) {
        const char c = encoded[i];
        if (c == '%') {
            if (i + 2 >= encoded.size()) {
                return false;
            }
            const int hi = hex(encoded[i + 1]);
            const int lo = hex(encoded[i + 2]);
            if (hi < 0 || lo < 0) {
                return false;
            }
            decoded += static_cast<char>(hi * 16 + lo);
            i += 3;
            continue;
        }
        const bool unreserved =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!keepUnreserved || !unreserved) {
            return false;
        }
        decoded += c;
        ++i;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int pieceSize = input.ConsumeIntegralInRange<int>(-2, 90);
    const int p = input.ConsumeIntegralInRange<int>(-3, 300);
    const int n = input.ConsumeIntegralInRange<int>(-3, 300);
    const GbkText needle = fuzz::text(input, 8);
    const GbkText replacement = fuzz::text(input, 8);
    const std::string t = input.ConsumeRemainingBytesAsString();
    const GbkText text = bytesToText(t);

    // Width conversions.
    const GbkText half = toHalfWidth(t);
    FUZZ_CHECK(half == referenceHalfWidth(t));
    const GbkText full = toFullWidth(text);
    // Printable ASCII goes to full width and back unchanged.
    bool printable = true;
    for (const char c : text) {
        printable = printable && c >= 0x20 && c < 0x7F;
    }
    if (printable) {
        FUZZ_CHECK(toHalfWidth(full) == text);
    }
    FUZZ_CHECK(toLowerAscii(text).size() == text.size());

    // Searches and pieces, against the plain walks.
    // (The empty needle is found at 1, as documented; the tool never looks for it.)
    if (!needle.empty()) {
        FUZZ_CHECK(findText(text, needle, p) == referenceFind(text, needle, p));
        FUZZ_CHECK(findLastText(text, needle) == referenceFindLast(text, needle));
    }
    if (!text.empty()) {
        FUZZ_CHECK(replaceAll(text, needle, replacement) ==
                   (needle.empty() ? text : referenceReplace(text, needle, replacement)));
    }
    const GbkText mid = textMid(text, p, n);
    FUZZ_CHECK(mid.size() <= static_cast<std::size_t>(n < 0 ? 0 : n));
    if (!mid.empty()) {
        FUZZ_CHECK(text.compare(static_cast<std::size_t>(p - 1), mid.size(), mid) == 0);
    }
    FUZZ_CHECK(textLeft(text, n) + textRight(text, textLength(text) - (n < 0 ? 0 : n)) == text);
    FUZZ_CHECK(!holdsSpaceCharacter(removeSpaces(text)));
    (void)trimSpaces(text);
    (void)splitText(text, needle);
    (void)splitBytes(t, needle);

    // Numbers.
    (void)textToInt(text);
    const double x = textToReal(text);
    (void)realToText(x);
    (void)roundTo(x, n % 16);
    (void)realToInt(x);

    // Preparation.
    const GbkText prepared = prepareArticle(text);
    FUZZ_CHECK(prepared == referencePrepare(text));
    FUZZ_CHECK(keepNonAscii(prepared) == prepared);
    FUZZ_CHECK(articleCharCount(prepared) == static_cast<int>(prepared.size() / 2));

    // Segmenter: the buffer splits back into pieces of whole characters that join to the text,
    // unless the text itself holds the separator's bytes.
    const Bytes buffer = segmentText(text, pieceSize);
    const TextList segments = splitSegments(buffer);
    FUZZ_CHECK(segments == referenceSplitSegments(buffer));
    FUZZ_CHECK(splitSegments(t) == referenceSplitSegments(t));
    if (pieceSize <= 0) {
        FUZZ_CHECK(buffer.empty());
    } else if (memmem(text.data(), text.size(), SegmentSeparator.data(), SegmentSeparator.size()) == nullptr &&
               text.find("\xA1\xF1") == GbkText::npos && text.find("\xA1\xF4") == GbkText::npos) {
        GbkText joined;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            joined += segments[i];
            if (i + 1 < segments.size()) {
                // A piece takes the characters that start before its limit: at most one byte over.
                FUZZ_CHECK(segments[i].size() <= static_cast<std::size_t>(pieceSize) + 1);
            }
        }
        FUZZ_CHECK(joined == text);
    }

    // Query encoder: "%XX" for every byte (unreserved ones may stand as they are), decoding gives
    // the bytes back.
    for (const bool keepUnreserved : {false, true}) {
        for (const bool asUtf8 : {false, true}) {
            const GbkText encoded = encodeQuery(text, keepUnreserved, asUtf8);
            std::string decoded;
            FUZZ_CHECK(decodePercent(encoded, keepUnreserved, decoded));
            if (!asUtf8) {
                FUZZ_CHECK(decoded == text);
            }
            FUZZ_CHECK(encoded.empty() == text.empty());
        }
    }
    return 0;
}
