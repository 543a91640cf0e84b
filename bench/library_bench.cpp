// The library of articles at size: 10,000 synthetic Chinese articles of about 2,000 characters
// (words drawn by Zipf's law from a vocabulary of 20,000, as real text repeats its words), added one by one as
// `library add` adds them (and then tidies the index); then lookups of 38-character segments (half taken from library articles,
// half new text) and of a 2,000-character article of 53 segments made partly of library passages.
// The same in PostgreSQL on loopback. Prints each figure beside its reference; asserts nothing.
//
// LIBRARY_BENCH_100K=1 also builds a SQLite library of 100,000 articles (about 600 MB of text,
// several minutes) for the lookup against it.

#include "postgres_server.h"
#include "test_support.h"

#include "library/library_store.h"
#include "text/article.h"
#include "text/codepage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process's processor time in seconds: on a machine shared with other work, what the work
// itself costs here (a server's share runs in its own processes and is not in it).
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

constexpr int ArticleChars = 2000;
constexpr int SegmentChars = 38;
constexpr int ArticleSegments = 53;

// A GB2312 level-one character (B0A1..D7F9: 3,755 characters), the low ones more often.
GbkText randomCharacter(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double u = unit(random);
    const int index = std::min(static_cast<int>(u * u * 3755.0), 3754);
    return {static_cast<char>(0xB0 + index / 94), static_cast<char>(0xA1 + index % 94)};
}

// Words of one to four characters (mostly two), drawn by Zipf's law as a language draws them: a few
// words make much of a text, most words are rare.
class Vocabulary {
public:
    explicit Vocabulary(std::mt19937& random) {
        std::discrete_distribution<int> length({10, 60, 20, 10});
        std::vector<double> weights;
        for (int w = 0; w < Words; ++w) {
            GbkText word;
            for (int n = length(random) + 1; n > 0; --n) {
                word += randomCharacter(random);
            }
            words_.push_back(word);
            weights.push_back(1.0 / (w + 1));
        }
        pick_ = std::discrete_distribution<int>(weights.begin(), weights.end());
    }
    const GbkText& word(std::mt19937& random) { return words_[static_cast<std::size_t>(pick_(random))]; }

private:
    static constexpr int Words = 20000;
    std::vector<GbkText> words_;
    std::discrete_distribution<int> pick_;
};

// Characters of text with a comma or full stop now and then, as GBK.
GbkText randomText(std::mt19937& random, Vocabulary& vocabulary, int characters) {
    GbkText text;
    std::uniform_int_distribution<int> sentence(8, 30);
    int untilStop = sentence(random);
    int written = 0;
    while (written < characters) {
        if (untilStop <= 0) {
            text += (written % 3 == 0) ? "\xA1\xA3" : "\xA3\xAC"; // 。 ，
            untilStop = sentence(random);
            ++written;
            continue;
        }
        const GbkText& word = vocabulary.word(random);
        const int length = static_cast<int>(word.size() / 2);
        text += word;
        written += length;
        untilStop -= length;
    }
    return text.substr(0, static_cast<std::size_t>(characters) * 2);
}

GbkText characters(const GbkText& text, int from, int count) {
    return text.substr(static_cast<std::size_t>(from) * 2, static_cast<std::size_t>(count) * 2);
}

struct Corpus {
    std::vector<GbkText> articles; // raw text: a title line and the body
    std::size_t utf8Bytes = 0;     // of the prepared texts, as the library keeps them
};

Corpus makeCorpus(int count, unsigned seed, Vocabulary& vocabulary) {
    Corpus corpus;
    std::mt19937 random(seed);
    for (int n = 0; n < count; ++n) {
        GbkText article = utf8ToGbk("第" + std::to_string(n) + "篇文章") + "\r\n" + randomText(random, vocabulary, ArticleChars);
        corpus.utf8Bytes += gbkToUtf8(prepareArticle(article)).size();
        corpus.articles.push_back(std::move(article));
    }
    return corpus;
}

struct Timing {
    double seconds = 0;
    double cpu = 0;
    int failures = 0;
};

