// The library's tests, run alike against a SQLite file and a PostgreSQL server of the test's own.

#include "postgres_server.h"
#include "test_support.h"

#include "library/library_location.h"
#include "library/library_store.h"
#include "text/article.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using testsupport::ScratchDir;
using testsupport::sharedPostgresServer;

std::string gbk(std::string_view utf8) {
    return utf8ToGbk(utf8);
}

// Three library articles on different matters, and a text unrelated to all of them.
const std::string Spring = "春天的早晨\n"
                           "清晨的公园里，老人们在湖边打太极拳，孩子们追着风筝奔跑。柳树抽出了嫩绿的新芽，"
                           "桃花开得满树粉红，空气里飘着淡淡的花香。卖豆浆油条的小摊前排起了长队。";
const std::string Harbour = "港口的货运\n"
                            "今年上半年，沿海港口的集装箱吞吐量比去年同期增长了百分之八，其中外贸航线的增幅最为明显。"
                            "码头工人实行三班轮换，夜里的吊机灯火通明。";
const std::string Recipe = "红烧肉的做法\n"
                           "五花肉切成方块，冷水下锅焯去血沫，再用冰糖炒出糖色，加入生抽老抽和八角桂皮，"
                           "小火慢炖一个小时，最后大火收汁即可出锅。";
const std::string Unrelated = "量子计算机利用叠加态进行并行运算，科学家正在努力降低量子比特的错误率。";

enum class StoreKind { Sqlite, Postgres };

class LibraryStoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    // A new, empty library's location; skips the test when the store cannot be had here.
    std::string freshLocation() {
        if (GetParam() == StoreKind::Sqlite) {
            return scratch_.file("data/library.sqlite");
        }
        auto& server = sharedPostgresServer();
        if (!server.running()) {
            return {};
        }
        return server.freshDatabase();
    }

    std::unique_ptr<LibraryStore> open(const std::string& location) {
        OpenedLibrary opened = openLibrary(location);
        EXPECT_TRUE(opened.error.ok()) << opened.error.detail;
        return std::move(opened.store);
    }

    static void add(LibraryStore& store, const std::string& utf8, const std::string& source,
                    AddOutcome expected = AddOutcome::Added) {
        const auto added = store.add(libraryEntry(gbk(utf8), source), 1700000000);
        ASSERT_TRUE(added.error.ok()) << added.error.detail;
        EXPECT_EQ(*added.value, expected) << source;
    }

    ScratchDir scratch_;
};

#define SKIP_WITHOUT_STORE(location)                                                                              \
    if ((location).empty()) {                                                                                     \
        GTEST_SKIP() << sharedPostgresServer().skipReason();                                                      \
    }

TEST_P(LibraryStoreTest, AddsOnceListsRemovesAndCounts) {
    const std::string location = freshLocation();
    SKIP_WITHOUT_STORE(location);
    {
        auto store = open(location);
        ASSERT_TRUE(store);
        add(*store, Spring, "/articles/spring.txt");
        add(*store, Harbour, "/articles/harbour.txt");
        // The same text again, from elsewhere and with other white space: already there.
        add(*store, "  " + Spring + "\r\n\r\n", "/elsewhere/copy.txt", AddOutcome::AlreadyThere);
    }
    auto store = open(location); // what was added outlives the store object
    ASSERT_TRUE(store);
    const auto listed = store->list();
    ASSERT_TRUE(listed.error.ok()) << listed.error.detail;
    ASSERT_EQ(listed.value->size(), 2u);
    const LibraryArticle& spring = listed.value->at(0);
    EXPECT_EQ(spring.title, "春天的早晨");
    EXPECT_EQ(spring.source, "/articles/spring.txt");
    EXPECT_EQ(spring.addedAt, 1700000000);
    EXPECT_EQ(spring.hash, libraryHash(prepareArticle(gbk(Spring))));
    EXPECT_EQ(spring.characters, articleCharCount(prepareArticle(gbk(Spring))));
    EXPECT_EQ(listed.value->at(1).title, "港口的货运");

    const auto stats = store->stats();
    ASSERT_TRUE(stats.error.ok()) << stats.error.detail;
    EXPECT_EQ(stats.value->articles, 2);
    EXPECT_EQ(stats.value->characters, spring.characters + listed.value->at(1).characters);
    EXPECT_GT(stats.value->bytesOnDisk, 0);

    const auto text = store->text(spring.id);
    ASSERT_TRUE(text.error.ok());
    EXPECT_EQ(**text.value, prepareArticle(gbk(Spring)));

    EXPECT_TRUE(*store->removeId(spring.id).value);
    EXPECT_FALSE(*store->removeId(spring.id).value);
    EXPECT_EQ(*store->removeSource("/articles/nowhere.txt").value, 0);
    EXPECT_EQ(*store->removeSource("/articles/harbour.txt").value, 1);
    EXPECT_TRUE(store->list().value->empty());
    EXPECT_EQ(store->stats().value->articles, 0);
    // A removed article leaves nothing in the index: it is neither found nor in the way of adding it again.
    EXPECT_TRUE(store->lookup(gbk("老人们在湖边打太极拳"), "").value->empty());
    add(*store, Spring, "/articles/spring.txt");
    EXPECT_EQ(store->lookup(gbk("老人们在湖边打太极拳"), "").value->size(), 1u);
}

