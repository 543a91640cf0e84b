// Text and byte-buffer operations: positions, the two-byte walk, width tables, splitting.

#include "reference_walks.h"
#include "text/gbk_text.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace {

// Two-byte characters used below, as bytes.
const GbkText Ah = "\xB0\xA1";        // 啊
// Ah + Ah is B0 A1 B0 A1, so a byte-by-byte search finds Quote at byte 2. The character walk reads
// B0 A1 twice and finds nothing, and the tests below use this to tell the two apart.
const GbkText Quote = "\xA1\xB0";     // “ (its bytes also spell the middle of 啊啊)
// Only where A1 A1 starts at a character start is it a space. In Ah + Quote (B0 A1 A1 B0) the same
// two bytes straddle two characters and must be left alone.
const GbkText IdeoSpace = "\xA1\xA1"; // full-width space
// Its second byte 0x41 is the ASCII letter A. Rows use it to check that search, lowercasing and
// width tables never treat a second byte as a character of its own.
const GbkText TrailA = "\x81\x41";    // a character whose second byte is the ASCII letter A

// ---- Cutting by position ------------------------------------------------------------------------

TEST(TextCut, LeftRightMidClampAndRejectOutOfRange) {
    // Positions are 1-based byte positions, so the byte at position p is the digit p-1. For
    // example, textMid(ten, 9, 5) starts at '8' and finds only two bytes left, giving "89".
    const GbkText ten = "0123456789";
    struct Row {
        const char* name;
        GbkText got;
        GbkText want;
    };
    // Each got value is computed when the table is built. Out-of-range positions (below 1 or past
    // the length) and counts of zero or less give empty text, and counts past the end are clamped.
    // textLeft cuts by bytes, so it can split 中 after D6 D0 CE.
    const Row rows[] = {
        {"mid from 9, 5 bytes: stops at the end", textMid(ten, 9, 5), "89"},
        {"mid from 11: beyond the end", textMid(ten, 11, 5), ""},
        {"mid from 10, last byte", textMid(ten, 10, 1), "9"},
        {"mid from 0", textMid(ten, 0, 3), ""},
        {"mid count 0", textMid(ten, 3, 0), ""},
        {"mid count negative", textMid(ten, 3, -1), ""},
        {"mid huge count", textMid(ten, 1, INT_MAX), ten},
        {"mid INT_MAX position", textMid(ten, INT_MAX, 1), ""},
        {"mid INT_MIN position", textMid(ten, INT_MIN, 5), ""},
        {"mid of empty", textMid("", 1, 1), ""},
        {"left 3", textLeft(ten, 3), "012"},
        {"left 0", textLeft(ten, 0), ""},
        {"left INT_MIN", textLeft(ten, INT_MIN), ""},
        {"left INT_MAX", textLeft(ten, INT_MAX), ten},
        {"left cuts a two-byte character", textLeft(gbk("中文"), 3), "\xD6\xD0\xCE"},
        {"right 3", textRight(ten, 3), "789"},
        {"right 0", textRight(ten, 0), ""},
        {"right INT_MIN", textRight(ten, INT_MIN), ""},
        {"right INT_MAX", textRight(ten, INT_MAX), ten},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Comparing hex strings makes a failure show the exact bytes rather than unprintable GBK.
        EXPECT_EQ(hexBytes(r.got), hexBytes(r.want));
    }
    // textLength counts bytes, not characters, so 中文 is 4.
    EXPECT_EQ(textLength(ten), 10);
    EXPECT_EQ(textLength(gbk("中文")), 4);
}

TEST(TextCut, CharCodeIsSignedAndZeroOutOfRange) {
    // t is 61 D6 D0: three bytes, with a two-byte character starting at position 2.
    const GbkText t = "a" + gbk("中");
    EXPECT_EQ(charCode(t), 97);
    // charCode returns the byte as a signed char, so every lead byte from 0x80 up is negative.
    // EuroSignIsOneCharacterOfTheText relies on that sign to step two bytes at a time.
    EXPECT_EQ(charCode(t, 2), static_cast<signed char>('\xD6'));
    EXPECT_LT(charCode(t, 2), 0);
    // Positions 0 and 4 both lie outside the three bytes and give 0, the same as empty text.
    EXPECT_EQ(charCode(t, 0), 0);
    EXPECT_EQ(charCode(t, 4), 0);
    EXPECT_EQ(charCode(t, INT_MIN), 0);
    EXPECT_EQ(charCode(t, INT_MAX), 0);
    EXPECT_EQ(charCode(""), 0);
}

