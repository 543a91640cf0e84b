// Rewordings in a library: the labelled pairs' result texts as the library's articles, each
// segment looked up as a check would. Measures how many rewordings the gathering of candidates by
// runs of three characters leaves out (the measure itself is tested in the text tests).

#include "labelled_pairs.h"
#include "test_support.h"

#include "library/library_store.h"
#include "text/codepage.h"
#include "text/reworded_passage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

TEST(LibraryRewordings, AnArticleHoldingARewordingIsFound) {
    const std::vector<LabelledPair> pairs = readLabelledPairs(std::string(REWORDED_DIR) + "/pairs.tsv");
    if (pairs.empty()) {
        GTEST_SKIP() << "no labelled pairs at " << REWORDED_DIR;
    }
    testsupport::ScratchDir scratch;
    OpenedLibrary opened = openLibrary(scratch.file("library.sqlite"));
    ASSERT_TRUE(opened.error.ok()) << opened.error.detail;
    LibraryStore& store = *opened.store;
    for (const LabelledPair& pair : pairs) {
        ASSERT_TRUE(store.add(libraryEntry(pair.result, pair.id), 1700000000).error.ok());
    }

    struct Count {
        int pairs = 0;
        int measured = 0; // the measure calls the pair's own text a rewording
        int own = 0;      // the lookup gives the pair's own article
        int literal = 0;  // it gives another article that repeats the segment literally (its text's
                          // own article holds the segment: the set cuts several pairs from one article)
        int other = 0;    // it gives only other articles holding a rewording
        int lost = 0;     // it gives nothing, though the measure flags the pair's text: the
                          // gathering left the article out
    };
    std::map<std::string, Count> counts;
    for (const LabelledPair& pair : pairs) {
        if (pair.kind != "reworded-third" && pair.kind != "reworded-half") {
            continue;
        }
        Count& count = counts[pair.kind];
        ++count.pairs;
        const bool measured = isRewording(rewordedPassage(pair.segment, pair.result));
        count.measured += measured ? 1 : 0;
        const auto hits = store.lookup(pair.segment, "");
        ASSERT_TRUE(hits.error.ok()) << hits.error.detail;
        const auto& found = *hits.value;
        if (std::any_of(found.begin(), found.end(), [&](const LibraryHit& hit) { return hit.source == pair.id; })) {
            ++count.own;
        } else if (!found.empty() && !found.front().highlights.empty()) {
            ++count.literal;
        } else if (!found.empty()) {
            ++count.other;
        } else {
            count.lost += measured ? 1 : 0;
        }
    }
    for (const auto& [kind, count] : counts) {
        const int missed = count.pairs - count.own - count.literal - count.other;
        std::printf("%-15s %d pairs: the measure flags %d against the pair's text; a lookup among the %zu articles "
                    "gives the pair's article for %d, a literal copy elsewhere for %d, another article's rewording "
                    "for %d, nothing for %d (%d of them flagged against the pair's text: left out by the gathering)\n",
                    kind.c_str(), count.pairs, count.measured, pairs.size(), count.own, count.literal, count.other,
                    missed, count.lost);
    }
    // Ranking may leave an article out of the candidates among 600 of like matter, but not often.
    for (const auto& [kind, count] : counts) {
        EXPECT_LE(count.lost, count.measured / 10) << kind;
    }
}

// A segment copied literally finds its article with the passages as before, and no rewording is
// looked for beside them; one reworded finds its article without highlights.
TEST(LibraryRewordings, ALiteralCopyKeepsItsPassages) {
    testsupport::ScratchDir scratch;
    OpenedLibrary opened = openLibrary(scratch.file("library.sqlite"));
    ASSERT_TRUE(opened.error.ok()) << opened.error.detail;
    const std::string birds = "紫冠雉\n牠们分布在墨西哥南部。牠们一直主要呈古铜色，颈项和胸部有白色点子，尾部长。";
    const std::string sky = "高层大气\n高层大气放电是指一系列发生在高度高于寻常闪电以上区域的放电现象。";
    ASSERT_TRUE(opened.store->add(libraryEntry(utf8ToGbk(birds), "birds"), 1700000000).error.ok());
    ASSERT_TRUE(opened.store->add(libraryEntry(utf8ToGbk(sky), "sky"), 1700000000).error.ok());

    auto reworded = opened.store->lookup(utf8ToGbk("牠们主要呈深褐色，颈部及胸部有白色斑点，尾巴长"), "");
    ASSERT_TRUE(reworded.error.ok());
    ASSERT_EQ(reworded.value->size(), 1u);
    EXPECT_EQ(reworded.value->front().source, "birds");
    EXPECT_TRUE(reworded.value->front().highlights.empty());
    EXPECT_NE(reworded.value->front().snippet.find("牠们一直主要呈古铜色"), std::string::npos);

    auto literal = opened.store->lookup(utf8ToGbk("高层大气放电是指一系列发生在高度"), "");
    ASSERT_TRUE(literal.error.ok());
    ASSERT_EQ(literal.value->size(), 1u);
    EXPECT_EQ(literal.value->front().source, "sky");
    EXPECT_FALSE(literal.value->front().highlights.empty());
}

} // namespace
