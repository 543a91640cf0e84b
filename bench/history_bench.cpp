// The history of checks at size: 10,000 checks of an article of 20 segments by five engines (100,000
// readings, each with two sources), recorded one by one as the checker records them; then
// `history list` of them (goal: under 100 ms), a segment's reading looked up as a re-check looks
// each one up, and a past check of 1,000 segments by five engines read back whole (goal for opening
// it in the window: under 1 s). Prints each figure beside its goal; asserts nothing.

#include "test_support.h"

#include "app/cli_history.h"
#include "checks/check_history.h"
#include "text/codepage.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Returns milliseconds as a double, so times under one millisecond keep their fraction.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each recorded check gets one engine report per key here, five in all.
const char* const Engines[] = {"baidu", "google", "360", "sogou", "bing"};

// Segment `n` of check `check`: 10 characters of GB2312 level one, different from check to check.
GbkText segmentText(int check, int n) {
    GbkText text;
    // Seeds the character stream from both numbers: check 0, segment 0 starts at 0, while check 1,
    // segment 0 starts at 7919, so the same segment number gives different text in different
    // checks.
    unsigned value = static_cast<unsigned>(check) * 7919u + static_cast<unsigned>(n) * 104729u;
    for (int i = 0; i < 10; ++i) {
        // The shift steps through 0, 3, 6 and 9 bits. With value 0 the index is 0 and the
        // character is B0 A1, the first of level one. With value 12345, shifting 3 bits gives
        // 1543, which becomes lead 0xC0 and trail 0xC8.
        const unsigned index = (value >> (i % 4 * 3)) % 3755u;
        text += static_cast<char>(0xB0 + index / 94);
        text += static_cast<char>(0xA1 + index % 94);
        // A linear congruential step, wrapping at 32 bits, so the next character comes from fresh
        // bits.
        value = value * 1103515245u + 12345u;
    }
    return text;
}

CheckRecord makeCheck(int check, int segments) {
    CheckRecord record;
    // One second apart per check, so every record has its own checkedAt.
    record.checkedAt = 1797193800 + check;
    record.segmentLength = 10;
    for (int n = 0; n < segments; ++n) {
        record.article += segmentText(check, n);
    }
    // The title is the first segment in UTF-8, with any byte pair that fails to convert replaced
    // by "?".
    record.title = gbkToUtf8Replacing(segmentText(check, 0), "?");
    record.report.articleChars = segments * 10;
    for (const char* key : Engines) {
        EngineReport engine;
        engine.key = key;
        engine.tabText = key;
        engine.started = engine.finished = true;
        for (int n = 0; n < segments; ++n) {
            SegmentResult s;
            s.row = n + 1;
            s.text = segmentText(check, n);
            s.state = SegmentState::Hits;
            // Every third segment (n = 0, 3, 6 …) gets one hit and the rest none. Of 20 segments,
            // 7 have hits and 13 count as original.
            s.hits = n % 3 == 0 ? 1 : 0;
            s.queryAddress = "https://www.example.com/s?wd=" + std::to_string(n);
            s.readAt = record.checkedAt;
            for (int r = 0; r < 2; ++r) {
                // Two sources per segment, each carrying the segment's text so that stored rows
                // have realistic sizes.
                s.sources.push_back({s.text, "https://www.example.com/link?url=" + std::to_string(r), "example.com",
                                     s.text + s.text, {s.text}});
            }
            engine.summary.checkedCount++;
            engine.summary.originalCount += s.hits == 0;
            engine.segments.push_back(std::move(s));
        }
        engine.summary.outcome = RunOutcome::Scored;
        engine.summary.segmentTotal = segments;
        engine.summary.caption = scoreCaption(engine.summary.originalCount, engine.summary.checkedCount);
        record.report.engines.push_back(std::move(engine));
        record.hosts[key] = std::string("https://") + key + ".example";
    }
    return record;
}

} // namespace

int main() {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("history.sqlite");
    constexpr int Checks = 10000;
    {
        OpenedHistory opened = openHistory(path);
        if (!opened.error.ok()) {
            std::fprintf(stderr, "cannot open the history: %s\n", opened.error.detail.c_str());
            return 1;
        }
        const auto start = Clock::now();
        for (int check = 0; check < Checks; ++check) {
            if (!opened.store->record(makeCheck(check, 20)).error.ok()) {
                std::fprintf(stderr, "recording failed\n");
                return 1;
            }
        }
        const double ms = msSince(start);
        std::printf("record %d checks of 20 segments x 5 engines: %.0f ms (%.2f ms a check)\n", Checks, ms, ms / Checks);
        // Recorded outside the timing and not checked. It is the large check read back at the end.
        opened.store->record(makeCheck(Checks, 1000));
        // Dereferences the stats without a check, so a failed stats call is not caught here.
        const HistoryStats stats = *opened.store->stats().value;
        std::printf("history: %lld checks, %lld readings, %.1f MB\n", static_cast<long long>(stats.checks),
                    static_cast<long long>(stats.readings), static_cast<double>(stats.bytesOnDisk) / 1e6);
    }

    // Output goes to /dev/null so the figure covers opening, listing and formatting but not a
    // terminal's drawing.
    std::FILE* sink = std::fopen("/dev/null", "w");
    HistoryCommand list;
    list.action = HistoryAction::List;
    for (const OutputFormat format : {OutputFormat::Text, OutputFormat::Json}) {
        list.format = format;
        // The best of five rounds leaves out one-off delays such as a cold file cache.
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {
            const auto start = Clock::now();
            runHistoryCommand(list, path, sink, stderr);
            best = std::min(best, msSince(start));
        }
        std::printf("history list%s of %d checks (open, list, print; best of 5): %.1f ms (goal: under 100 ms)\n",
                    format == OutputFormat::Json ? " --format json" : "", Checks + 1, best);
    }
    std::fclose(sink);

    OpenedHistory opened = openHistory(path);
    EngineProfile profile;
    profile.key = "baidu";
    profile.scheme = "https";
    profile.searchHost = "baidu.example";
    HistoryReadings readings(*opened.store, 7, 1797193800 + Checks);
    int found = 0;
    const auto lookups = Clock::now();
    for (int n = 0; n < 1000; ++n) {
        // n * 7 stays below 7,000 and n % 20 below 20, so every text asked for is a segment of a
        // recorded check.
        found += readings.reading(profile, segmentText(n * 7, n % 20)) ? 1 : 0;
    }
    std::printf("1,000 readings looked up (%d found): %.1f ms\n", found, msSince(lookups));

    const auto start = Clock::now();
    const HistoryResult<std::optional<CheckRecord>> past = opened.store->check(Checks + 1);
    // Prints 0 segments when the read fails or finds no check.
    std::printf("a past check of 1,000 segments x 5 engines read back: %.1f ms (%zu segments; goal for the window: "
                "under 1 s)\n",
                msSince(start), past.value && *past.value ? (*past.value)->report.engines[0].segments.size() : 0u);
    return 0;
}
