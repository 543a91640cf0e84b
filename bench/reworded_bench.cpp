// The cost of looking for a reworded copy: one segment of 38 characters against one result's text
// (a title or snippet of 60 to 160 characters; goal: at most 0.2 ms a comparison, so that a check
// keeps the engines' pace), and against a library article of about 20,000 characters. The pairs are the
// labelled development set when it stands beside the project, else texts made here.
// Prints its figures; asserts nothing.

#include "labelled_pairs.h"
#include "text/codepage.h"
#include "text/reworded_passage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Pair = std::pair<GbkText, GbkText>;

std::vector<Pair> developmentPairs() {
    std::vector<Pair> pairs;
    for (const LabelledPair& pair : readLabelledPairs(std::string(REWORDED_DIR) + "/pairs.tsv")) {
        pairs.emplace_back(pair.segment, pair.result);
    }
    return pairs;
}

// Texts of `chars` characters drawn from a pool, at a stride, so that they share characters with
// one another without repeating one another.
GbkText madeText(std::size_t chars, std::size_t stride, std::size_t offset) {
    const std::string pool = "春眠不觉晓处处闻啼鸟夜来风雨声花落知多少床前明月光疑是地上霜举头望明月低头思故乡，。"
                             "白日依山尽黄河入海流欲穷千里目更上一层楼的了是在和也还";
    const std::size_t poolChars = pool.size() / 3;
    std::string utf8;
    for (std::size_t i = 0; i < chars; ++i) {
        utf8 += pool.substr(((offset + i * stride) % poolChars) * 3, 3);
    }
    return utf8ToGbk(utf8);
}

std::vector<Pair> madePairs() {
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < 600; ++i) {
        pairs.emplace_back(madeText(38, 7, i), madeText(60 + i % 101, 3 + i % 5, i * 11));
    }
    return pairs;
}

} // namespace

int main() {
    std::vector<Pair> pairs = developmentPairs();
    const char* source = "the development set";
    if (pairs.empty()) {
        pairs = madePairs();
        source = "made texts (no development set beside the project)";
    }
    double sink = 0;
    std::vector<double> each;
    const int rounds = 20;
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (const Pair& pair : pairs) {
            const auto one = Clock::now();
            sink += rewordedPassage(pair.first, pair.second).similarity;
            each.push_back(std::chrono::duration<double, std::milli>(Clock::now() - one).count());
        }
    }
    const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::sort(each.begin(), each.end());
    std::printf("segment against a result's text (%s): %.4f ms a comparison on average, %.4f ms at the 99th "
                "percentile (goal: at most 0.2 ms)\n",
                source, total / (rounds * static_cast<double>(pairs.size())), each[each.size() * 99 / 100]);

    // A library article: the results' texts one after another (twenty thousand characters of other
    // passages), then the first pair's result.
    GbkText article;
    for (std::size_t i = 1; article.size() < 40000; ++i) {
        article += pairs[i % pairs.size()].second;
    }
    article += pairs.front().second;
    const int articleRounds = 50;
    const auto articleStart = Clock::now();
    for (int round = 0; round < articleRounds; ++round) {
        sink += rewordedPassage(pairs.front().first, article).similarity;
    }
    std::printf("segment against a library article of about 20,000 characters: %.3f ms a comparison\n",
                std::chrono::duration<double, std::milli>(Clock::now() - articleStart).count() / articleRounds);
    std::printf("(checksum %.3f)\n", sink);
    return 0;
}