Timing addAll(LibraryStore& store, const Corpus& corpus) {
    Timing timing;
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    for (std::size_t i = 0; i < corpus.articles.size(); ++i) {
        const auto added = store.add(libraryEntry(corpus.articles[i], "/bench/" + std::to_string(i) + ".txt"),
                                     static_cast<std::int64_t>(i));
        timing.failures += added.error.ok() ? 0 : 1;
    }
    const LibraryError tidied = store.tidy();
    timing.failures += tidied.ok() ? 0 : 1;
    timing.seconds = secondsSince(start);
    timing.cpu = cpuSeconds() - cpuStart;
    return timing;
}

// Segments: even ones cut from library articles, odd ones new text.
std::vector<GbkText> makeSegments(const Corpus& corpus, Vocabulary& vocabulary, int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<GbkText> segments;
    std::uniform_int_distribution<std::size_t> pick(0, corpus.articles.size() - 1);
    std::uniform_int_distribution<int> offset(0, ArticleChars - SegmentChars - 10);
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            const GbkText body = prepareArticle(corpus.articles[pick(random)]);
            const GbkText afterTitle = body.substr(body.find('\n') + 1);
            segments.push_back(characters(afterTitle, offset(random), SegmentChars));
        } else {
            segments.push_back(randomText(random, vocabulary, SegmentChars));
        }
    }
    return segments;
}

struct Lookups {
    double meanMs = 0;
    double cpuMeanMs = 0;
    double medianMs = 0;
    double worstMs = 0;
    int hits = 0;
    int failures = 0;
};

Lookups lookUp(LibraryStore& store, const std::vector<GbkText>& segments) {
    Lookups result;
    std::vector<double> times;
    const double cpuStart = cpuSeconds();
    for (const GbkText& segment : segments) {
        const auto start = Clock::now();
        const auto found = store.lookup(segment, "");
        times.push_back(secondsSince(start) * 1e3);
        if (!found.error.ok()) {
            ++result.failures;
        } else {
            result.hits += found.value->empty() ? 0 : 1;
        }
    }
    result.cpuMeanMs = (cpuSeconds() - cpuStart) * 1e3 / static_cast<double>(segments.size());
    std::sort(times.begin(), times.end());
    for (const double t : times) {
        result.meanMs += t / static_cast<double>(times.size());
    }
    result.medianMs = times[times.size() / 2];
    result.worstMs = times.back();
    return result;
}

// A 2,000-character article of 53 segments, one in three cut from a library article.
std::vector<GbkText> articleSegments(const Corpus& corpus, Vocabulary& vocabulary, unsigned seed) {
    std::vector<GbkText> segments = makeSegments(corpus, vocabulary, ArticleSegments, seed);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i % 3 != 0 && i % 2 == 0) {
            std::mt19937 random(seed + static_cast<unsigned>(i));
            segments[i] = randomText(random, vocabulary, SegmentChars);
        }
    }
    return segments;
}

double articleLookup(LibraryStore& store, const std::vector<GbkText>& segments, int& hits) {
    const auto start = Clock::now();
    hits = 0;
    for (const GbkText& segment : segments) {
        const auto found = store.lookup(segment, "");
        hits += found.value && !found.value->empty() ? 1 : 0;
    }
    return secondsSince(start);
}

void printLookups(const char* what, const Lookups& l, double referenceMs) {
    std::printf("  %-44s mean %6.2f ms, median %6.2f ms, worst %6.2f ms   (reference: under %.0f ms)  "
                "[%d with hits, %d failed; this process's processor time %.2f ms a segment]\n",
                what, l.meanMs, l.medianMs, l.worstMs, referenceMs, l.hits, l.failures, l.cpuMeanMs);
}

struct StoreFigures {
    double addSeconds = 0;
    Lookups lookups;
    double articleSeconds = 0;
};

