// A check with passages set aside, against an engine on loopback: the quotation, the reference list
// and the listed phrase are never queried (fewer requests), and the value counts only the segments
// of what remains.

#include "checks_test_support.h"

#include "text/set_aside.h"

#include <gtest/gtest.h>

namespace {

TEST(SetAsideRun, PassagesAreNotQueriedAndNotCounted) {
    const std::string kept1 = poolText(0, 10);
    const std::string kept2 = poolText(10, 10);
    const std::string quoted = poolText(40, 14);
    const std::string phrase = poolText(60, 6);
    const std::string references = poolText(100, 20);
    const std::string article =
        kept1 + "“" + quoted + "”" + phrase + kept2 + "\n参考文献\n[1] " + references + "\n";
    // Every query holding a character of the set-aside passages is "copied"; the rest is original.
    const std::string setAsideChars = quoted + phrase + references;
    const auto copied = [&](const std::string& text) {
        for (std::size_t i = 0; i + 3 <= text.size(); i += 3) {
            if (setAsideChars.find(text.substr(i, 3)) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    FakeEngines engines([&](const EngineQuery& q) {
        const std::vector<std::string> highlights = {leadingChars(q.text, copied(q.text) ? 8 : 5)};
        return Reply{200, "text/html; charset=utf-8", resultsPage(*q.engine, highlights), {}};
    });
    const EngineProfile profile = engines.profile(EngineId::Baidu);

    FakeWindow everything(gbk(article));
    const RunSummary all = runWith(profile, everything);
    const std::size_t queriedAll = engines.queries().size();
    EXPECT_GT(queriedAll, 2u);
    EXPECT_NE(all.caption, "100%");

    SetAsideRules rules;
    rules.phraseList = {gbk(phrase)};
    CheckRunInput input;
    input.setAside = findSetAside(gbk(article), rules);
    ASSERT_EQ(input.setAside.size(), 3u);
    FakeWindow window(gbk(article));
    const RunSummary summary = runWith(profile, window, 10, {}, {}, input);
    const std::vector<EngineQuery> queries = engines.queries();
    ASSERT_EQ(queries.size() - queriedAll, 2u);
    EXPECT_EQ(queries[queriedAll].text, kept1);
    EXPECT_EQ(queries[queriedAll + 1].text, kept2);
    EXPECT_EQ(summary.checkedCount, 2);
    EXPECT_EQ(summary.segmentTotal, 2);
    EXPECT_EQ(summary.caption, "100%");
    EXPECT_EQ(window.charCount(), 20);
}

} // namespace
