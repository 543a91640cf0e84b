// From the prepared article and its segments back to the article's characters.

#include "text/article.h"
#include "text/article_map.h"
#include "text/segmenter.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The article's characters as the text model counts them, each as its bytes.
std::vector<std::string> characters(const GbkText& t) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t n = static_cast<unsigned char>(t[i]) >= 0x80 && i + 1 < t.size() ? 2 : 1;
        out.push_back(t.substr(i, n));
        i += n;
    }
    return out;
}

// The article text of characters [span.first, span.end).
std::string spanText(const GbkText& article, CharSpan span) {
    const std::vector<std::string> chars = characters(article);
    std::string out;
    for (int c = span.first; c < span.end && c < static_cast<int>(chars.size()); ++c)
        out += chars[static_cast<std::size_t>(c)];
    return out;
}

// The map must lead every prepared byte back to a character that holds that byte at that place, in
// the prepared text's order: the characters it names, taken once each, give the prepared text again.
void expectMapRebuildsPreparation(const GbkText& article) {
    const GbkText prepared = prepareArticle(article);
    const std::vector<int> index = preparedCharIndex(article);
    ASSERT_EQ(index.size(), prepared.size());
    const std::vector<std::string> chars = characters(article);
    std::string rebuilt;
    int previous = -1;
    for (int c : index) {
        ASSERT_GE(c, 0);
        ASSERT_LT(c, static_cast<int>(chars.size()));
        if (c == previous)
            continue;
        ASSERT_GT(c, previous);
        rebuilt += chars[static_cast<std::size_t>(c)];
        previous = c;
    }
    EXPECT_EQ(hexBytes(rebuilt), hexBytes(prepared));
}

TEST(ArticleMap, EveryPreparedByteLeadsBackToItsCharacter) {
    struct Row {
        const char* name;
        GbkText article;
    };
    const Row rows[] = {
        {"Chinese only", gbk("春天来了")},
        {"ASCII words and separators between passages", gbk("Intro: 春天 -- ABC 来了 / 2013 年 ... end")},
        {"CR LF line ends and a full-width indent", gbk("标题\r\n\r\n　　第一段。\r\n \r\n　　第二段！")},
        {"outer white space trimmed", " \t\r\n" + gbk("正文") + "\r\n  "},
        {"full-width forms", gbk("ＡＢＣ１２３，。！")},
        {"second byte in the ASCII range", gbk("丂x丂")},
        {"incomplete final character", gbk("中文") + "\xD6"},
        {"controls stay, DEL goes", "\x01" + gbk("中") + "\x7F\x02"},
        {"no Chinese at all", "Hello world"},
        {"empty", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        expectMapRebuildsPreparation(r.article);
    }
}

TEST(ArticleMap, RandomTextsMapBack) {
    std::mt19937 random(7);
    const std::string alphabet = gbk("中文，。ＡＢ") + "ab 1\r\n\t\x01\x7F";
    for (int n = 0; n < 300; ++n) {
        std::string article;
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i) {
            // Any byte now and then, so that stray lead bytes and broken pairs occur too.
            article += random() % 8 == 0 ? static_cast<char>(1 + random() % 255) : alphabet[random() % alphabet.size()];
        }
        SCOPED_TRACE(hexBytes(article));
        expectMapRebuildsPreparation(article);
    }
}

// Segments are found where they were cut, also when the same text comes twice: each search starts
// where the previous segment ended.
TEST(ArticleMap, SegmentsFoundInOrder) {
    const GbkText prepared = repeated(gbk("春天的早晨空气清新，鸟儿在枝头欢快地歌唱"), 5);
    const TextList segments = splitSegments(segmentText(prepared, 76));
    const std::vector<int> offsets = locatePieces(prepared, segments);
    ASSERT_EQ(offsets.size(), segments.size());
    int expected = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(offsets[i], expected);
        expected += static_cast<int>(segments[i].size());
    }
    // A piece that is not there, and an empty one, are not found; the next one still is.
    EXPECT_EQ(locatePieces(prepared, {gbk("夏天"), "", gbk("鸟儿")}), (std::vector<int>{-1, -1, 20}));
}

TEST(ArticleMap, SpanCoversThePassageBetweenItsFirstAndLastCharacter) {
    const GbkText article = gbk("Title 标题\r\n\r\n　　第一段 with English 文字。\r\n second 第二段");
    const GbkText prepared = prepareArticle(article);
    const std::vector<int> index = preparedCharIndex(article);
    struct Row {
        const char* name;
        GbkText piece;
        GbkText passage;
    };
    const Row rows[] = {
        {"first word after ASCII", gbk("标题"), gbk("标题")},
        {"line breaks inside are covered", gbk("标题\r\n\r\n　　第一段"), gbk("标题\r\n\r\n　　第一段")},
        {"ASCII words inside are covered", gbk("第一段文字"), gbk("第一段 with English 文字")},
        {"a piece beginning with a line break starts at its first character", gbk("\r\n第二段"), gbk("第二段")},
        {"a full-width indent at the end is left out", gbk("标题\r\n\r\n　　"), gbk("标题")},
        {"a full-width indent at the start is left out", gbk("\r\n\r\n　　第一段"), gbk("第一段")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int offset = locatePieces(prepared, {r.piece})[0];
        ASSERT_GE(offset, 0);
        const CharSpan span = articleSpan(prepared, index, offset, static_cast<int>(r.piece.size()));
        EXPECT_EQ(hexBytes(spanText(article, span)), hexBytes(r.passage));
    }
    EXPECT_TRUE(articleSpan(prepared, index, 0, 0).empty());
    EXPECT_TRUE(articleSpan(prepared, index, -1, 2).empty());
    EXPECT_TRUE(articleSpan(prepared, index, 0, static_cast<int>(prepared.size()) + 1).empty());
    const int breakAt = locatePieces(prepared, {"\r\n\r\n"})[0];
    EXPECT_TRUE(articleSpan(prepared, index, breakAt, 4).empty()); // line breaks alone
}

} // namespace