TEST_P(LibraryStoreTest, LookupFindsThePassagesAPersonWouldFind) {
    const std::string location = freshLocation();
    SKIP_WITHOUT_STORE(location);
    auto store = open(location);
    ASSERT_TRUE(store);
    add(*store, Spring, "spring");
    add(*store, Harbour, "harbour");
    add(*store, Recipe, "recipe");

    struct Case {
        const char* name;
        std::string segment;
        // source -> highlights, most shared first
        std::vector<std::pair<std::string, std::vector<std::string>>> expected;
    };
    const std::vector<Case> cases = {
        {"two articles' passages with other words between",
         "据说码头工人实行三班轮换，另外柳树抽出了嫩绿的新芽",
         {{"harbour", {"码头工人实行三班轮换,"}}, {"spring", {"柳树抽出了嫩绿的新芽"}}}},
        {"full-width and half-width commas compare alike", "老人们在湖边打太极拳,孩子们追着风筝",
         {{"spring", {"老人们在湖边打太极拳,孩子们追着风筝"}}}},
        {"two passages of one article, each once", "冰糖炒出糖色，不过小火慢炖一个小时",
         {{"recipe", {"冰糖炒出糖色,", "小火慢炖一个小时"}}}},
        {"five shared characters are no hit", "码头工人实今天没有", {}},
        {"an unrelated segment finds nothing", Unrelated, {}},
        {"a segment shorter than a passage", "港口", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = store->lookup(gbk(c.segment), "");
        ASSERT_TRUE(found.error.ok()) << found.error.detail;
        ASSERT_EQ(found.value->size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const LibraryHit& hit = found.value->at(i);
            EXPECT_EQ(hit.source, c.expected[i].first);
            EXPECT_EQ(hit.highlights, c.expected[i].second);
            EXPECT_EQ(hit.link, "library:" + std::to_string(hit.id));
            for (const std::string& highlight : hit.highlights) {
                EXPECT_NE(hit.snippet.find(highlight), std::string::npos) << hit.snippet;
            }
        }
    }
    const auto found = store->lookup(gbk("清晨的公园里"), "");
    ASSERT_EQ(found.value->size(), 1u);
    EXPECT_EQ(found.value->front().title, "春天的早晨");
}

// The checked article's own entry (the file it was added from) is left out, whatever its text now;
// another file of the same text finds that entry as any other article.
TEST_P(LibraryStoreTest, AnArticleDoesNotFindItsOwnEntry) {
    const std::string location = freshLocation();
    SKIP_WITHOUT_STORE(location);
    auto store = open(location);
    ASSERT_TRUE(store);
    add(*store, Harbour, "/articles/student-a.txt");
    add(*store, "港口新闻\n" + Harbour.substr(Harbour.find('\n') + 1) + "另有补充。", "/articles/reworded.txt");
    const GbkText segment = gbk("沿海港口的集装箱吞吐量比去年同期增长了百分之八");
    struct Case {
        const char* name;
        std::string ownSource;
        std::vector<std::string> found; // sources, in any order
    };
    const Case cases[] = {
        {"the article's own file", "/articles/student-a.txt", {"/articles/reworded.txt"}},
        {"another file of the same text", "/articles/student-b.txt",
         {"/articles/reworded.txt", "/articles/student-a.txt"}},
        {"an article that is no file", "", {"/articles/reworded.txt", "/articles/student-a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = store->lookup(segment, c.ownSource);
        ASSERT_TRUE(found.error.ok()) << found.error.detail;
        std::vector<std::string> sources;
        for (const LibraryHit& hit : *found.value) {
            sources.push_back(hit.source);
        }
        std::sort(sources.begin(), sources.end());
        EXPECT_EQ(sources, c.found);
    }
}

// A euro sign (one byte in code page 936) splits none of the characters after it: the copy after it
// is found, whether it stands in the segment, the article or both.
TEST_P(LibraryStoreTest, TheCopyAfterAEuroSignIsFound) {
    const std::string location = freshLocation();
    SKIP_WITHOUT_STORE(location);
    auto store = open(location);
    ASSERT_TRUE(store);
    add(*store, "价格\n每公斤价格是€5这是一篇关于港口货运的文章，码头工人实行三班轮换。", "euro");
    const char* const segments[] = {"今天的价格是€这是一篇关于港口货运的文章", "这是一篇关于港口货运的文章",
                                    "码头工人实行三班轮换€€"};
    for (const char* segment : segments) {
        SCOPED_TRACE(segment);
        const auto found = store->lookup(gbk(segment), "");
        ASSERT_TRUE(found.error.ok()) << found.error.detail;
        ASSERT_EQ(found.value->size(), 1u);
        EXPECT_EQ(found.value->front().source, "euro");
    }
    const auto listed = store->list();
    ASSERT_TRUE(listed.error.ok());
    const auto text = store->text(listed.value->front().id);
    ASSERT_TRUE(text.value && *text.value);
    EXPECT_NE(gbkToUtf8(**text.value).find("价格是€这是一篇"), std::string::npos); // prepared: ASCII left out
}

// More articles share a common phrase with the segment than a lookup reads; the one that repeats
// the segment whole, added last, is still the first source.
TEST_P(LibraryStoreTest, TheMostSharedArticleIsFoundAmongMany) {
    const std::string location = freshLocation();
    SKIP_WITHOUT_STORE(location);
    auto store = open(location);
    ASSERT_TRUE(store);
    static const char* const Numerals[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    for (int n = 0; n < LibraryCandidateLimit + 20; ++n) {
        const std::string number = std::string(Numerals[n / 100]) + Numerals[n / 10 % 10] + Numerals[n % 10];
        add(*store, "第" + number + "篇\n" + number + "号文章说，中华人民共和国成立以来。" + Recipe, "common");
    }
    add(*store, Harbour, "whole");
    ASSERT_TRUE(store->tidy().ok());
    const auto found = store->lookup(gbk("中华人民共和国成立以来，沿海港口的集装箱吞吐量比去年同期增长了"), "");
    ASSERT_TRUE(found.error.ok()) << found.error.detail;
    ASSERT_FALSE(found.value->empty());
    EXPECT_EQ(found.value->front().source, "whole");
    EXPECT_EQ(found.value->size(), static_cast<std::size_t>(LibraryHitLimit));
}

// Each child process adds its own articles and a share of common ones, all at once.
TEST_P(LibraryStoreTest, TwoProcessesAddingAtOnceLoseNothing) {
    const std::string location = freshLocation();
    SKIP_WITHOUT_STORE(location);
    constexpr int Own = 30;
    constexpr int Common = 20;
    // Digits do not survive an article's preparation: the number is written in Chinese numerals.
    const auto article = [](const std::string& who, int n) {
        static const char* const Numerals[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
        const std::string number = std::string(Numerals[n / 10]) + Numerals[n % 10];
        return "第" + number + "篇" + who + "\n" + Spring + who + number + Harbour;
    };
    std::vector<pid_t> children;
    for (const std::string who : {"甲", "乙"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            OpenedLibrary opened = openLibrary(location);
            if (!opened.error.ok()) {
                std::fprintf(stderr, "%s: %s\n", who.c_str(), opened.error.detail.c_str());
                ::_exit(2);
            }
            for (int n = 0; n < Own + Common; ++n) {
                const std::string text = n < Own ? article(who, n) : article("共同", n);
                const auto added = opened.store->add(libraryEntry(gbk(text), who), n);
                if (!added.error.ok()) {
                    std::fprintf(stderr, "%s: %s\n", who.c_str(), added.error.detail.c_str());
                    ::_exit(3);
                }
            }
            opened.store.reset();
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    auto store = open(location);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->stats().value->articles, 2 * Own + Common);
}

INSTANTIATE_TEST_SUITE_P(Stores, LibraryStoreTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres"; });

TEST(LibraryLocation, PasswordsNeverShow) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"postgresql://editor:secret@db.example:5433/library", "postgresql://editor@db.example:5433/library"},
        {"postgres://editor@db.example/library", "postgres://editor@db.example/library"},
        {"postgresql://db.example/library?user=editor&password=secret&sslmode=require",
         "postgresql://db.example/library?user=editor&sslmode=require"},
        {"postgresql://ed:pa:ss@host/db", "postgresql://ed@host/db"},
        {"/home/editor/.local/share/originality/library.sqlite", "/home/editor/.local/share/originality/library.sqlite"},
    };
    for (const auto& [location, shown] : cases) {
        EXPECT_EQ(displayLocation(location), shown);
    }
}

TEST(LibraryLocation, TheCommandLineThenTheSettingsThenTheDataFolder) {
    ScratchDir scratch;
    const std::string settings = scratch.file("settings.ini");
    const std::string data = scratch.file("data");
    EXPECT_EQ(chosenLibraryLocation("", settings, data), data + "/library.sqlite");
    {
        std::ofstream(settings, std::ios::binary) << utf8ToGbk("[本地库]\r\n数据库 = postgresql://team@db/library \r\n");
    }
    EXPECT_EQ(chosenLibraryLocation("", settings, data), "postgresql://team@db/library");
    EXPECT_EQ(chosenLibraryLocation("/elsewhere/library.sqlite", settings, data), "/elsewhere/library.sqlite");
    EXPECT_EQ(chosenLibraryLocation("", settings, ""), "postgresql://team@db/library");
}

TEST(LibraryEntry, TitleIsTheFirstLineWithText) {
    const LibraryEntry entry = libraryEntry(gbk("\r\n　 \n  标题 Title 2024　\r\n正文第一段。"), "x");
    EXPECT_EQ(entry.title, "标题 Title 2024");
    EXPECT_EQ(entry.prepared, prepareArticle(gbk("\r\n　 \n  标题 Title 2024　\r\n正文第一段。")));
    EXPECT_EQ(entry.hash, libraryHash(entry.prepared));
}

} // namespace
