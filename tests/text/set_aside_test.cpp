// Passages set aside from a check: what counts as a quotation, a reference list and a listed
// phrase, how overlapping ones merge, and the blanked article that keeps every other character's
// index.

#include "text/article.h"
#include "text/article_map.h"
#include "text/set_aside.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

namespace {

// The passages as "reason:text" in UTF-8, for readable expectations.
std::vector<std::string> shown(const GbkText& article, const std::vector<SetAsidePassage>& passages) {
    std::vector<std::string> out;
    for (const SetAsidePassage& p : passages) {
        // p.start and p.length are byte offsets into the GBK article, so the cut is made on the
        // original bytes before conversion, and a wrong span and a wrong reason both show up in
        // the one string.
        out.push_back(std::string(setAsideReasonName(p.reason)) + ":" + gbkToUtf8(article.substr(p.start, p.length)));
    }
    return out;
}

// The rows rely on the defaults of the three switches, which `none` turns off while keeping the
// same phrase list, so the last row differs from `all` only by those switches.
TEST(SetAside, PassagesFound) {
    SetAsideRules all;
    all.phraseList = {gbk("某某科技有限公司"), gbk("科技")};
    SetAsideRules none;
    none.quotations = false;
    none.references = false;
    none.phrases = false;
    none.phraseList = all.phraseList;
    struct Row {
        const char* name;
        const char* article;
        SetAsideRules rules;
        std::vector<std::string> want;
    };
    const Row rows[] = {
        {"curly quotation marks", "他说：“这句话是引用的。”然后走了。", all, {"quotation:“这句话是引用的。”"}},
        {"corner brackets, nested marks belong to the outer pair", "「外面『里面』外面」和『另一处』",
         all, {"quotation:「外面『里面』外面」", "quotation:『另一处』"}},
        {"nested pairs of the same mark", "“一“二”三”后", all, {"quotation:“一“二”三”"}},
        {"a mark left open at the paragraph's end", "“没有结束\n下一段”里", all, {}},
        {"references from the last heading alone to the end",
         "正文提到参考文献很重要。\n参考文献\n[1] 张三. 文章.\n[2] 李四. 书.", all,
         {"references:参考文献\n[1] 张三. 文章.\n[2] 李四. 书."}},
        {"numbered heading with a colon", "正文。\n五、参考文献：\n[1] 某书", all, {"references:五、参考文献：\n[1] 某书"}},
        {"English heading", "正文。\nReferences\n1. A book", all, {"references:References\n1. A book"}},
        {"a line that mentions references is not a heading", "本文的参考文献见附录。\n正文", all, {}},
        {"phrases, every occurrence; a phrase inside another merges with it",
         "某某科技有限公司成立。某某科技有限公司。科技", all,
         {"phrase:某某科技有限公司", "phrase:某某科技有限公司", "phrase:科技"}},
        {"a quotation holding a phrase is one passage", "“某某科技有限公司”", all, {"quotation:“某某科技有限公司”"}},
        {"switched off", "“引用”\n参考文献\n某某科技有限公司", none, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GbkText article = gbk(row.article);
        // The whole list is compared, so the order of the passages and their count matter as much
        // as their texts.
        EXPECT_EQ(shown(article, findSetAside(article, row.rules)), row.want);
    }
}

TEST(SetAside, PhraseNotFoundInsideATwoByteCharacter) {
    // "啊" is B0 A1 and "“" is A1 B0: "啊啊" holds A1 B0 across its two characters.
    SetAsideRules rules;
    rules.phraseList = {gbk("“")};
    // In "啊啊" the mark's bytes only appear across a character boundary, so nothing may be found;
    // in "啊“" the mark starts on a character and is found once.
    EXPECT_TRUE(findSetAside(gbk("啊啊"), rules).empty());
    EXPECT_EQ(findSetAside(gbk("啊“"), rules).size(), 1u);
}

TEST(SetAside, BlockQuotationsAndOverlapsMerged) {
    const GbkText article = gbk("正文“引号”\n整段引用的文字\n结尾");
    const std::size_t block = article.find(gbk("整段"));
    // The third argument lists block quotations as byte start and byte length; with default rules
    // the curly quotation is still found beside the given block.
    const std::vector<SetAsidePassage> found = findSetAside(article, {}, {{block, gbk("整段引用的文字").size()}});
    EXPECT_EQ(shown(article, found), (std::vector<std::string>{"quotation:“引号”", "quotation:整段引用的文字"}));

    SetAsideRules rules;
    rules.phraseList = {gbk("引用的文字\n结")};
    // The phrase starts inside the block quotation and runs past its end, so the two merge into
    // one passage that keeps the Quotation reason and stretches to 结.
    EXPECT_EQ(shown(article, findSetAside(article, rules, {{block, gbk("整段引用的文字").size()}})),
              (std::vector<std::string>{"quotation:“引号”", "quotation:整段引用的文字\n结"}));
}

TEST(SetAside, BlankedArticleKeepsTheIndexOfEveryOtherCharacter) {
    const GbkText article = gbk("前文“引用\r\n的话”后文");
    const std::vector<SetAsidePassage> passages = {{article.find(gbk("“")), gbk("“引用\r\n的话”").size(),
                                                    SetAsideReason::Quotation}};
    // Each set-aside character becomes one space, whatever its width, while CR and LF stay, so the
    // blanked text keeps the article's character count but not its byte count.
    const GbkText blanked = blankSetAside(article, passages);
    EXPECT_EQ(blanked, gbk("前文   \r\n   后文"));
    // The spaces left by blanking do not survive preparation here: only the text around the
    // passage and the line break remain.
    EXPECT_EQ(prepareArticle(blanked), gbk("前文\r\n后文"));
    // 后 is the article's character of index 10 (CR and LF count one each) in both.
    const std::vector<int> index = preparedCharIndex(blanked);
    // The index is read at the byte offset that find gives in the prepared text (6 for 后), and .at
    // throws rather than reading past the end.
    EXPECT_EQ(index.at(prepareArticle(blanked).find(gbk("后"))), 10);
}

TEST(SetAside, PhraseList) {
    const TextList want = {gbk("某某科技"), gbk("版权所有 翻印必究")};
    // With a UTF-8 byte order mark the bytes are read as UTF-8; the # line and the empty line are
    // dropped, and the outer spaces are trimmed while the inner one is kept.
    EXPECT_EQ(phraseListFromBytes("\xEF\xBB\xBF# 公司\r\n某某科技\r\n\r\n  版权所有 翻印必究  \n"), want);
    // Without the mark the bytes are taken as GBK, and a last line without a line break still
    // counts.
    EXPECT_EQ(phraseListFromBytes(gbk("某某科技\n版权所有 翻印必究")), want);
    EXPECT_TRUE(phraseListFromBytes("").empty());
}

} // namespace
