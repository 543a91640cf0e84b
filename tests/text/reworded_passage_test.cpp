// Reworded copies: the passage of a text that says a segment again in other words, and how alike
// the two are.

#include "text/reworded_passage.h"
#include "text/shared_passages.h"
#include "labelled_pairs.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

namespace {

TEST(RewordedPassage, Table) {
    struct Row {
        const char* name;
        const char* segment;
        const char* text;
        bool reworded;
        const char* passage; // nullptr: not checked
    };
    const Row rows[] = {
        {"a literal copy amid other text", "高层大气放电是指一系列发生在高度高于寻常闪电以上区域的放电现象",
         "据报道，高层大气放电是指一系列发生在高度高于寻常闪电以上区域的放电现象。此外还有", true,
         "高层大气放电是指一系列发生在高度高于寻常闪电以上区域的放电现象"},
        {"punctuation dropped leaves no six-character run apart but is the same text",
         "甲乙丙，丁戊己，庚辛壬，癸子丑，寅卯辰", "甲乙丙丁戊己庚辛壬癸子丑寅卯辰", true,
         "甲乙丙丁戊己庚辛壬癸子丑寅卯辰"},
        {"words swapped for synonyms, an adverb added", "牠们主要呈深褐色，颈部及胸部有白色斑点。",
         "牠们分布在墨西哥南部。牠们一直主要呈古铜色，颈项及胸部有白色点子。臀部及腹部都呈赤褐色。", true,
         "牠们一直主要呈古铜色，颈项及胸部有白色点"},
        {"clauses in the other order", "根据中山世鉴记载，他是日本武将源为朝的儿子。",
         "舜天王朝建立者。他是日本将军源为朝的子嗣，依据中山世鉴记事。保元之乱后", true, nullptr},
        {"full-width letters and digits against half-width ones", "他在２０１９年加入ＡＢＣ公司担任首席工程师",
         "据说他在2019年加入abc公司担任首席工程师", true, nullptr},
        {"the same topic in other sentences", "此肌肉所谓皱眉肌，因此其动作可视为受苦、不适、悲伤的表现",
         "皱眉肌的英文是拉丁语，意思是皱起的眉毛。皱眉肌的作用为拉下并靠拢眉毛，在额头处产生垂直的皱纹。", false,
         nullptr},
        {"the segment's characters scattered through a long text", "春眠不觉晓处处闻啼鸟夜来风雨声花落",
         "春天来了，我们一起去公园里面走走看看吧。眠字很少见，这里只是说说而已不必当真的。不字最常见，觉得"
         "怎样都可以的事情就别再问了。晓得了吗？处处都有人在等着我们回去吃饭呢，闻到了香味没有啊？啼哭的孩子"
         "总是有糖吃的，鸟儿在天上飞来飞去的。夜里很安静，来往的人也少了，风很大，雨也很大，声音很响。花开了又落了。",
         false, nullptr},
        {"nothing shared", "床前明月光疑是地上霜举头望明月", "完全不同的另一段文字写在这里", false, nullptr},
        {"a segment too short to tell: half of it repeated", "床前明月光疑是地上霜举", "据说床前明月光疑是", false,
         nullptr},
        {"an empty text", "床前明月光疑是地上霜举头望明月", "", false, nullptr},
        {"an empty segment", "", "床前明月光疑是地上霜举头望明月", false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GbkText text = gbk(row.text);
        const RewordedPassage found = rewordedPassage(gbk(row.segment), text);
        EXPECT_EQ(isRewording(found), row.reworded) << "similarity " << found.similarity;
        EXPECT_GE(found.similarity, 0.0);
        EXPECT_LE(found.similarity, 1.0);
        if (row.passage != nullptr) {
            EXPECT_EQ(gbkToUtf8(found.passage), row.passage);
        }
        if (found.similarity > 0) {
            // The passage is where it says it is in the text, on whole characters.
            ASSERT_GE(found.position, 1);
            EXPECT_EQ(textMid(text, found.position, found.length), found.passage);
            EXPECT_EQ(gbk(gbkToUtf8(found.passage).c_str()), found.passage);
        } else {
            EXPECT_EQ(found.position, 0);
            EXPECT_TRUE(found.passage.empty());
        }
    }
}

TEST(RewordedPassage, LiteralCopyIsWhollySimilar) {
    const GbkText segment = gbk("这个用语现在主要是指在较高层大气层中发生的多种被称为瞬态发光事件的现象");
    EXPECT_DOUBLE_EQ(rewordedPassage(segment, segment).similarity, 1.0);
    EXPECT_DOUBLE_EQ(rewordedPassage(segment, gbk("前文。") + segment + gbk("后文。")).similarity, 1.0);
}

TEST(RewordedPassage, TruncatedAndHostileBytes) {
    // Half a character at the end, bytes of every value: no crash, a similarity within bounds.
    GbkText hostile;
    for (int c = 1; c < 256; ++c) {
        hostile += static_cast<char>(c);
    }
    const GbkText segment = gbk("床前明月光疑是地上霜举头望明月低头思");
    for (const GbkText& text : {hostile, hostile + "\xB4", segment + "\xB4", GbkText("\xB4")}) {
        const RewordedPassage found = rewordedPassage(segment, text);
        EXPECT_GE(found.similarity, 0.0);
        EXPECT_LE(found.similarity, 1.0);
        const RewordedPassage back = rewordedPassage(text, segment);
        EXPECT_LE(back.similarity, 1.0);
    }
}

// ---- The labelled development set -----------------------------------------------------------

// Flagged as the checker would: a literal passage (a hit) or a rewording.
bool flagged(const LabelledPair& pair) {
    return !sharedPassages(pair.segment, pair.result).empty() ||
           isRewording(rewordedPassage(pair.segment, pair.result));
}

struct Share {
    int flagged = 0;
    int total = 0;
    double percent() const { return total == 0 ? 0.0 : 100.0 * flagged / total; }
};

std::map<std::string, Share> flaggedByKind(const std::vector<LabelledPair>& pairs, int half) {
    std::map<std::string, Share> shares;
    for (const LabelledPair& pair : pairs) {
        // Half 1 the odd ids, half 2 the even ones, 0 all.
        const int number = std::atoi(pair.id.c_str() + 1);
        if (half != 0 && number % 2 != half % 2) {
            continue;
        }
        Share& share = shares[pair.kind];
        ++share.total;
        share.flagged += flagged(pair) ? 1 : 0;
    }
    return shares;
}

void printShares(const char* name, const std::map<std::string, Share>& shares) {
    std::printf("%-10s", name);
    for (const auto& [kind, share] : shares) {
        std::printf("  %s %d/%d = %.1f%%", kind.c_str(), share.flagged, share.total, share.percent());
    }
    std::printf("\n");
}

// The goals the measure was chosen for, checked on the set it was chosen on and printed for each
// half of it (the threshold was set on one half; the other half says whether it holds beyond).
TEST(RewordedPassage, DevelopmentSetGoals) {
    const std::string path = std::string(REWORDED_DIR) + "/pairs.tsv";
    const std::vector<LabelledPair> pairs = readLabelledPairs(path);
    if (pairs.empty()) {
        GTEST_SKIP() << "no labelled pairs at " << path;
    }
    const auto all = flaggedByKind(pairs, 0);
    printShares("all", all);
    printShares("odd ids", flaggedByKind(pairs, 1));
    printShares("even ids", flaggedByKind(pairs, 2));
    EXPECT_EQ(all.at("literal").flagged, all.at("literal").total);
    EXPECT_GE(all.at("reworded-third").percent(), 90.0);
    EXPECT_GE(all.at("reworded-half").percent(), 75.0);
    const Share& topic = all.at("topic");
    const Share& unrelated = all.at("unrelated");
    EXPECT_LE(topic.percent(), 2.0);
    EXPECT_LE(100.0 * (topic.flagged + unrelated.flagged) / (topic.total + unrelated.total), 2.0);
}

// How many rewordings a gathering of candidates by three-character runs (the library's trigram
// index) can reach: a candidate must share at least one run of three characters with the segment.
// Printed for the docs; the floor guards against a measure that silently stops finding them.
TEST(RewordedPassage, DevelopmentSetThreeCharacterRuns) {
    const std::vector<LabelledPair> pairs = readLabelledPairs(std::string(REWORDED_DIR) + "/pairs.tsv");
    if (pairs.empty()) {
        GTEST_SKIP() << "no labelled pairs";
    }
    std::map<std::string, std::map<int, int>> byRuns; // kind -> shared runs (capped at 5) -> pairs
    for (const LabelledPair& pair : pairs) {
        const std::set<std::string> shared = [&] {
            std::set<std::string> runs;
            for (const GbkText& run : sharedPassages(pair.segment, pair.result, 6)) {
                // Every three-character run inside a shared run of two-byte characters.
                for (std::size_t i = 0; i + 6 <= run.size(); i += 2) {
                    runs.insert(run.substr(i, 6));
                }
            }
            return runs;
        }();
        ++byRuns[pair.kind][std::min(static_cast<int>(shared.size()), 5)];
    }
    for (const auto& [kind, counts] : byRuns) {
        std::printf("%-15s", kind.c_str());
        for (const auto& [runs, n] : counts) {
            std::printf("  %s%d runs: %d", runs == 5 ? ">=" : "", runs, n);
        }
        std::printf("\n");
    }
    for (const char* kind : {"reworded-third", "reworded-half"}) {
        const auto& counts = byRuns[kind];
        const int none = counts.count(0) ? counts.at(0) : 0;
        EXPECT_LE(none, 5) << kind << ": rewordings sharing no three-character run";
    }
}

} // namespace