StoreFigures measure(LibraryStore& store, const Corpus& corpus, Vocabulary& vocabulary, const char* name) {
    StoreFigures figures;
    std::printf("%s (%s)\n", name, store.where().c_str());
    const Timing added = addAll(store, corpus);
    figures.addSeconds = added.seconds;
    std::printf("  adding %zu articles of ~%d characters     %6.1f s   (reference: under 60 s)  [%d failed; "
                "this process's processor time %.1f s]\n",
                corpus.articles.size(), ArticleChars, added.seconds, added.failures, added.cpu);
    const auto stats = store.stats();
    if (stats.value) {
        std::printf("  size: %.1f MB for %.1f MB of UTF-8 text        %6.2f x  (reference: within 5 x)\n",
                    static_cast<double>(stats.value->bytesOnDisk) / 1e6, static_cast<double>(corpus.utf8Bytes) / 1e6,
                    static_cast<double>(stats.value->bytesOnDisk) / static_cast<double>(corpus.utf8Bytes));
    }
    figures.lookups = lookUp(store, makeSegments(corpus, vocabulary, 400, 7));
    printLookups("one segment's lookup (38 characters)", figures.lookups, 10);
    int hits = 0;
    figures.articleSeconds = articleLookup(store, articleSegments(corpus, vocabulary, 11), hits);
    std::printf("  a 2,000-character article, 53 segments       %6.3f s   (reference: under 0.5 s)  [%d segments "
                "with hits]\n",
                figures.articleSeconds, hits);
    return figures;
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it comes, also into a file
    // LIBRARY_BENCH_ARTICLES: another count for a quick look (the references are for 10,000).
    const char* count = std::getenv("LIBRARY_BENCH_ARTICLES");
    const int Articles = count && std::atoi(count) > 0 ? std::atoi(count) : 10000;
    std::printf("Building %d synthetic articles...\n", Articles);
    std::mt19937 words(3);
    Vocabulary vocabulary(words);
    const Corpus corpus = makeCorpus(Articles, 1, vocabulary);
    testsupport::ScratchDir scratch;

    StoreFigures embedded;
    {
        OpenedLibrary opened = openLibrary(scratch.file("library.sqlite"));
        if (!opened.store) {
            std::printf("cannot open the SQLite library: %s\n", opened.error.detail.c_str());
            return 1;
        }
        embedded = measure(*opened.store, corpus, vocabulary, "SQLite");
    }

    // LIBRARY_BENCH_NO_POSTGRES: the embedded store alone.
    std::optional<testsupport::PostgresServer> started;
    if (!std::getenv("LIBRARY_BENCH_NO_POSTGRES")) {
        started.emplace();
    }
    if (!started) {
        std::printf("PostgreSQL left out (LIBRARY_BENCH_NO_POSTGRES)\n");
    } else if (testsupport::PostgresServer& server = *started; !server.running()) {
        std::printf("PostgreSQL skipped: %s\n", server.skipReason().c_str());
    } else {
        const std::string address = started->freshDatabase();
        OpenedLibrary opened = openLibrary(address);
        if (!opened.store) {
            std::printf("cannot open the PostgreSQL library: %s\n", opened.error.detail.c_str());
        } else {
            const StoreFigures pg = measure(*opened.store, corpus, vocabulary, "PostgreSQL on loopback");
            std::printf("  PostgreSQL / SQLite: adding %.2f x, a segment %.2f x (mean), an article %.2f x   "
                        "(reference: within 3 x)\n",
                        pg.addSeconds / embedded.addSeconds, pg.lookups.meanMs / embedded.lookups.meanMs,
                        pg.articleSeconds / embedded.articleSeconds);
        }
    }

    if (std::getenv("LIBRARY_BENCH_100K")) {
        constexpr int Large = 100000;
        std::printf("Building %d synthetic articles...\n", Large);
        const Corpus large = makeCorpus(Large, 2, vocabulary);
        OpenedLibrary opened = openLibrary(scratch.file("large.sqlite"));
        if (opened.store) {
            std::printf("SQLite, %d articles\n", Large);
            const Timing added = addAll(*opened.store, large);
            std::printf("  adding %d articles                       %6.1f s  [%d failed]\n", Large, added.seconds,
                        added.failures);
            printLookups("one segment's lookup (38 characters)", lookUp(*opened.store, makeSegments(large, vocabulary, 400, 7)),
                         40);
        }
    } else {
        std::printf("(set LIBRARY_BENCH_100K=1 for the lookup against 100,000 articles)\n");
    }
    return 0;
}
