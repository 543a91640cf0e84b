// Passages a text shares with a segment: the hits of an engine that marks nothing, and of the
// library.

#include "text/shared_passages.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The lists are converted so that a failed comparison prints readable text instead of GBK bytes.
std::vector<std::string> inUtf8(const TextList& list) {
    std::vector<std::string> out;
    for (const GbkText& t : list) {
        out.push_back(gbkToUtf8(t));
    }
    return out;
}

TEST(SharedPassages, Table) {
    struct Row {
        const char* name;
        const char* segment;
        const char* text;
        std::vector<std::string> passages;
    };
    // The rows put the default minimum between 11 and 12 bytes: six two-byte characters or twelve
    // one-byte ones pass, five or eleven do not; passages come back half-width whichever side held
    // the full-width forms.
    const Row rows[] = {
        {"five characters are too few", "床前明月光疑是地上霜", "看床前明月光吧", {}},
        {"six characters are a passage", "床前明月光疑是地上霜", "看床前明月光疑吧", {"床前明月光疑"}},
        {"the whole segment inside a longer text", "床前明月光疑是地上霜", "诗云床前明月光疑是地上霜。举头",
         {"床前明月光疑是地上霜"}},
        {"sub-runs of a run are not given again", "甲乙丙丁戊己庚辛", "甲乙丙丁戊己庚辛", {"甲乙丙丁戊己庚辛"}},
        {"two runs with a gap", "春眠不觉晓处处闻啼鸟夜来风雨声花落知多少",
         "春眠不觉晓处处，夜来风雨声花落", {"春眠不觉晓处处", "夜来风雨声花落"}},
        {"overlapping runs, each whole", "一二三四五六七八＃六七八九十百千万",
         "一二三四五六七八九十百千万", {"一二三四五六七八", "六七八九十百千万"}},
        {"a run that occurs twice is given twice", "白日依山尽黄河入海流", "白日依山尽黄河，又白日依山尽黄河",
         {"白日依山尽黄河", "白日依山尽黄河"}},
        {"full-width punctuation and letters compared half-width", "欲穷千里目，更上一层楼ＡＢ",
         "欲穷千里目,更上一层楼AB", {"欲穷千里目,更上一层楼AB"}},
        {"half-width in the segment, full-width in the text", "欲穷千里目,更上一层楼",
         "欲穷千里目，更上一层楼", {"欲穷千里目,更上一层楼"}},
        {"twelve one-byte characters are a passage", "see abcdefghijkl here", "xx abcdefghijkl yy",
         {" abcdefghijkl "}},
        {"eleven one-byte characters are not", "abcdefghijk", "abcdefghijk", {}},
        {"nothing shared", "床前明月光疑是地上霜", "完全不同的另一段文字", {}},
        {"empty segment", "", "床前明月光疑是地上霜", {}},
        {"empty text", "床前明月光疑是地上霜", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(inUtf8(sharedPassages(gbk(row.segment), gbk(row.text))), row.passages);
    }
}

TEST(SharedPassages, MatchesWholeCharactersOnly) {
    // The text 中文中文... read from a byte off its start gives the pairs D0 CE and C4 D6: a segment
    // made of those characters shares bytes with the text but no character.
    GbkText text;
    GbkText segment;
    for (int i = 0; i < 4; ++i) {
        text += gbk("中文");
        segment += "\xD0\xCE\xC4\xD6";
    }
    EXPECT_TRUE(sharedPassages(segment, text).empty());
}

TEST(SharedPassages, MinimumIsAParameter) {
    // The minimum counts bytes, not characters: 8 bytes is four two-byte characters, so 床前明月
    // passes and 床前明 (6 bytes) does not.
    EXPECT_EQ(inUtf8(sharedPassages(gbk("床前明月光疑是"), gbk("床前明月"), 8)), std::vector<std::string>{"床前明月"});
    EXPECT_TRUE(sharedPassages(gbk("床前明月光疑是"), gbk("床前明"), 8).empty());
}

// The passages by their definition, compared character by character at every pair of starts.
TextList passagesByDefinition(const GbkText& segment, const GbkText& text, int minimumBytes) {
    auto chars = [](const GbkText& t) {
        std::vector<GbkText> out;
        for (std::size_t i = 0; i < t.size();) {
            const std::size_t width = static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
            out.push_back(t.substr(i, width));
            i += width;
        }
        return out;
    };
    const std::vector<GbkText> s = chars(segment);
    const std::vector<GbkText> t = chars(text);
    TextList passages;
    std::size_t reached = 0;
    std::size_t offset = 0;
    // offset follows the byte position of t[i], because the characters are split apart and substr
    // needs bytes.
    for (std::size_t i = 0; i < t.size(); offset += t[i].size(), ++i) {
        std::size_t bestChars = 0;
        std::size_t bestBytes = 0;
        for (std::size_t j = 0; j < s.size(); ++j) {
            std::size_t n = 0;
            std::size_t bytes = 0;
            while (i + n < t.size() && j + n < s.size() && t[i + n] == s[j + n]) {
                bytes += t[i + n].size();
                ++n;
            }
            // Lengths are compared in bytes because the characters have mixed widths; the strict >
            // keeps the first segment start among equally long runs.
            if (bytes > bestBytes) {
                bestBytes = bytes;
                bestChars = n;
            }
        }
        // Example: the text 一…万 against 一…八＃六…万; at i = 0 the run holds 8 characters and reached
        // becomes 8; at i = 1 the best run ends at 8, not past it, so it is skipped; at i = 5 the
        // run 六…万 ends at 13 and is recorded.
        if (i + bestChars > reached) {
            if (bestBytes >= static_cast<std::size_t>(minimumBytes)) {
                passages.push_back(text.substr(offset, bestBytes));
            }
            // reached moves on even when the run is below the minimum, so a later sub-run of that
            // short run cannot be recorded on its own.
            reached = i + bestChars;
        }
    }
    return passages;
}

TEST(SharedPassages, AgreesWithTheDefinitionOnRandomTexts) {
    // Few distinct characters, one- and two-byte, so that runs of every length occur and stretches
    // of the segment's characters both hold passages and fall short of them.
    const std::vector<GbkText> alphabet{gbk("甲"), gbk("乙"), gbk("丙"), gbk("丁"), "a", "b", ","};
    // The seed is fixed, so a failing round comes back the same on every run.
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    auto randomText = [&](std::size_t length, std::size_t letters) {
        GbkText out;
        for (std::size_t i = 0; i < length; ++i) {
            out += alphabet[pick(random) % letters];
        }
        return out;
    };
    for (int round = 0; round < 3000; ++round) {
        // The segment draws on the first 2 to 7 letters of the alphabet and the text on 5 to 7, so
        // the text often holds characters the segment lacks, which breaks runs.
        const std::size_t letters = 2 + round % (alphabet.size() - 1);
        const GbkText segment = randomText(5 + round % 30, letters);
        const GbkText text = randomText(10 + round % 80, alphabet.size() - round % 3);
        // A low minimum of 4 bytes tests the run-finding itself; the library's own minimum tests
        // the threshold as used.
        for (const int minimum : {4, MinimumPassageBytes}) {
            ASSERT_EQ(inUtf8(sharedPassages(segment, text, minimum)),
                      inUtf8(passagesByDefinition(segment, text, minimum)))
                << "segment " << gbkToUtf8(segment) << ", text " << gbkToUtf8(text) << ", minimum " << minimum;
        }
    }
}

} // namespace