// ---- Search, replacement and splitting walk by characters ---------------------------------------

TEST(TextSearch, FindTextMatchesOnlyAtCharacterStarts) {
    struct Row {
        const char* name;
        GbkText t;
        GbkText s;
        int p;
        int want;
    };
    // Results are 1-based positions or -1. A match counts only where the needle starts on a
    // character start, walking from p. For "x"+Ah+"y"+Quote (78 B0 A1 79 A1 B0) characters start
    // at 1, 2, 4 and 5, so Quote is found at 5. From p=2 in Ah+Ah the walk begins on A1, so A1 B0
    // is read as a character there and matches at 2.
    const Row rows[] = {
        {"point in 2.5", "2.5", ".", 1, 2},
        {"no point in 2", "2", ".", 1, -1},
        {"start beyond the end", "2.5", ".", 4, -1},
        {"start at INT_MAX", "2.5", ".", INT_MAX, -1},
        {"start 0 counts as 1", "2.5", ".", 0, 2},
        {"start INT_MIN counts as 1", "2.5", ".", INT_MIN, 2},
        {"start after the occurrence", "a.b.c", ".", 3, 4},
        {"start on the occurrence", "a.b.c", ".", 4, 4},
        {"needle at an odd offset inside two-byte characters", Ah + Ah, Quote, 1, -1},
        {"the same bytes after a one-byte character are aligned", "x" + Ah + "y" + Quote, Quote, 1, 5},
        {"characters are counted from the scan start", Ah + Ah, Quote, 2, 2},
        {"second byte in the ASCII range is not a letter", TrailA + "A", "A", 1, 3},
        {"needle is the whole text", Ah + "b", Ah + "b", 1, 1},
        {"needle longer than the text", "ab", "abc", 1, -1},
        {"lone lead byte at the end matches itself", "a\xB0", "\xB0", 1, 2},
        {"incomplete final character ends the walk", "a\xB0", "b", 1, -1},
        {"case counts", "ABC", "b", 1, -1},
        {"width counts", gbk("ＡＢ"), "A", 1, -1},
        {"Chinese needle", gbk("原创度检测"), gbk("检测"), 1, 7},
        {"empty needle from the start", "abc", "", 1, 1},
        {"empty needle beyond the end", "abc", "", 4, -1},
        {"empty needle from a later position still gives 1", "abc", "", 2, 1},
        {"empty text", "", "a", 1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(findText(r.t, r.s, r.p), r.want);
    }
}

TEST(TextSearch, FindLastText) {
    struct Row {
        const char* name;
        GbkText t;
        GbkText s;
        int want;
    };
    // For "aaa" the last occurrence of "aa" starts at 2, overlapping the one at 1. In Quote+Ah+Ah
    // (A1 B0 B0 A1 B0 A1) characters start at 1, 3 and 5, so the A1 B0 at bytes 4–5 is skipped and
    // 1 is the answer.
    const Row rows[] = {
        {"last of several", "a.b.c", ".", 4},
        {"none", "abc", ".", -1},
        {"occurrences may overlap", "aaa", "aa", 2},
        {"misaligned bytes are skipped", Quote + Ah + Ah, Quote, 1},
        {"empty text", "", "a", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(findLastText(r.t, r.s), r.want);
    }
}

TEST(TextSearch, ReplaceAll) {
    struct Row {
        const char* name;
        GbkText t;
        GbkText oldText;
        GbkText newText;
        GbkText want;
    };
    // Replacement scans left to right and skips past each replaced occurrence, so "aaa" gives "ba"
    // and the inserted text is never searched. In the CR LF row the pairs at bytes 2 and 8 go,
    // while the lone CR, the LF and the CR of "\n\r\n" stay.
    const Row rows[] = {
        {"CR LF pairs go, lone CR and LF stay", "a\r\nb\rc\n\r\nd", "\r\n", "", "ab\rc\nd"},
        {"occurrences do not overlap", "aaa", "aa", "b", "ba"},
        {"the replacement is not searched again", "aa", "a", "aa", "aaaa"},
        {"misaligned bytes are not replaced", Ah + Ah, Quote, "x", Ah + Ah},
        {"aligned occurrence is replaced", Quote + Ah, Quote, "x", "x" + Ah},
        {"second byte in the ASCII range", TrailA + "A", "A", "b", TrailA + "b"},
        {"full-width to half-width letter", gbk("ＡｂＡ"), gbk("Ａ"), "A", "A" + gbk("ｂ") + "A"},
        {"empty old gives t", "abc", "", "x", "abc"},
        {"empty t gives t", "", "a", "x", ""},
        {"absent", "abc", "d", "x", "abc"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(hexBytes(replaceAll(r.t, r.oldText, r.newText)), hexBytes(r.want));
    }
}

TEST(TextSearch, SplitText) {
    struct Row {
        const char* name;
        GbkText t;
        GbkText sep;
        TextList want;
    };
    // A leading separator gives an empty first piece, but a trailing one adds no empty last piece.
    // Empty text gives no pieces at all, and an empty separator gives the whole text as its one
    // piece.
    const Row rows[] = {
        {"plain", "a,b,c", ",", {"a", "b", "c"}},
        {"empty piece between two separators stays", "a,,b", ",", {"a", "", "b"}},
        {"leading separator gives an empty first piece", ",a", ",", {"", "a"}},
        {"trailing empty piece is dropped", "a,b,", ",", {"a", "b"}},
        {"empty text", "", ",", {}},
        {"empty separator", "abc", "", {"abc"}},
        {"misaligned separator bytes do not split", Ah + Ah, Quote, {Ah + Ah}},
        {"CR LF lines", "x\r\ny\r\n", "\r\n", {"x", "y"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(splitText(r.t, r.sep), r.want);
    }
}

TEST(TextSearch, RandomTextsAgreeWithACharacterByCharacterWalk) {
    // Among them full-width forms, and A1 and A3 as second bytes (啊 is B0 A1) and as lone bytes.
    const GbkText pieces[] = {"a",    "A",    "\r",       "\n",       Ah,         Quote,  IdeoSpace, TrailA,
                              "\xA1", "\xB0", "\xA3\xC1", "\xA1\xAB", "\xA1\xEE", "\xA3", "\xB0\xA3"};
    // The fixed seed makes every round, and so every failure, reproducible; the trace below prints
    // t, s and p in hex.
    std::mt19937 rng(20240601);
    auto randomText = [&](int maxPieces) {
        GbkText t;
        // The piece count n is drawn from 0 to maxPieces inclusive, so empty texts occur too.
        const int n = static_cast<int>(rng() % static_cast<unsigned>(maxPieces + 1));
        for (int i = 0; i < n; ++i) {
            t += pieces[rng() % std::size(pieces)];
        }
        return t;
    };
    for (int round = 0; round < 4000; ++round) {
        const GbkText t = randomText(24);
        GbkText s;
        if (round % 2 == 0 && !t.empty()) {
            // A slice of t at any byte offset: often misaligned.
            const std::size_t at = rng() % t.size();
            // Here s is a slice of t of 1 to 4 bytes, and substr clamps it at the end of t. It
            // often starts inside a two-byte character, which is exactly what the walk must
            // reject.
            s = t.substr(at, 1 + rng() % 4);
        } else {
            s = randomText(3);
        }
        // Each round searches for a nonempty needle; the table rows above cover an empty needle.
        if (s.empty()) {
            s = "a";
        }
        // p runs from -1 to t.size()+1. For example, with 4 bytes rng()%7 gives 0 to 6, so p is -1
        // to 5. That covers positions before the start, both ends and beyond the end.
        const int p = static_cast<int>(rng() % (t.size() + 3)) - 1;
        SCOPED_TRACE("t = " + hexBytes(t) + ", s = " + hexBytes(s) + ", p = " + std::to_string(p));
        ASSERT_EQ(findText(t, s, p), referenceFind(t, s, p));
        ASSERT_EQ(findLastText(t, s), referenceFindLast(t, s));
        // For empty text the expected result is t itself rather than the reference, matching the
        // "empty t gives t" row of ReplaceAll.
        ASSERT_EQ(hexBytes(replaceAll(t, s, "#")), hexBytes(t.empty() ? t : referenceReplace(t, s, "#")));
        ASSERT_EQ(hexBytes(toHalfWidth(t)), hexBytes(referenceHalfWidth(t)));
    }
}

// Long enough for the 64-byte blocks: forms, and characters, across block boundaries at every offset.
TEST(TextSearch, HalfWidthOfLongTextsAgreesWithTheWalk) {
    // The pieces include the edges of row A3 (A3 A1, A3 FE and A3 A0 just outside it), lone A1 and
    // A3 bytes, and A3 as a second byte, so half-width forms can be misaligned.
    const GbkText pieces[] = {"a",    " ",    "\r\n",     IdeoSpace,  Ah,         TrailA,     "\xA3\xA1", "\xA3\xFE",
                              "\xA1", "\xA3", "\xA1\xAB", "\xA1\xEE", "\xA1\xEF", "\xB0\xA3", "\xA3\xA0", "\xA1\xA2"};
    std::mt19937 rng(20261212);
    for (int round = 0; round < 3000; ++round) {
        GbkText t;
        // Up to 299 pieces of one or two bytes make texts of several 64-byte blocks. The mixed
        // widths shift where characters fall against each block boundary.
        const int n = static_cast<int>(rng() % 300);
        for (int i = 0; i < n; ++i) {
            t += pieces[rng() % std::size(pieces)];
        }
        SCOPED_TRACE("t = " + hexBytes(t));
        ASSERT_EQ(hexBytes(toHalfWidth(t)), hexBytes(referenceHalfWidth(t)));
    }
}

// ---- Spaces, case and width ---------------------------------------------------------------------

TEST(TextSpaces, TrimSpaces) {
    struct Row {
        const char* name;
        GbkText t;
        GbkText want;
    };
    // Trimming removes ASCII spaces and character-aligned A1 A1 from both ends; TAB, CR and LF are
    // no spaces. An incomplete final byte is dropped and the spaces before it stay. In the last
    // row the leading trim takes the full-width space and then the lone A1 is dropped.
    const Row rows[] = {
        {"leading TAB and trailing CR LF stay", " \tabc\r\n ", "\tabc\r\n"},
        {"mixed leading run of both spaces", " " + IdeoSpace + "  " + IdeoSpace + "x", "x"},
        {"trailing run of both spaces", "x " + IdeoSpace + " ", "x"},
        {"inner spaces stay", " a b" + IdeoSpace + "c ", "a b" + IdeoSpace + "c"},
        {"only spaces", "  " + IdeoSpace, ""},
        {"empty", "", ""},
        {"incomplete final character: only that byte goes", "ab  \xB0", "ab  "},
        {"full-width space after a character ending in A1", Ah + IdeoSpace, Ah},
        {"A1 A1 across two characters is no space", Ah + "\xA1\xB0", Ah + Quote},
        {"lone A1 at the end", IdeoSpace + "\xA1", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(hexBytes(trimSpaces(r.t)), hexBytes(r.want));
    }
}

TEST(TextSpaces, RemoveSpacesAndLowerCase) {
    // removeSpaces drops spaces anywhere in the text, under the same alignment rule as trimSpaces.
    EXPECT_EQ(removeSpaces(" a b" + IdeoSpace + "c "), "abc");
    EXPECT_EQ(removeSpaces(Ah + IdeoSpace + Ah), Ah + Ah);
    // The bytes A1 A1 that straddle two characters are no full-width space.
    EXPECT_EQ(removeSpaces(Ah + Quote), Ah + Quote);
    EXPECT_EQ(removeSpaces(""), "");

    // Only ASCII letters at character starts are lowered, and full-width letters are untouched.
    EXPECT_EQ(toLowerAscii("ABC" + Ah + "Zz"), "abc" + Ah + "zz");
    EXPECT_EQ(toLowerAscii(TrailA + "A"), TrailA + "a") << "the second byte of a character is not a letter";
    EXPECT_EQ(toLowerAscii(gbk("ＡＢ")), gbk("ＡＢ"));
}

TEST(TextWidth, HalfWidthTable) {
    struct Row {
        const char* name;
        GbkText in;
        GbkText want;
    };
    // Row A3 from A1 to FE maps to the ASCII byte second byte minus 0x80. For example, A3 C1 gives
    // 0x41 'A', and A3 A4 gives 0x24 '$'. Rows A1 A1, A1 AB, A1 EE and A1 EF are mapped one by
    // one. In B0 A3 C1, B0 A3 is one character, and the leftover C1 is incomplete and dropped.
    const Row rows[] = {
        {"full-width space", "\xA1\xA1", " "},
        {"full-width tilde", "\xA1\xAB", "~"},
        {"white star", "\xA1\xEE", "*"},
        {"black star", "\xA1\xEF", "*"},
        {"full-width exclamation mark", "\xA3\xA1", "!"},
        {"full-width yen sign", "\xA3\xA4", "$"},
        {"full-width digit 0", "\xA3\xB0", "0"},
        {"full-width A", "\xA3\xC1", "A"},
        {"full-width z", "\xA3\xFA", "z"},
        {"full-width macron", "\xA3\xFE", "~"},
        {"ideographic full stop stays", "\xA1\xA3", "\xA1\xA3"},
        {"A3 A0 is outside the row", "\xA3\xA0", "\xA3\xA0"},
        {"A3 FF is outside the row", "\xA3\xFF", "\xA3\xFF"},
        {"Chinese stays", gbk("中文"), gbk("中文")},
        {"ASCII and controls stay", "aZ9 ~\t\r\n\x7F", "aZ9 ~\t\r\n\x7F"},
        {"incomplete final character dropped", "\xA3\xC1\xA3", "A"},
        {"cut by textLeft", textLeft(gbk("中文"), 3), gbk("中")},
        {"star after a character ending in A1", Ah + "\xA1\xEE", Ah + "*"},
        {"A3 as a second byte starts no row A3 form", "\xB0\xA3\xC1", "\xB0\xA3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(hexBytes(toHalfWidth(r.in)), hexBytes(r.want));
    }
}

TEST(TextWidth, FullWidthTable) {
    struct Row {
        const char* name;
        GbkText in;
        GbkText want;
    };
    // ASCII 0x21 to 0x7E becomes A3 followed by the byte plus 0x80; '}' 0x7D becomes A3 FD. Space
    // and tilde take the A1 forms (A1 A1, A1 AB) instead, and an incomplete final lead byte is
    // dropped.
    const Row rows[] = {
        {"a, space, b, tilde", "a b~", "\xA3\xE1\xA1\xA1\xA3\xE2\xA1\xAB"},
        {"exclamation mark", "!", "\xA3\xA1"},
        {"letter A", "A", "\xA3\xC1"},
        {"closing brace", "}", "\xA3\xFD"},
        {"controls and DEL stay", "\t\r\n\x01\x1F\x7F", "\t\r\n\x01\x1F\x7F"},
        {"Chinese stays", gbk("中"), gbk("中")},
        {"second byte in the ASCII range stays", TrailA, TrailA},
        {"incomplete final character dropped", "a\xB0", "\xA3\xE1"},
        {"empty", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(hexBytes(toFullWidth(r.in)), hexBytes(r.want));
    }
}

TEST(TextWidth, RoundTrips) {
    GbkText ascii;
    // The loop starts at 1 and so leaves the zero byte out of the text.
    for (int c = 1; c < 0x80; ++c) {
        ascii += static_cast<char>(c);
    }
    EXPECT_EQ(hexBytes(toHalfWidth(toFullWidth(ascii))), hexBytes(ascii));
    // The reverse is not a round trip for the macron and the stars.
    EXPECT_EQ(hexBytes(toFullWidth(toHalfWidth("\xA3\xFE"))), "A1 AB");
    EXPECT_EQ(hexBytes(toFullWidth(toHalfWidth("\xA1\xEE\xA1\xEF"))), "A3 AA A3 AA");
}

// ---- Small builders -----------------------------------------------------------------------------

TEST(TextBuilders, CharFromCodeHexAndSpaces) {
    // Only the low 8 bits are used, and a zero result gives empty text. So 0x141 gives 'A', -1
    // gives FF, and INT_MIN, whose low byte is 0, gives "".
    EXPECT_EQ(charFromCode(65), "A");
    EXPECT_EQ(charFromCode(0), "");
    EXPECT_EQ(charFromCode(256), "") << "only the low 8 bits count";
    EXPECT_EQ(charFromCode(0x141), "A");
    EXPECT_EQ(charFromCode(-1), "\xFF");
    EXPECT_EQ(charFromCode(INT_MIN), "");

    // Digits are uppercase with no padding; negative numbers print as their 32-bit two's
    // complement, so -1 is FFFFFFFF.
    EXPECT_EQ(toHexText(0), "0");
    EXPECT_EQ(toHexText(10), "A");
    EXPECT_EQ(toHexText(0xD6), "D6");
    EXPECT_EQ(toHexText(0x1F0), "1F0");
    EXPECT_EQ(toHexText(-1), "FFFFFFFF");
    EXPECT_EQ(toHexText(INT_MIN), "80000000");

    // Counts of zero or less give empty text.
    EXPECT_EQ(spaceText(3), "   ");
    EXPECT_EQ(spaceText(0), "");
    EXPECT_EQ(spaceText(INT_MIN), "");
}

// ---- Byte buffers -------------------------------------------------------------------------------

TEST(Bytes, CutsAndConversions) {
    // bytesLength counts the zero byte, but bytesToText stops at it, so "ab\0cd" gives "ab".
    const Bytes b("ab\0cd", 5);
    EXPECT_EQ(bytesLength(b), 5);
    EXPECT_EQ(bytesToText(b), "ab");
    EXPECT_EQ(bytesToText("abc"), "abc");
    EXPECT_EQ(bytesToText(Bytes(1, '\0')), "");
    EXPECT_EQ(textToBytes(gbk("中")), "\xD6\xD0");
    EXPECT_EQ(zeroBytes(3), Bytes(3, '\0'));
    EXPECT_EQ(zeroBytes(0), "");
    EXPECT_EQ(zeroBytes(INT_MIN), "");
    EXPECT_EQ(bytesLeft(b, 3), Bytes("ab\0", 3));
    EXPECT_EQ(bytesLeft(b, -1), "");
    EXPECT_EQ(bytesLeft(b, INT_MAX), b);

    struct Row {
        const char* name;
        int p;
        int n;
        Bytes want;
    };
    // bytesMid treats a position below 1 as 1 and a negative count as 0. A count running past the
    // end stops at the last byte, and a start past the end gives empty.
    const Row rows[] = {
        {"middle", 2, 2, Bytes("b\0", 2)},
        {"position 0 counts as 1", 0, 2, "ab"},
        {"INT_MIN position counts as 1", INT_MIN, 1, "a"},
        {"negative count counts as 0", 1, -3, ""},
        {"count past the end stops there", 4, 10, "cd"},
        {"beyond the end", 6, 1, ""},
        {"huge both", INT_MAX, INT_MAX, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(hexBytes(bytesMid(b, r.p, r.n)), hexBytes(r.want));
    }
}

TEST(Bytes, SplitBytesScansByteByByte) {
    const Bytes sep = "<>";
    struct Row {
        const char* name;
        Bytes b;
        Bytes sep;
        BytesList want;
    };
    // Matching is byte by byte and does not overlap. "aaa" splits at byte 1 and leaves "a", giving
    // {"", "a"}. A trailing separator adds no empty piece, so "<>" alone gives one empty piece.
    const Row rows[] = {
        {"X sep Y sep", "X<>Y<>", sep, {"X", "Y"}},
        {"sep X", "<>X", sep, {"", "X"}},
        {"X sep sep Y", "X<><>Y", sep, {"X", "", "Y"}},
        {"sep only", "<>", sep, {""}},
        {"no sep", "XY", sep, {"XY"}},
        {"empty buffer", "", sep, {}},
        {"empty separator", "XY", "", {"XY"}},
        {"overlapping candidates", "aaa", "aa", {"", "a"}},
        {"zero bytes are ordinary bytes", Bytes("a\0b\0", 4), Bytes(1, '\0'), {"a", "b"}},
        // Unlike splitText, a separator at an odd offset inside two-byte characters splits.
        {"misaligned separator splits", Ah + Ah, Quote, {"\xB0", "\xA1"}},
    };
    // BytesList compares element by element, so a wrong piece count fails the assertion as well.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(splitBytes(r.b, r.sep), r.want);
    }
}

} // namespace
