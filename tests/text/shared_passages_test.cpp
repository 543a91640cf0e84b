// Passages a text shares with a segment: the hits of an engine that marks nothing, and of the
// library.

#include "text/shared_passages.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(inUtf8(sharedPassages(gbk("床前明月光疑是"), gbk("床前明月"), 8)), std::vector<std::string>{"床前明月"});
    EXPECT_TRUE(sharedPassages(gbk("床前明月光疑是"), gbk("床前明"), 8).empty());
}

} // namespace
