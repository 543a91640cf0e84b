// The command-line checker: what its arguments mean, how it reads the article, its outputs and exit
// statuses, its runs in process, and the built executable against local servers that answer,
// refuse, fail and stall.

#include "checks_test_support.h"

#include "../web/test_servers.h"

#include "app/cli_options.h"
#include "app/cli_run.h"
#include "checks/report_format.h"
#include "web/cookie_file.h"
#include "checks/sources.h"
#include "web/http_transfer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <regex>
#include <set>

namespace {

using namespace std::chrono_literals;

// ---- Arguments ------------------------------------------------------------------------------

TEST(CliArguments, Valid) {
    using V = std::vector<std::string>;
    // Each case is a trace name, the arguments as the shell would split them, and a check run on
    // the options that parse out of them.
    struct Case {
        const char* name;
        V args;
        std::function<void(const CliOptions&)> check;
    };
    const Case cases[] = {
        {"defaults",
         {},
         [](const CliOptions& o) {
             // The library among them; the checker leaves it out when it holds no article.
             EXPECT_EQ(o.engines, (V{"baidu", "google", "360", "sogou", "bing", "library"}));
             // Without --engines the default list applies and enginesChosen stays false, which is
             // how a default list is told apart from one the user wrote out in full.
             EXPECT_FALSE(o.enginesChosen);
             EXPECT_TRUE(o.library.empty());
             EXPECT_FALSE(o.addToLibrary);
             // segmentLength is an optional; left empty when no --segment-length is given.
             EXPECT_FALSE(o.segmentLength);
             EXPECT_EQ(o.encoding, InputEncoding::Auto);
             EXPECT_EQ(o.format, OutputFormat::Text);
             EXPECT_EQ(o.onBlock, BlockAnswer::Stop);
             EXPECT_TRUE(o.engineHosts.empty());
             // "-" is the input when no file is named, and the executable tests read the article
             // from standard input in that case.
             EXPECT_EQ(o.input, "-");
         }},
        {"an HTML page into a file",
         {"--format", "html", "--output", "report.html"},
         [](const CliOptions& o) {
             EXPECT_EQ(o.format, OutputFormat::Html);
             EXPECT_EQ(o.output, "report.html");
             EXPECT_EQ(o.input, "-");
         }},
        {"engines listed in any order run and print in the profiles' order",
         {"--engines", "sogou,baidu,360,baidu"},
         [](const CliOptions& o) {
             // Worked through: "sogou,baidu,360,baidu" loses the repeated baidu and is reordered
             // to the default list's order, baidu before 360 before sogou, whatever order the user
             // typed.
             EXPECT_EQ(o.engines, (V{"baidu", "360", "sogou"}));
             EXPECT_TRUE(o.enginesChosen);
         }},
        {"the library alone, another library",
         {"--engines", "library", "--library", "postgresql://team@db.example/articles"},
         [](const CliOptions& o) {
             EXPECT_EQ(o.engines, (V{"library"}));
             EXPECT_EQ(o.library, "postgresql://team@db.example/articles");
         }},
        {"every option, both spellings",
         {"--segment-length=20", "--encoding", "gbk", "--format=json", "--on-block", "continue", "--engine-host",
          "google=127.0.0.1:8080", "--engine-host=360=mirror.example", "article.txt"},
         [](const CliOptions& o) {
             // Both "--opt value" and "--opt=value" are accepted, and an --engine-host value
             // splits at its first '=' only, so "360=mirror.example" becomes engine 360 with host
             // mirror.example.
             EXPECT_EQ(o.segmentLength, 20);
             EXPECT_EQ(o.encoding, InputEncoding::Gbk);
             EXPECT_EQ(o.format, OutputFormat::Json);
             EXPECT_EQ(o.onBlock, BlockAnswer::Continue);
             EXPECT_EQ(o.engineHosts.at("google"), "127.0.0.1:8080");
             EXPECT_EQ(o.engineHosts.at("360"), "mirror.example");
             EXPECT_EQ(o.input, "article.txt");
         }},
        {"csv, utf-8, ipv6 host",
         {"--format", "csv", "--encoding", "utf-8", "--engine-host", "sogou=[::1]:81", "-"},
         [](const CliOptions& o) {
             EXPECT_EQ(o.format, OutputFormat::Csv);
             EXPECT_EQ(o.encoding, InputEncoding::Utf8);
             // A bracketed IPv6 literal with a port is kept as written, brackets included.
             EXPECT_EQ(o.engineHosts.at("sogou"), "[::1]:81");
             EXPECT_EQ(o.input, "-");
         }},
        {"routes, pace, cookie file and fixed addresses",
         {"--route", "google=browser", "--route=baidu=direct", "--route", "baidu=AUTO", "--pace", "1500", "--cookies",
          "/tmp/c.txt", "--resolve", "www.baidu.com:80:127.0.0.1", "--resolve=a.example.test:8080:::1", "--resolve",
          "b.example.test:443:[::1],127.0.0.2"},
         [](const CliOptions& o) {
             // Two keys, not three: baidu is given twice, the second time as AUTO in capitals, and
             // the map keeps one entry per engine.
             EXPECT_EQ(o.routes.size(), 2u);
             EXPECT_EQ(o.routes.at("google"), RouteChoice::Browser);
             EXPECT_EQ(o.routes.at("baidu"), RouteChoice::Auto); // the last one counts
             EXPECT_EQ(o.paceMs, 1500);
             EXPECT_EQ(o.cookieFile, "/tmp/c.txt");
             // --resolve entries are kept verbatim and in order; the ADDRESS part may itself hold
             // colons, as in a bare "::1" or a bracketed list of several addresses.
             EXPECT_EQ(o.resolve, (V{"www.baidu.com:80:127.0.0.1", "a.example.test:8080:::1",
                                     "b.example.test:443:[::1],127.0.0.2"}));
         }},
        {"no route, pace or cookie file given: the settings' and the default file",
         {"--pace", "0"},
         [](const CliOptions& o) {
             EXPECT_TRUE(o.routes.empty());
             EXPECT_EQ(o.paceMs, 0);
             EXPECT_EQ(o.cookieFile, "");
             // backOffMs is an optional that stays empty when --back-off is absent, unlike the
             // explicit "0" case below.
             EXPECT_EQ(o.backOffMs, std::nullopt);
         }},
        {"back-off bounds",
         {"--back-off", "500-8000"},
         [](const CliOptions& o) {
             // MIN-MAX parses into a pair of milliseconds, the smaller first; the reversed
             // "5000-1000" is rejected in the next test.
             EXPECT_EQ(o.backOffMs, (std::pair{500, 8000}));
         }},
        {"no back-off",
         {"--back-off=0"},
         [](const CliOptions& o) {
             // A lone "0" is accepted as a pair of zeros, while a lone "2000" is rejected in the
             // next test as needing MIN-MAX.
             EXPECT_EQ(o.backOffMs, (std::pair{0, 0}));
         }},
        {"a file named like an option after --",
         {"--", "--format"},
         [](const CliOptions& o) {
             // Everything after "--" is an operand, so a file may be named like an option.
             EXPECT_EQ(o.input, "--format");
         }},
        {"help",
         {"--help"},
         [](const CliOptions& o) {
             EXPECT_TRUE(o.help);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedCommandLine parsed = parseCommandLine(c.args);
        // An ASSERT inside the loop returns from the whole test, so a case that fails to parse
        // leaves the later cases unchecked.
        ASSERT_TRUE(parsed.options) << parsed.error;
        c.check(*parsed.options);
    }
}

TEST(CliArguments, WrongOnesAreExplained) {
    using V = std::vector<std::string>;
    struct Case {
        V args;
        // A substring the parser's error message must contain.
        const char* says;
    };
    const Case cases[] = {
        {{"--engines", "yahoo"}, "unknown engine 'yahoo'"},
        {{"--engines", ""}, "unknown engine ''"},
        {{"--engines"}, "needs a value"},
        {{"--segment-length", "0"}, "--segment-length"},
        {{"--segment-length", "-3"}, "--segment-length"},
        {{"--segment-length", "12a"}, "--segment-length"},
        {{"--encoding", "latin1"}, "--encoding"},
        {{"--format", "xml"}, "--format"},
        {{"--on-block", "retry"}, "--on-block"},
        {{"--engine-host", "yahoo=127.0.0.1"}, "ENGINE=HOST"},
        {{"--engine-host", "baidu"}, "ENGINE=HOST"},
        {{"--engine-host", "baidu=host/path"}, "not a host name"},
        {{"--engine-host", "baidu=127.0.0.1:0"}, "not a host name"},
        {{"--engine-host", "baidu=127.0.0.1:70000"}, "not a host name"},
        {{"--engine-host", "baidu="}, "not a host name"},
        {{"--route", "baidu"}, "--route needs ENGINE=auto|direct|browser"},
        {{"--route", "yahoo=auto"}, "--route needs"},
        {{"--route", "baidu=fast"}, "--route needs"},
        // The library searches no web: no host, route or proxy of its own.
        {{"--engine-host", "library=127.0.0.1"}, "ENGINE=HOST[:PORT] with ENGINE one of"},
        {{"--route", "library=direct"}, "--route needs"},
        {{"--proxy", "library=http://127.0.0.1:3128"}, "--proxy needs"},
        {{"--pace", "-1"}, "--pace"},
        {{"--pace", "1s"}, "--pace"},
        {{"--resolve", "www.baidu.com:80"}, "--resolve needs HOST:PORT:ADDRESS"},
        {{"--resolve", "www.baidu.com:http:127.0.0.1"}, "--resolve needs"},
        {{"--resolve", ":80:127.0.0.1"}, "--resolve needs"},
        // ADDRESS must be IP addresses: libcurl refused the whole list at every transfer.
        {{"--resolve", "h:80:127.0.0.1:8080"}, "IP addresses separated by commas (got 'h:80:127.0.0.1:8080')"},
        {{"--resolve", "h:80:127.0.0.$1"}, "IP addresses"},
        {{"--resolve", "h:80:[::1]hits"}, "IP addresses"},
        {{"--resolve", "h:80:localhost"}, "IP addresses"},
        {{"--resolve", "h:80:127.0.0.1,"}, "IP addresses"},
        {{"--resolve", "h:80:[127.0.0.1]"}, "IP addresses"},
        {{"--resolve", "h h:80:127.0.0.1"}, "IP addresses"},
        {{"--quiet"}, "unknown option '--quiet'"},
        {{"--back-off", "2000"}, "--back-off needs MIN-MAX"},
        {{"--back-off", "5000-1000"}, "--back-off needs"},
        {{"--back-off", "-1-100"}, "--back-off needs"},
        {{"--back-off", "0-4000000"}, "--back-off needs"},
        {{"--back-off", "1s-2s"}, "--back-off needs"},
        {{"a.txt", "b.txt"}, "more than one input file"},
    };
    for (const Case& c : cases) {
        // The cases carry no names, so the trace is built from the first one or two arguments; an
        // empty argument list gives an empty trace.
        SCOPED_TRACE(c.args.empty() ? std::string() : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const ParsedCommandLine parsed = parseCommandLine(c.args);
        // Each case must fail to parse, and the error need only contain the case's distinctive
        // words, so the rest of a message can change without touching these cases.
        EXPECT_FALSE(parsed.options);
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
    }
}

TEST(CliArguments, ArticleEncodings) {
    const std::string utf8 = "中文，abc";
    // The GBK form of the sample is the expected article in every case but the one that reads GBK
    // bytes as UTF-8.
    const GbkText gb = gbk(utf8);
    struct Case {
        const char* name;
        std::string bytes;
        InputEncoding encoding;
        GbkText article;
    };
    // Auto accepts a UTF-8 byte-order mark and falls back to GBK when the bytes are not valid
    // UTF-8; forcing UTF-8 on GBK bytes still yields an article, whatever utf8ToGbk makes of them;
    // a zero byte ends the article, so the "x" after it is dropped.
    const Case cases[] = {
        {"auto, utf-8", utf8, InputEncoding::Auto, gb},
        {"auto, utf-8 with a byte order mark", "\xEF\xBB\xBF" + utf8, InputEncoding::Auto, gb},
        {"auto, gbk (not valid utf-8)", gb, InputEncoding::Auto, gb},
        {"gbk as told", gb, InputEncoding::Gbk, gb},
        {"utf-8 as told", utf8, InputEncoding::Utf8, gb},
        {"utf-8 as told, but gbk: not characters", gb, InputEncoding::Utf8, utf8ToGbk(gb)},
        {"a zero byte ends the text", utf8 + std::string(1, '\0') + "x", InputEncoding::Auto, gb},
        {"empty", "", InputEncoding::Auto, ""},
        // A file in code page 936 writes the euro sign as one byte; the text holds it as two.
        {"gbk with a euro sign", "\x80" + gb, InputEncoding::Auto, gbk("€" + utf8)},
        {"utf-8 with a euro sign", "€" + utf8, InputEncoding::Auto, gbk("€" + utf8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // articleFromBytes returns the article as GBK text in every case, whichever encoding the
        // input came in.
        EXPECT_EQ(articleFromBytes(c.bytes, c.encoding), c.article);
    }
}

// What --help must tell: every option, the JSON fields and every exit status.
TEST(CliArguments, HelpSaysItAll) {
    const std::string help = usageText();
    // The "\n  0 " style entries check that each exit status starts its own line, indented two
    // spaces, so the numbers are found as a list and not anywhere in the prose.
    for (const char* expected : {"--engines LIST",
                                 "--segment-length N",
                                 "--encoding ENC",
                                 "--format FMT",
                                 "--on-block ANSWER",
                                 "--engine-host ENGINE=HOST[:PORT]",
                                 "--output FILE",
                                 "--route ENGINE=ROUTE",
                                 "--pace MS",
                                 "--back-off MIN-MAX",
                                 "--verbose",
                                 "webengine.log",
                                 "suspended",
                                 "byte-order mark",
                                 "--cookies FILE",
                                 "--resolve HOST:PORT:ADDRESS",
                                 "HTML output",
                                 "-h,--help",
                                 "\"checked\", \"unchecked\", \"total\"",
                                 "\"stopped\"",
                                 "\"state\"",
                                 "\"failure\"",
                                 "no-highlight",
                                 "too-large",
                                 "undecodable",
                                 "network",
                                 "state,hits,address,failure,source",
                                 "\"sources\"",
                                 "\"share\"",
                                 "top 5 sources",
                                 "\n  0 ",
                                 "\n  2 ",
                                 "\n  3 ",
                                 "\n  4 ",
                                 "\n  130 "}) {
        // The whole help text is printed on failure so the missing phrase can be seen in context.
        EXPECT_NE(help.find(expected), std::string::npos) << expected << "\nin:\n" << help;
    }
}

// ---- Outputs --------------------------------------------------------------------------------

SegmentResult segmentOf(int row, std::string_view utf8, SegmentState state, int hits, GbkText address,
                        FetchFailure failure = FetchFailure::None) {
    // Builds one segment's result from UTF-8 text, converting it to GBK as the report holds it;
    // the failure defaults to none for checked segments.
    SegmentResult s;
    s.row = row;
    s.text = gbk(utf8);
    s.state = state;
    s.hits = hits;
    s.queryAddress = std::move(address);
    s.failure = failure;
    return s;
}

// Builds an engine report and fills its summary by the counting rule: a segment is checked unless
// Unchecked, original when it is Hits with zero hits, and reworded when it also carries a
// rewording.
EngineReport engineReport(const char* key, std::string_view tabUtf8, RunOutcome outcome,
                          std::vector<SegmentResult> segments, int total) {
    EngineReport engine;
    engine.key = key;
    engine.tabText = gbk(tabUtf8);
    // Only an empty article leaves an engine not started; every other outcome counts as a run that
    // began.
    engine.started = outcome != RunOutcome::EmptyArticle;
    engine.finished = true;
    engine.summary.outcome = outcome;
    engine.summary.segmentTotal = total;
    // The counting reads the segments before they are moved into the report below, so this loop
    // must come first.
    for (const SegmentResult& s : segments) {
        if (s.state != SegmentState::Unchecked) {
            ++engine.summary.checkedCount;
            engine.summary.originalCount += s.state == SegmentState::Hits && s.hits == 0;
            engine.summary.rewordedCount += s.reworded ? 1 : 0;
        }
    }
    // Captions and grade are set only for a scored run; the other outcomes keep them empty, which
    // the JSON prints as null.
    if (outcome == RunOutcome::Scored) {
        engine.summary.caption = scoreCaption(engine.summary.originalCount, engine.summary.checkedCount);
        engine.summary.grade = scoreGrade(scorePercent(engine.summary.originalCount, engine.summary.checkedCount));
        // The reworded caption counts originals less the reworded ones: in the sample 2 originals,
        // 1 reworded and 4 checked give 1 of 4, that is 25%, beside the plain 50%.
        engine.summary.rewordedCaption = scoreCaption(engine.summary.originalCount - engine.summary.rewordedCount,
                                                      engine.summary.checkedCount);
    }
    engine.segments = std::move(segments);
    return engine;
}

// Baidu: 2 original of 4 checked, 1 unchecked (a hit, an original page with a comma in its address,
// a page without highlights, an original page, a timeout); 360 without text; Sogou stopped at a refusal of its first
// segment; Google with every segment unchecked.
// Segment 4 of Baidu's is original by the literal rule, but a result holds it reworded.
CheckReport sampleReport() {
    CheckReport report;
    // articleChars is set by hand here, not derived from the segments; the formats print the
    // number they are given.
    report.articleChars = 21;
    SegmentResult reworded = segmentOf(4, "风雨声", SegmentState::Hits, 0, "http://h/s?wd=%B7%E7");
    // Similarity, title, address and passage of the find; the outputs print the similarity with
    // four decimals, so 0.52631 appears as 0.5263.
    reworded.reworded = RewordedFind{0.52631, gbk("风雨,记"), "http://r/", gbk("风与雨声")};
    report.engines.push_back(
        engineReport("baidu", "百度", RunOutcome::Scored,
                     {segmentOf(1, "春眠\r\n不觉晓", SegmentState::Hits, 1, "http://h/s?wd=%B4%BA"),
                      segmentOf(2, "处处\"闻\",啼鸟", SegmentState::Hits, 0, "http://h/s?wd=%B4%A6,x"),
                      segmentOf(3, "夜来", SegmentState::NoHighlight, 0, "http://h/s?wd=%D2%B9"), reworded,
                      segmentOf(5, "花落", SegmentState::Unchecked, 0, "http://h/s?wd=%BB%A8", FetchFailure::TimedOut)},
                     5));
    // The second segment's reading came from an earlier check.
    report.engines.back().segments[1].readAt = 1797193800;
    // A reused reading carries the time it was read, which JSON and text print as an ISO 8601 UTC
    // time.
    report.engines.back().segments[1].reused = true;
    // No segments and a total of 0, so this engine adds no rows to the CSV and an empty segments
    // list to the JSON.
    report.engines.push_back(engineReport("360", "360", RunOutcome::NoText, {}, 0));
    EngineReport sogou = engineReport(
        "sogou", "搜狗", RunOutcome::Stopped,
        {segmentOf(1, "春眠", SegmentState::Unchecked, 0, "http://h/web?query=x", FetchFailure::Refused)}, 2);
    // engineReport leaves the stop reason and failure at their defaults, so a stopped run sets
    // them here.
    sogou.summary.stopReason = StopReason::Refused;
    sogou.summary.stopFailure = FetchFailure::Refused;
    // The opened address is what makes the text output add the line telling the user which address
    // to open in a browser.
    sogou.openedAddress = "http://h/web?query=x";
    report.engines.push_back(sogou);
    report.engines.push_back(engineReport(
        "google", "谷歌", RunOutcome::Unchecked,
        {segmentOf(1, "春眠", SegmentState::Unchecked, 0, "http://h/search?q=1", FetchFailure::EmptyPage),
         segmentOf(2, "处处", SegmentState::Unchecked, 0, "http://h/search?q=2", FetchFailure::HostNotFound)},
        2));
    return report;
}

TEST(CliOutput, Json) {
    // Points to note in the expected document: a page without highlights has null hits and null
    // address even though an address was set; unchecked rows keep their address but null hits; CR,
    // LF and quotes in text are escaped; Sogou shows unchecked 1 of total 2, so unchecked counts
    // listed rows, not total minus checked.
    EXPECT_EQ(
        formatJson(sampleReport()),
        "{\"article_chars\": 21, \"engines\": ["
        "{\"engine\": \"baidu\", \"status\": \"scored\", \"stopped\": null, \"score\": \"50%\", "
        "\"grade\": \"别灰心额，还需努力\", \"reworded_score\": \"25%\", \"checked\": 4, \"unchecked\": 1, \"total\": 5, \"segments\": ["
        "{\"row\": 1, \"text\": \"春眠\\r\\n不觉晓\", \"state\": \"hits\", \"hits\": 1, "
        "\"address\": \"http://h/s?wd=%B4%BA\", \"failure\": null, \"sources\": [], \"reworded\": null, \"read_at\": null, \"reused\": false, \"source\": null}, "
        "{\"row\": 2, \"text\": \"处处\\\"闻\\\",啼鸟\", \"state\": \"hits\", \"hits\": 0, "
        "\"address\": \"http://h/s?wd=%B4%A6,x\", \"failure\": null, \"sources\": [], \"reworded\": null, "
        "\"read_at\": \"2026-12-13T20:30:00Z\", \"reused\": true, \"source\": null}, "
        "{\"row\": 3, \"text\": \"夜来\", \"state\": \"no-highlight\", \"hits\": null, \"address\": null, "
        "\"failure\": null, \"sources\": [], \"reworded\": null, \"read_at\": null, \"reused\": false, \"source\": null}, "
        "{\"row\": 4, \"text\": \"风雨声\", \"state\": \"hits\", \"hits\": 0, "
        "\"address\": \"http://h/s?wd=%B7%E7\", \"failure\": null, \"sources\": [], \"reworded\": "
        "{\"similarity\": 0.5263, \"title\": \"风雨,记\", \"address\": \"http://r/\", \"passage\": \"风与雨声\"}, "
        "\"read_at\": null, \"reused\": false, \"source\": null}, "
        "{\"row\": 5, \"text\": \"花落\", \"state\": \"unchecked\", \"hits\": null, "
        "\"address\": \"http://h/s?wd=%BB%A8\", \"failure\": \"timeout\", \"sources\": [], \"reworded\": null, \"read_at\": null, \"reused\": false, \"source\": null}], \"sources\": []}, "
        "{\"engine\": \"360\", \"status\": \"no-text\", \"stopped\": null, \"score\": null, \"grade\": null, "
        "\"reworded_score\": null, \"checked\": 0, \"unchecked\": 0, \"total\": 0, \"segments\": [], \"sources\": []}, "
        "{\"engine\": \"sogou\", \"status\": \"stopped\", \"stopped\": \"refused\", \"score\": null, "
        "\"grade\": null, \"reworded_score\": null, \"checked\": 0, \"unchecked\": 1, \"total\": 2, \"segments\": ["
        "{\"row\": 1, \"text\": \"春眠\", \"state\": \"unchecked\", \"hits\": null, "
        "\"address\": \"http://h/web?query=x\", \"failure\": \"refused\", \"sources\": [], \"reworded\": null, \"read_at\": null, \"reused\": false, \"source\": null}], \"sources\": []}, "
        "{\"engine\": \"google\", \"status\": \"unchecked\", \"stopped\": null, \"score\": null, \"grade\": null, "
        "\"reworded_score\": null, \"checked\": 0, \"unchecked\": 2, \"total\": 2, \"segments\": ["
        "{\"row\": 1, \"text\": \"春眠\", \"state\": \"unchecked\", \"hits\": null, "
        "\"address\": \"http://h/search?q=1\", \"failure\": \"empty\", \"sources\": [], \"reworded\": null, \"read_at\": null, \"reused\": false, \"source\": null}, "
        "{\"row\": 2, \"text\": \"处处\", \"state\": \"unchecked\", \"hits\": null, "
        "\"address\": \"http://h/search?q=2\", \"failure\": \"dns\", \"sources\": [], \"reworded\": null, \"read_at\": null, \"reused\": false, \"source\": null}], \"sources\": []}], "
        "\"sources\": []}\n");
}

// Control characters and bytes that are not GBK still give a document that a JSON parser reads.
TEST(CliOutput, JsonOfAwkwardTextParses) {
    CheckReport report;
    report.engines.push_back(engineReport(
        "baidu", "百度", RunOutcome::Scored,
        {segmentOf(1, std::string("\x01\t\\\x7f") + "\xFF\xFE", SegmentState::Hits, 0, "http://h/\"")}, 1));
    // Parsing with exceptions off yields a discarded value on malformed input, which the next line
    // checks instead of letting the test throw.
    const auto parsed = nlohmann::json::parse(formatJson(report), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_EQ(parsed["engines"][0]["segments"][0]["address"], "http://h/\"");
    // Only the first four bytes are compared: the control bytes and backslash must come back
    // unchanged, while the two bytes that are not GBK need only leave the document parseable.
    EXPECT_EQ(parsed["engines"][0]["segments"][0]["text"].get<std::string>().substr(0, 4), "\x01\t\\\x7f");
}

TEST(CliOutput, Csv) {
    // A cell is quoted when it holds CR, LF, a comma or a quote, and quotes inside are doubled;
    // unchecked and no-highlight rows leave hits empty, and the rewording's source cell is the
    // title and address joined by a space.
    EXPECT_EQ(formatCsv(sampleReport()), "engine,row,text,state,hits,address,failure,source,reworded_similarity,reworded_source,reworded_passage\r\n"
                                         "baidu,1,\"春眠\r\n不觉晓\",hits,1,http://h/s?wd=%B4%BA,,,,,\r\n"
                                         "baidu,2,\"处处\"\"闻\"\",啼鸟\",hits,0,\"http://h/s?wd=%B4%A6,x\",,,,,\r\n"
                                         "baidu,3,夜来,no-highlight,,,,,,,\r\n"
                                         "baidu,4,风雨声,hits,0,http://h/s?wd=%B7%E7,,,0.5263,\"风雨,记 http://r/\",风与雨声\r\n"
                                         "baidu,5,花落,unchecked,,http://h/s?wd=%BB%A8,timeout,,,,\r\n"
                                         "sogou,1,春眠,unchecked,,http://h/web?query=x,refused,,,,\r\n"
                                         "google,1,春眠,unchecked,,http://h/search?q=1,empty,,,,\r\n"
                                         "google,2,处处,unchecked,,http://h/search?q=2,dns,,,,\r\n");
}

// The CSV of a check (--format csv and the window's export) writes its cells as summary.csv does: a
// segment or address that begins like a formula reads as text in a spreadsheet program.
TEST(CliOutput, CsvCellsAreNeverFormulas) {
    CheckReport report;
    report.engines.push_back(engineReport("baidu", "百度", RunOutcome::Scored,
                                          {segmentOf(1, "=1+1", SegmentState::NoHighlight, 0, ""),
                                           segmentOf(2, "-2,\"x\"", SegmentState::NoHighlight, 0, ""),
                                           segmentOf(3, "@A1", SegmentState::Hits, 0, "+http://h/")},
                                          3));
    // A cell beginning with =, -, @ or + gets a leading apostrophe, and quoting is applied after
    // that prefix, as row 2 shows with its comma and quotes.
    EXPECT_EQ(formatCsv(report), "engine,row,text,state,hits,address,failure,source,reworded_similarity,reworded_source,reworded_passage\r\n"
                                 "baidu,1,'=1+1,no-highlight,,,,,,,\r\n"
                                 "baidu,2,\"'-2,\"\"x\"\"\",no-highlight,,,,,,,\r\n"
                                 "baidu,3,'@A1,hits,0,'+http://h/,,,,,\r\n");
}

TEST(CliOutput, TextShowsRowsValuesCoverageAndFailures) {
    const std::string text = formatText(sampleReport());
    // The text form shows a CR LF inside a segment as ↵, right-aligns row and hits in six columns,
    // writes "-" for a page without highlights and "?" for an unchecked segment, and marks the
    // score with "*" when some segments went unchecked.
    for (const char* expected :
         {"百度 (baidu)", "     1     1  春眠↵不觉晓", "http://h/s?wd=%B4%BA", "     3     -  夜来",
          "     5     ?  花落\n              unchecked: no answer in time (timeout)\n              "
          "http://h/s?wd=%BB%A8",
          "Originality: 50%*  别灰心额，还需努力  (4 of 5 segments checked, 1 unchecked)\n"
          "Originality counting rewordings: 25%  (1 segment reworded)",
          "     4     0  风雨声\n              reworded (similarity 0.5263): 风与雨声\n              in 风雨,记 http://r/",
          "360 (360)",
          "no Chinese text", "搜狗 (sogou)",
          "Originality: none, stopped at segment 1 by a block: refused by the engine (refused); 0 of 2 segments "
          "checked, 1 unchecked\n",
          "Open this address in a browser to pass the engine's check: http://h/web?query=x",
          "unchecked: host not found (dns)",
          "Originality: none, no segment could be checked (0 of 2 segments checked, 2 unchecked)",
          "     2     0  处处\"闻\",啼鸟\n              reused: read 2026-12-13T20:30:00Z\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
    }
    // A row without highlights must not be followed by its address line, since its JSON address is
    // null too.
    EXPECT_EQ(text.find("     3     -  夜来\n              http"), std::string::npos)
        << "a page without highlights shows no address, as in the grid";
}

TEST(CliOutput, Names) {
    EXPECT_EQ(statusName(RunOutcome::Scored), "scored");
    EXPECT_EQ(statusName(RunOutcome::Stopped), "stopped");
    EXPECT_EQ(statusName(RunOutcome::Unchecked), "unchecked");
    EXPECT_EQ(statusName(RunOutcome::NoText), "no-text");
    // An empty article and an article without Chinese text share the one status name.
    EXPECT_EQ(statusName(RunOutcome::EmptyArticle), "no-text");
    // No stop reason maps to an empty name rather than a placeholder.
    EXPECT_EQ(stopReasonName(StopReason::None), "");
    EXPECT_EQ(stopReasonName(StopReason::Refused), "refused");
    EXPECT_EQ(stopReasonName(StopReason::Network), "network");
    EXPECT_EQ(stopReasonName(StopReason::User), "user");
    EXPECT_EQ(segmentStateName(SegmentState::Hits), "hits");
    EXPECT_EQ(segmentStateName(SegmentState::NoHighlight), "no-highlight");
    EXPECT_EQ(segmentStateName(SegmentState::Unchecked), "unchecked");
}

TEST(CliOutput, ExitStatuses) {
    // An engine stopped at its first of two segments, with the given reason and failure; the
    // failure is also the segment's own.
    auto stopped = [](StopReason reason, FetchFailure failure) {
        EngineReport engine = engineReport("baidu", "百度", RunOutcome::Stopped,
                                           {segmentOf(1, "春眠", SegmentState::Unchecked, 0, {}, failure)}, 2);
        engine.summary.stopReason = reason;
        engine.summary.stopFailure = failure;
        return engine;
    };
    // An engine whose every segment went unchecked, numbered from 1 by the list's current size,
    // one segment per failure given.
    auto unchecked = [](std::vector<FetchFailure> failures) {
        std::vector<SegmentResult> segments;
        for (const FetchFailure failure : failures) {
            segments.push_back(segmentOf(static_cast<int>(segments.size()) + 1, "春眠", SegmentState::Unchecked, 0,
                                         "http://h/", failure));
        }
        return engineReport("baidu", "百度", RunOutcome::Unchecked, segments, static_cast<int>(failures.size()));
    };
    const CheckReport sample = sampleReport();
    struct Case {
        const char* name;
        std::vector<EngineReport> engines;
        int status;
    };
    // Read together the cases show the precedence: a user stop gives 130 over a network failure's
    // 4, which beats a refusal's 3, and an empty page counts as a refusal; a scored run with an
    // unchecked timeout still exits 0.
    const Case cases[] = {
        {"no engine", {}, 0},
        {"scored with an unchecked segment", {sample.engines[0]}, 0},
        {"no text", {sample.engines[1]}, 0},
        {"empty article", {engineReport("360", "360", RunOutcome::EmptyArticle, {}, 0)}, 0},
        {"stopped at a refusal", {stopped(StopReason::Refused, FetchFailure::Refused)}, 3},
        {"stopped at an empty page", {stopped(StopReason::Refused, FetchFailure::EmptyPage)}, 3},
        {"stopped at a network failure", {stopped(StopReason::Network, FetchFailure::TimedOut)}, 4},
        {"stopped by the user", {stopped(StopReason::User, FetchFailure::Stopped)}, 130},
        {"every segment refused or empty", {unchecked({FetchFailure::Refused, FetchFailure::EmptyPage})}, 3},
        {"every segment unchecked, one in the network",
         {unchecked({FetchFailure::Refused, FetchFailure::HostNotFound})},
         4},
        {"scored beside a refusal", {sample.engines[0], stopped(StopReason::Refused, FetchFailure::Refused)}, 3},
        {"a refusal beside a network failure",
         {stopped(StopReason::Refused, FetchFailure::Refused),
          stopped(StopReason::Network, FetchFailure::ConnectFailed)},
         4},
        {"a user stop beside a network failure",
         {stopped(StopReason::Network, FetchFailure::ConnectFailed), stopped(StopReason::User, FetchFailure::Stopped)},
         130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckReport report;
        report.engines = c.engines;
        EXPECT_EQ(exitStatus(report), c.status);
    }
}

// ---- Runs -----------------------------------------------------------------------------------

// Each engine's first query waits at the server until every engine of the run has sent one.
struct Rendezvous {
    // Holds each engine's first query at the fake server until the expected number of distinct
    // engines have arrived, proving they query at once rather than in turn.
    explicit Rendezvous(std::size_t engines) : expected(engines) {}
    // Repeated queries from one engine count once because seen is a set; once enough engines are
    // seen the predicate is true, so later arrivals return without waiting.
    void arrive(EngineId engine) {
        std::unique_lock lock(mutex);
        seen.insert(engine);
        arrived.notify_all();
        // wait_for with a predicate returns the predicate's value when the 15 s run out, so a
        // false result means this engine waited alone; the flag is atomic because server threads
        // set it while the test thread reads it.
        if (!arrived.wait_for(lock, 15s, [&] { return seen.size() >= expected; })) {
            metTogether = false;
        }
    }
    std::size_t expected;
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<EngineId> seen;
    std::atomic<bool> metTogether{true};
};

// Segment i of the article has a hit when i is in hitSegments; Sogou answers 429 when sogouBlocks.
EngineScript cliScript(const TestArticle& article, std::set<int> hitSegments, Rendezvous* rendezvous,
                       bool sogouBlocks = false) {
    // Serves one results page per query: the segment's first five characters as a highlight, plus
    // its first six when the segment is listed as a hit; the runs expect only the six-character
    // highlight to count, so a listed segment gets hits equal to the engine's pages and the others
    // 0.
    return [article, hitSegments, rendezvous, sogouBlocks](const EngineQuery& q) -> Reply {
        // A query that names no engine gets a plain 404 instead of a results page.
        if (!q.engine) {
            return Reply{404, "text/plain", "no such page", {}};
        }
        // The rendezvous comes before the Sogou block, so a blocked engine still counts as having
        // arrived.
        if (rendezvous) {
            rendezvous->arrive(*q.engine);
        }
        if (sogouBlocks && q.engine == EngineId::Sogou) {
            return Reply{429, "text/html", "", {}};
        }
        const int i = article.indexOf(q.text);
        // Text that is none of the article's segments gets a 404 rather than a page.
        if (i < 0) {
            return Reply{404, "text/plain", "no such segment", {}};
        }
        const std::string& segment = article.segments[static_cast<std::size_t>(i)];
        std::vector<std::string> highlights = {leadingChars(segment, 5)};
        if (hitSegments.count(i)) {
            highlights.push_back(leadingChars(segment, 6));
        }
        return Reply{200, "text/html; charset=utf-8", resultsPage(*q.engine, highlights), {}};
    };
}

// Records what a run reports; the mutex is needed because engines run at once and report from
// their own threads.
class RecordingProgress : public ProgressSink {
public:
    void started(const std::string& engine, int total) override {
        std::lock_guard lock(mutex);
        totals[engine] = total;
    }
    void segment(const std::string& engine, int) override {
        std::lock_guard lock(mutex);
        ++segments[engine];
    }
    void message(const std::string& engine, const GbkText&) override {
        std::lock_guard lock(mutex);
        messages.push_back(engine);
    }
    void question(const std::string& engine, const RunQuestion& q, bool goOn) override {
        std::lock_guard lock(mutex);
        // Each question is kept as "engine row failure on|stop", so a test can compare the whole
        // sequence of questions as strings.
        questions.push_back(engine + " " + std::to_string(q.row) + " " + std::string(failureKey(q.failure)) +
                            (goOn ? " on" : " stop"));
    }
    void opened(const std::string& engine, const GbkText& address) override {
        std::lock_guard lock(mutex);
        openedAddresses.push_back(engine + " " + address);
    }
    void finished(const EngineReport& report) override {
        std::lock_guard lock(mutex);
        finishedEngines.push_back(report.key);
    }
    std::mutex mutex;
    std::map<std::string, int> totals;
    std::map<std::string, int> segments;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> openedAddresses;
    std::vector<std::string> finishedEngines;
};

// The four engines these runs were written for, unless args choose others, at the test host.
CliOptions optionsFor(const std::string& host, std::vector<std::string> args) {
    args.insert(args.begin(), {"--engines", "baidu,google,360,sogou"});
    for (const char* key : {"baidu", "google", "360", "sogou"}) {
        args.push_back(std::string("--engine-host=") + key + "=" + host);
    }
    const ParsedCommandLine parsed = parseCommandLine(args);
    EXPECT_TRUE(parsed.options) << parsed.error;
    return parsed.options.value_or(CliOptions{});
}

// A profile pointed at the test host over plain http, so a test can build the same query addresses
// the run builds and compare them.
EngineProfile profileAt(const char* key, const std::string& host) {
    EngineProfile profile = *findProfile(key);
    profile.searchHost = host;
    profile.scheme = "http";
    return profile;
}

TEST(CliRun, FourEnginesAtOnceInTheProfilesOrder) {
    const TestArticle article(3, 10);
    Rendezvous rendezvous(4);
    FakeEngines engines(cliScript(article, {0}, &rendezvous));
    RecordingProgress progress;
    const CheckReport report =
        runChecks(optionsFor(engines.host(), {"--segment-length", "10"}), article.text(), "/nonexistent.ini", progress);
    EXPECT_TRUE(rendezvous.metTogether) << "the engines did not query at the same time";
    // 3 segments of 10 characters make 30.
    EXPECT_EQ(report.articleChars, 30);
    ASSERT_EQ(report.engines.size(), 4u);
    const char* keys[] = {"baidu", "google", "360", "sogou"};
    for (std::size_t e = 0; e < 4; ++e) {
        const EngineReport& result = report.engines[e];
        SCOPED_TRACE(keys[e]);
        EXPECT_EQ(result.key, keys[e]);
        EXPECT_EQ(result.summary.outcome, RunOutcome::Scored);
        // One hit among three checked leaves 2 originals of 3, shown as 66.67%.
        EXPECT_EQ(result.summary.caption, "66.67%");
        EXPECT_EQ(result.summary.grade, gbk("已经合格，有待提升"));
        const EngineProfile profile = profileAt(keys[e], engines.host());
        ASSERT_EQ(result.segments.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const SegmentResult& s = result.segments[static_cast<std::size_t>(i)];
            EXPECT_EQ(s.row, i + 1);
            EXPECT_EQ(s.text, gbk(article.segments[static_cast<std::size_t>(i)]));
            EXPECT_EQ(s.state, SegmentState::Hits);
            // Segment 0 was scripted as a hit on every page, so its hits equal the engine's pages
            // per segment; the others have 0.
            EXPECT_EQ(s.hits, (i == 0 ? profile.pagesPerSegment : 0));
            EXPECT_EQ(s.queryAddress, buildQueryAddress(profile, s.text, profile.pagesPerSegment));
        }
        EXPECT_EQ(progress.totals[keys[e]], 3);
        EXPECT_EQ(progress.segments[keys[e]], 3);
    }
    EXPECT_EQ(progress.finishedEngines.size(), 4u);
    EXPECT_EQ(exitStatus(report), 0);
}

// A refusal: stop ends Sogou's run at once (and hands its address to the browser); continue leaves
// every segment unchecked, so the run has no value either.
TEST(CliRun, RefusalStopsOrGoesOnAsTold) {
    const TestArticle article(2, 10);
    // Sogou answers every query with 429 and no engine waits for the others, since no rendezvous
    // is passed.
    FakeEngines engines(cliScript(article, {}, nullptr, true));
    for (const char* answer : {"stop", "continue"}) {
        SCOPED_TRACE(answer);
        const bool stop = std::string(answer) == "stop";
        RecordingProgress progress;
        const CheckReport report = runChecks(
            optionsFor(engines.host(), {"--engines", "sogou,baidu", "--segment-length", "10", "--on-block", answer}),
            article.text(), {}, progress);
        ASSERT_EQ(report.engines.size(), 2u);
        // Sogou was listed first, yet Baidu is engine 0, as reports follow the profiles' order.
        EXPECT_EQ(report.engines[0].summary.outcome, RunOutcome::Scored); // Baidu is not refused
        const EngineReport& sogou = report.engines[1];
        EXPECT_EQ(sogou.summary.outcome, stop ? RunOutcome::Stopped : RunOutcome::Unchecked);
        EXPECT_EQ(sogou.summary.stopReason, stop ? StopReason::Refused : StopReason::None);
        EXPECT_EQ(sogou.summary.caption, "");
        // Exit status 3 either way: stopping ends at a refusal, and going on leaves every segment
        // unchecked as refused.
        EXPECT_EQ(exitStatus(report), 3);
        const EngineProfile profile = profileAt("sogou", engines.host());
        // The refused page is the first page of the first segment, hence page 1 in the address.
        const GbkText first = buildQueryAddress(profile, gbk(article.segments[0]), 1);
        EXPECT_EQ(sogou.openedAddress, stop ? first : GbkText{});
        // Stopping keeps only the segment under way; going on records every segment, each refused.
        ASSERT_EQ(sogou.segments.size(), stop ? 1u : 2u);
        for (const SegmentResult& s : sogou.segments) {
            EXPECT_EQ(s.state, SegmentState::Unchecked);
            EXPECT_EQ(s.failure, FetchFailure::Refused);
            EXPECT_EQ(s.queryAddress, buildQueryAddress(profile, s.text, 1)) << "the address asked about is kept";
        }
        const std::vector<std::string> questions =
            stop ? std::vector<std::string>{"sogou 1 refused stop"}
                 : std::vector<std::string>{"sogou 1 refused on", "sogou 2 refused on"};
        EXPECT_EQ(progress.questions, questions);
    }
}

TEST(CliRun, ArticleWithoutTextIsNoText) {
    FakeEngines engines(cliScript(TestArticle(1, 10), {}, nullptr));
    // An empty article and one of ASCII only both end as no text; only the empty one sends one
    // message per engine, and neither sends any query.
    for (const GbkText& article : {GbkText{}, GbkText("only ASCII, 123")}) {
        RecordingProgress progress;
        const CheckReport report = runChecks(optionsFor(engines.host(), {}), article, {}, progress);
        ASSERT_EQ(report.engines.size(), 4u);
        for (const EngineReport& result : report.engines) {
            EXPECT_EQ(statusName(result.summary.outcome), "no-text");
            EXPECT_TRUE(result.segments.empty());
        }
        EXPECT_EQ(exitStatus(report), 0);
        EXPECT_EQ(progress.messages.size(), article.empty() ? 4u : 0u);
    }
    EXPECT_TRUE(engines.queries().empty());
}

// The simple page fetch, but giving up on a server that sends nothing for one second instead of
// thirty, so that a stalled server can be met in a test.
class QuickStallRoute : public PageRoute {
public:
    // Fetches over HTTP/1.0 without the system proxy and gives up after one second without data;
    // the failure is always copied, the page fields only when the transfer succeeded.
    FetchedPage fetch(const EngineProfile&, const GbkText& address, std::stop_token stop) override {
        HttpTransfer request;
        request.url = address;
        request.http10 = true;
        request.useSystemProxy = false;
        request.stallTimeoutSeconds = 1;
        request.stop = std::move(stop);
        const HttpResult result = performTransfer(request);
        FetchedPage page;
        page.failure = result.failure;
        if (result.ok) {
            page.body = result.body;
            page.status = result.status;
            page.contentType = result.contentType;
            page.finalUrl = result.finalUrl;
        }
        return page;
    }
};

// A server that takes the request and never answers: the run tries once more after its pause, then
// answers the network question as told; the failure is a timeout, and the exit status 4.
TEST(CliRun, StalledServerTimesOut) {
    const TestArticle article(1, 10);
    // The server accepts the request and never answers, so each try can end only by the one-second
    // stall timeout.
    webtest::RawServer stalled([](const std::string&) { return webtest::RawResponse{"", true}; });
    for (const char* answer : {"stop", "continue"}) {
        SCOPED_TRACE(answer);
        const bool stop = std::string(answer) == "stop";
        RecordingProgress progress;
        const CheckReport report = runChecks(
            optionsFor("127.0.0.1:" + std::to_string(stalled.port()),
                       {"--engines", "baidu", "--segment-length", "10", "--on-block", answer}),
            article.text(), {}, progress, {}, [](const EngineProfile&) { return std::make_unique<QuickStallRoute>(); });
        ASSERT_EQ(report.engines.size(), 1u);
        const EngineReport& baidu = report.engines[0];
        EXPECT_EQ(baidu.summary.outcome, stop ? RunOutcome::Stopped : RunOutcome::Unchecked);
        EXPECT_EQ(baidu.summary.stopReason, stop ? StopReason::Network : StopReason::None);
        ASSERT_EQ(baidu.segments.size(), 1u);
        EXPECT_EQ(baidu.segments[0].failure, FetchFailure::TimedOut);
        EXPECT_EQ(exitStatus(report), 4);
        // One question only, about row 1's timeout, whichever answer was given.
        EXPECT_EQ(progress.questions,
                  std::vector<std::string>{std::string("baidu 1 timeout ") + (stop ? "stop" : "on")});
    }
    // Two runs of one page each, tried twice per run, make 4 requests.
    EXPECT_EQ(stalled.requests().size(), 4u) << "each run tried its page twice";
}

// A stop (Ctrl-C in the program) ends a run held by a server at once: the segment under way is left
// unchecked as stopped, the run says the user stopped it, and the exit status is 130.
TEST(CliRun, StopEndsTheRunsAtOnce) {
    const TestArticle article(2, 10);
    std::stop_source stop;
    // The server asks the run to stop as soon as a request reaches it, then holds the connection,
    // so the stop arrives while the fetch is under way.
    webtest::RawServer held([&stop](const std::string&) {
        stop.request_stop();
        return webtest::RawResponse{"", true};
    });
    RecordingProgress progress;
    const auto began = std::chrono::steady_clock::now();
    const CheckReport report = runChecks(
        optionsFor("127.0.0.1:" + std::to_string(held.port()), {"--engines", "sogou", "--segment-length", "10"}),
        article.text(), {}, progress, stop.get_token());
    // Five seconds bounds the run well short of any server timeout, showing the stop did not wait
    // for an answer.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s) << "the run waited for the server";
    ASSERT_EQ(report.engines.size(), 1u);
    const EngineReport& sogou = report.engines[0];
    EXPECT_EQ(sogou.summary.outcome, RunOutcome::Stopped);
    EXPECT_EQ(sogou.summary.stopReason, StopReason::User);
    // One segment only: the second is never started after the stop.
    ASSERT_EQ(sogou.segments.size(), 1u);
    EXPECT_EQ(sogou.segments[0].state, SegmentState::Unchecked);
    EXPECT_EQ(sogou.segments[0].failure, FetchFailure::Stopped);
    // A user stop asks no question.
    EXPECT_TRUE(progress.questions.empty());
    EXPECT_EQ(exitStatus(report), 130);
    EXPECT_NE(formatJson(report).find("\"status\": \"stopped\", \"stopped\": \"user\""), std::string::npos);
}

// What standard error shows: lines per event off a terminal; on a terminal, one line per engine
// redrawn in place, with messages printed above them.
TEST(CliRun, ProgressOnAStream) {
    // The same events are written once as plain lines and once as a terminal would see them.
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "not a terminal");
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        {
            StreamProgress progress(stream, terminal, {"baidu", "sogou"});
            progress.started("baidu", 2);
            progress.started("sogou", 2);
            progress.segment("baidu", 1);
            progress.segment("sogou", 1);
            RunQuestion block;
            block.kind = RunQuestion::Kind::Blocked;
            block.text = gbk("搜狗可能暂时屏蔽本机搜索\r\n\r\n点击");
            block.row = 1;
            block.failure = FetchFailure::Refused;
            // Answered with false, so the line for this question must say "stopping"; the question
            // for Baidu below passes true and says "going on".
            progress.question("sogou", block, false);
            progress.opened("sogou", "http://h/web?query=x");
            const EngineProfile baiduProfile = *findProfile("baidu");
            RunQuestion network = networkFailureQuestion(baiduProfile, FetchFailure::HostNotFound);
            network.row = 3;
            progress.question("baidu", network, true);
            EngineReport sogou;
            sogou.key = "sogou";
            sogou.summary.outcome = RunOutcome::Stopped;
            sogou.summary.stopReason = StopReason::Refused;
            progress.finished(sogou);
            EngineReport baidu;
            baidu.key = "baidu";
            baidu.summary.outcome = RunOutcome::Scored;
            baidu.summary.caption = "50%";
            baidu.summary.checkedCount = 2;
            baidu.summary.segmentTotal = 3;
            progress.finished(baidu);
        }
        std::rewind(stream);
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), stream)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(stream);
        for (const char* expected :
             {"sogou: segment 1: refused by the engine (refused), 搜狗可能暂时屏蔽本机搜索; stopping\n",
              "sogou: open this address in a browser to pass the engine's check: http://h/web?query=x\n",
              "baidu: segment 3: host not found (dns); going on\n", "sogou: stopped at a block",
              "baidu: done, 50%*, 2 of 3 segments checked"}) {
            EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
        }
        // ANSI escape sequences appear exactly when the stream is a terminal.
        EXPECT_EQ(text.find("\x1b[") != std::string::npos, terminal) << text;
        if (!terminal) {
            EXPECT_NE(text.find("baidu: 2 segments\n"), std::string::npos) << text;
        } else {
            // The last drawing ends with both engines' final states, one line each.
            const std::string tail = text.substr(text.rfind("\x1b[2A"));
            EXPECT_NE(tail.find("baidu: done, 50%*, 2 of 3 segments checked\n"), std::string::npos) << tail;
            EXPECT_NE(tail.find("sogou: stopped at a block\n"), std::string::npos) << tail;
        }
    }
}

// ---- The executable ---------------------------------------------------------------------------

struct Ran {
    // -1 when the program did not exit normally, for instance when ended by a signal.
    int status = -1;
    std::string out;
    std::string err;
};

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wraps the string in single quotes, writing each single quote inside as '\'' (close, escaped
// quote, reopen), so that "it's" becomes 'it'\''s' and the shell passes it through unchanged.
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Runs the executable with args and stdin, collecting its outputs and exit status. `prefix` comes
// before the program on the shell's command line (variables, a wrapper such as unshare).
Ran runProgram(const std::filesystem::path& program, const std::vector<std::string>& args, const std::string& input,
               const ScratchDir& dir, const std::string& prefix = {}) {
    // Standard input, output and error go through files in the scratch directory, overwritten on
    // each run.
    const auto in = dir.path() / "stdin";
    const auto out = dir.path() / "stdout";
    const auto err = dir.path() / "stderr";
    std::ofstream(in, std::ios::binary) << input;
    std::string command = prefix + shellQuoted(program.string());
    for (const auto& arg : args) {
        command += " " + shellQuoted(arg);
    }
    command += " <" + shellQuoted(in.string()) + " >" + shellQuoted(out.string()) + " 2>" + shellQuoted(err.string());
    // std::system runs the line through the shell, and its raw result is a wait status that the
    // macros below decode.
    const int raw = std::system(command.c_str());
    Ran ran;
    ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    ran.out = readAll(out);
    ran.err = readAll(err);
    return ran;
}

// A copy of the built executable in a directory of its own, with a settings file beside it that
// sets 10 characters per segment: the program must find its settings beside itself.
class InstalledProgram {
public:
    // Copies the built program into a fresh directory and puts a settings file beside it with
    // segments of 10 characters.
    InstalledProgram() {
        program_ = dir_.path() / "originality-cli";
        std::filesystem::copy_file(CLI_PATH, program_);
        settingsWithSegmentLength(dir_, "10");
    }
    Ran run(const std::vector<std::string>& args, const std::string& input = {}, const std::string& prefix = {}) {
        return runProgram(program_, args, input, dir_, prefix);
    }
    const std::filesystem::path& directory() const { return dir_.path(); }
    const std::filesystem::path& program() const { return program_; }

private:
    ScratchDir dir_;
    std::filesystem::path program_;
};

// The four engines these runs were written for (a later --engines chooses others), at the host.
std::vector<std::string> hostArgs(const std::string& host) {
    std::vector<std::string> args = {"--engines", "baidu,google,360,sogou"};
    for (const char* key : {"baidu", "google", "360", "sogou"}) {
        args.push_back("--engine-host");
        args.push_back(std::string(key) + "=" + host);
    }
    return args;
}

// The whole JSON document of a run where segment 1 has a hit on every engine.
std::string expectedJson(const std::string& host, const TestArticle& article) {
    // Builds the report the program should produce and formats it with the same formatter, so the
    // whole document can be compared at once.
    CheckReport report;
    for (const auto& s : article.segments) {
        // Counts three bytes per character, which matches segments made of three-byte UTF-8
        // characters.
        report.articleChars += static_cast<int>(s.size() / 3);
    }
    for (const EngineProfile& base : engineProfiles()) {
        const EngineProfile profile = profileAt(base.key.c_str(), host);
        std::vector<SegmentResult> segments;
        for (std::size_t i = 0; i < article.segments.size(); ++i) {
            const GbkText text = gbk(article.segments[i]);
            segments.push_back(segmentOf(static_cast<int>(i) + 1, article.segments[i], SegmentState::Hits,
                                         i == 0 ? profile.pagesPerSegment : 0,
                                         buildQueryAddress(profile, text, profile.pagesPerSegment)));
            // The results the script shows for the segment, each of the engine's pages.
            std::vector<SearchResult> shown;
            // Rebuilds each page the script would serve for this segment and reads it as the
            // program would, so the expected sources come from the same results.
            for (int page = 0; page < profile.pagesPerSegment; ++page) {
                FetchedPage served;
                served.status = 200;
                served.contentType = "text/html; charset=utf-8";
                served.body =
                    resultsPage(profile.id, i == 0 ? std::vector<std::string>{leadingChars(article.segments[i], 5),
                                                                              leadingChars(article.segments[i], 6)}
                                                   : std::vector<std::string>{leadingChars(article.segments[i], 5)});
                const PageText read = readFetchedPage(profile, served);
                shown.insert(shown.end(), read.results.begin(), read.results.end());
            }
            // The segment's sources are drawn from the results of all its pages together.
            segments.back().sources = segmentSources(text, shown);
        }
        report.engines.push_back(
            engineReport(profile.key.c_str(), "", RunOutcome::Scored, segments, static_cast<int>(segments.size())));
    }
    return formatJson(report);
}

// Every engine at once against the local server, the article from a file, segments of the length
// set in the settings file beside the program, the whole JSON document checked.
TEST(CliProgram, EveryEngineAtOnceToJson) {
    const TestArticle article(3, 10);
    // One arrival is expected per profile, since this run chooses every engine.
    Rendezvous rendezvous(engineProfiles().size());
    FakeEngines engines(cliScript(article, {0}, &rendezvous));
    InstalledProgram program;
    const auto file = program.directory() / "article.txt";
    // Leading spaces and a trailing CR LF around the article must not change its segments, as the
    // expected JSON is built from the bare article.
    std::ofstream(file, std::ios::binary) << "  " << article.utf8() << "\r\n";

    std::vector<std::string> args;
    std::string every;
    for (const EngineProfile& profile : engineProfiles()) {
        args.push_back("--engine-host=" + profile.key + "=" + engines.host());
        every += (every.empty() ? "" : ",") + profile.key;
    }
    // Those a first start leaves out too, without their own paces.
    args.insert(args.end(), {"--engines", every, "--pace", "0", "--format", "json", file.string()});
    const Ran ran = program.run(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(rendezvous.metTogether) << "the engines did not query at the same time";
    // Every checked row says when its page was read; the times aside, the document is as expected.
    const std::regex readingTime("\"read_at\": \"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"");
    const std::string expected = expectedJson(engines.host(), article);
    const std::regex checkedRow("\"state\": \"(hits|no-highlight)\"");
    const auto count = [](const std::string& text, const std::regex& pattern) {
        return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
    };
    // Each checked row must carry a reading time, so the count of times must equal the count of
    // checked rows in the expected document.
    EXPECT_EQ(count(ran.out, readingTime), count(expected, checkedRow));
    // With the times replaced by null, the output must match the expected document byte for byte.
    EXPECT_EQ(std::regex_replace(ran.out, readingTime, "\"read_at\": null"), expected);
    EXPECT_NE(ran.err.find("sogou: done, 66.67%"), std::string::npos) << ran.err;
}

TEST(CliProgram, GbkInputAndTextOutput) {
    const TestArticle article(2, 10);
    FakeEngines engines(cliScript(article, {0}, nullptr));
    InstalledProgram program;
    auto args = hostArgs(engines.host());
    args.insert(args.end(), {"--engines", "baidu"});
    // The article goes to standard input as GBK and no --format is given, so the output is text.
    const Ran ran = program.run(args, gbk(article.utf8()));
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("百度 (baidu)"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find(article.segments[1]), std::string::npos) << ran.out;
    // One hit in two checked segments gives 50%, with no "*" since nothing went unchecked.
    EXPECT_NE(ran.out.find("Originality: 50%  别灰心额，还需努力  (2 of 2 segments checked)"), std::string::npos)
        << ran.out;
}

// One engine's part of the program's JSON output; null when the output is not JSON.
nlohmann::json engineJson(const Ran& ran, const std::string& key) {
    // Reads the output without exceptions; failures are added without ending the test, and the
    // null returned then fails the caller's is_object assertion.
    const auto document = nlohmann::json::parse(ran.out, nullptr, false);
    if (document.is_discarded() || !document.contains("engines")) {
        ADD_FAILURE() << "not the JSON document: " << ran.out << "\n" << ran.err;
        return nullptr;
    }
    for (const auto& engine : document["engines"]) {
        if (engine["engine"] == key) {
            return engine;
        }
    }
    ADD_FAILURE() << "no engine " << key << " in " << ran.out;
    return nullptr;
}

// What one engine's run must show in JSON: under --on-block stop, stopped at its first segment;
// under continue, every segment unchecked (or, for "scored", the run went through).
struct Expected {
    const char* status;
    // The expected "stopped" field: a reason string, or null.
    nlohmann::json stopped; // null or the reason
    int checked;
    int unchecked;
    const char* failure; // of the first segment; nullptr when it was checked
    int exit;
};

// Checks one engine's counts and status, that the score is null unless the run scored, and the
// first segment's row, address and state.
void expectEngine(const nlohmann::json& engine, const Expected& e, int total, const GbkText& firstAddress) {
    ASSERT_TRUE(engine.is_object());
    EXPECT_EQ(engine["status"], e.status);
    EXPECT_EQ(engine["stopped"], e.stopped);
    EXPECT_EQ(engine["checked"], e.checked);
    EXPECT_EQ(engine["unchecked"], e.unchecked);
    EXPECT_EQ(engine["total"], total);
    EXPECT_EQ(engine["score"].is_null(), std::string(e.status) != "scored");
    ASSERT_FALSE(engine["segments"].empty());
    const auto& first = engine["segments"][0];
    EXPECT_EQ(first["row"], 1);
    EXPECT_EQ(first["address"], toUtf8(firstAddress));
    if (e.failure) {
        EXPECT_EQ(first["state"], "unchecked");
        EXPECT_EQ(first["hits"], nullptr);
        EXPECT_EQ(first["failure"], e.failure);
    } else {
        EXPECT_EQ(first["state"], "hits");
        EXPECT_EQ(first["failure"], nullptr);
    }
}

// Each kind of refusal, and an empty page, for the engine whose profile knows it: the engine's
// block, the failure by name, and exit status 3 whether the run stops or goes on without a value.
TEST(CliProgram, RefusalsAndEmptyPages) {
    const TestArticle article(2, 10);
    // A page read from the test fixtures, served with the given status.
    auto fixture = [](int status, const char* file) {
        return Reply{status, "text/html; charset=utf-8", fixturePage(file), {}};
    };
    struct Case {
        const char* name;
        const char* engine;
        EngineScript script;
        const char* failure;
        bool throughProxy = false; // the page lives on another host, reached through the server as a proxy
    };
    const Case cases[] = {
        {"sogou answers 429", "sogou",
         [](const EngineQuery&) {
             return Reply{429, "text/html", "busy", {}};
         },
         "refused"},
        {"sogou redirects to /antispider/", "sogou",
         [&](const EngineQuery& q) {
             // The redirect target is no engine query, so the fake server serves the fixture page
             // for it.
             return q.engine ? Reply{302, "", "", "/antispider/?from=x"} : fixture(200, "sogou-antispider.html");
         },
         "refused"},
        {"google's unusual-traffic page with status 200", "google",
         [&](const EngineQuery&) { return fixture(200, "google-sorry.html"); }, "refused"},
        {"baidu's captcha page with status 200", "baidu",
         [&](const EngineQuery&) { return fixture(200, "baidu-captcha.html"); }, "refused"},
        {"baidu redirects to its captcha host", "baidu",
         [&](const EngineQuery& q) {
             // The redirect goes to another host, which the run reaches through the local server
             // acting as an HTTP proxy.
             return q.engine ? Reply{302, "", "", "http://wappass.baidu.com/static/captcha/tuxing.html?ak=1"}
                             : fixture(200, "baidu-results.html");
         },
         "refused", true},
        {"360 answers an empty page", "360",
         [](const EngineQuery&) {
             return Reply{200, "text/html", "", {}};
         },
         "empty"},
    };
    InstalledProgram program;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngines engines(c.script);
        const std::string prefix =
            c.throughProxy ? "http_proxy=http://" + engines.host() + " no_proxy=127.0.0.1 NO_PROXY=127.0.0.1 " : "";
        const EngineProfile profile = profileAt(c.engine, engines.host());
        // The address of the page that failed (360 Search: of the first page when the run stopped there,
        // of the last when it went on).
        const GbkText first = buildQueryAddress(profile, gbk(article.segments[0]), 1);
        // The address of the segment's last page, where the failure is recorded when the run goes
        // on.
        const GbkText last = buildQueryAddress(profile, gbk(article.segments[0]), profile.pagesPerSegment);
        auto args = hostArgs(engines.host());
        args.insert(args.end(), {"--engines", c.engine, "--format", "json"});

        const Ran stopped = program.run(args, article.utf8(), prefix);
        EXPECT_EQ(stopped.status, 3) << stopped.err;
        // Each case, the empty page included, stops as "refused" with exit status 3.
        expectEngine(engineJson(stopped, c.engine), {"stopped", "refused", 0, 1, c.failure, 3}, 2, first);
        EXPECT_NE(stopped.err.find(std::string(c.engine) + ": segment 1: "), std::string::npos) << stopped.err;
        EXPECT_NE(stopped.err.find(std::string("(") + c.failure + "), "), std::string::npos) << stopped.err;

        // The same arguments with continue appended, as the later --on-block wins.
        args.insert(args.end(), {"--on-block", "continue"});
        const Ran goOn = program.run(args, article.utf8(), prefix);
        EXPECT_EQ(goOn.status, 3) << goOn.err;
        // Going on leaves both segments unchecked and no stop reason.
        expectEngine(engineJson(goOn, c.engine), {"unchecked", nullptr, 0, 2, c.failure, 3}, 2, last);
    }
}

// Sogou's refusal under stop: the address to open for the engine's check is on standard error and
// in the text output.
TEST(CliProgram, RefusalTellsTheAddressToOpen) {
    const TestArticle article(2, 10);
    FakeEngines engines(cliScript(article, {}, nullptr, true));
    InstalledProgram program;
    auto args = hostArgs(engines.host());
    args.insert(args.end(), {"--engines", "sogou"});
    const Ran ran = program.run(args, article.utf8());
    EXPECT_EQ(ran.status, 3) << ran.err;
    const GbkText address = buildQueryAddress(profileAt("sogou", engines.host()), gbk(article.segments[0]), 1);
    EXPECT_NE(ran.err.find("open this address in a browser to pass the engine's check: " + address), std::string::npos)
        << ran.err;
    EXPECT_NE(ran.out.find("Open this address in a browser to pass the engine's check: " + address), std::string::npos)
        << ran.out;
}

// Network failures: the page is tried once more (2 s later), then the failure is told by kind and
// answered as --on-block says; exit status 4 either way. An article of one segment.
TEST(CliProgram, NetworkFailures) {
    const TestArticle article(1, 10);
    const std::string tooLarge((16u << 20) + 1, 'x'); // one byte over the body's cap
    FakeEngines large([&](const EngineQuery&) { return Reply{200, "text/html", tooLarge, {}}; });
    struct Case {
        const char* name;
        std::string host;
        const char* failure;
        const char* words;
    };
    const Case cases[] = {
        {"a closed port", "127.0.0.1:" + std::to_string(refusedPort()), "connect", "no connection to the server"},
        {"a body over the cap", large.host(), "too-large", "page too large"},
    };
    InstalledProgram program;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The closed port has no server, so only the large-body case can count its queries below.
        const GbkText first = buildQueryAddress(profileAt("baidu", c.host), gbk(article.segments[0]), 1);
        auto args = hostArgs(c.host);
        args.insert(args.end(), {"--engines", "baidu", "--format", "json"});
        const Ran stopped = program.run(args, article.utf8());
        EXPECT_EQ(stopped.status, 4) << stopped.err;
        expectEngine(engineJson(stopped, "baidu"), {"stopped", "network", 0, 1, c.failure, 4}, 1, first);
        EXPECT_NE(stopped.err.find(std::string("baidu: segment 1: ") + c.words + " (" + c.failure + "); stopping"),
                  std::string::npos)
            << stopped.err;
        EXPECT_NE(stopped.err.find(std::string("baidu: stopped at a network failure (") + c.failure + ")"),
                  std::string::npos)
            << stopped.err;

        args.insert(args.end(), {"--on-block", "continue"});
        const Ran goOn = program.run(args, article.utf8());
        EXPECT_EQ(goOn.status, 4) << goOn.err;
        expectEngine(engineJson(goOn, "baidu"), {"unchecked", nullptr, 0, 1, c.failure, 4}, 1, first);
        EXPECT_NE(goOn.err.find("; going on"), std::string::npos) << goOn.err;
    }
    // Two runs, each trying the page twice, make 4 queries at the large server.
    EXPECT_EQ(large.queries().size(), 4u) << "each run tried the page twice";
}

// A page that is neither results, nor the engine's "no results", nor a refusal (here a consent page
// served with 200, without a script that the browser route would run) is never counted: the segment stays unchecked as
// "unrecognised", after a second try, and the page is kept in the data folder, named on standard error.
TEST(CliProgram, UnrecognisedPagesAreKeptAndNeverCounted) {
    const TestArticle article(1, 10);
    // A page with neither results nor a known refusal, served with 200.
    const std::string consent =
        "<html><body><p>使用本服务前请先同意条款</p><form action=\"/consent\"></form></body></html>";
    FakeEngines engines([&](const EngineQuery&) { return Reply{200, "text/html; charset=utf-8", consent, {}}; });
    InstalledProgram program;
    ScratchDir data;
    const GbkText first = buildQueryAddress(profileAt("baidu", engines.host()), gbk(article.segments[0]), 1);
    auto args = hostArgs(engines.host());
    args.insert(args.end(), {"--engines", "baidu", "--format", "json", "--on-block", "continue"});
    // XDG_DATA_HOME points the data folder at a scratch directory so the kept page can be found
    // and read back.
    const Ran ran = program.run(args, article.utf8(), "XDG_DATA_HOME=" + shellQuoted(data.path().string()) + " ");
    EXPECT_EQ(ran.status, 4) << ran.err;
    expectEngine(engineJson(ran, "baidu"), {"unchecked", nullptr, 0, 1, "unrecognised", 4}, 1, first);
    // The unrecognised page is tried a second time before the segment is left unchecked.
    EXPECT_EQ(engines.queries().size(), 2u) << "tried twice";

    // The kept page is looked for under the data folder's originality/unrecognised-pages
    // directory.
    const auto folder = data.path() / "originality" / "unrecognised-pages";
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readAll(kept[0]), consent);
    EXPECT_NE(ran.err.find("page not recognised (unrecognised), page kept in " + kept[0].string() + "; going on"),
              std::string::npos)
        << ran.err;
}

// A server that drops the first connection and answers the second: the second try finds the page,
// nobody is asked anything, and the run scores.
TEST(CliProgram, SecondTryMendsANetworkFailure) {
    const TestArticle article(1, 10);
    std::atomic<int> connections{0};
    const std::string page = resultsPage(EngineId::Baidu, {leadingChars(article.segments[0], 6)});
    webtest::RawServer flaky([&](const std::string&) {
        // The counter is atomic because the server's handler runs on its own thread; the first
        // connection is closed without a reply.
        if (connections++ == 0) {
            return webtest::RawResponse{""}; // closed without an answer
        }
        return webtest::RawResponse{
            webtest::rawResponse("HTTP/1.1 200 OK", "Content-Type: text/html; charset=utf-8\r\n", page)};
    });
    InstalledProgram program;
    auto args = hostArgs("127.0.0.1:" + std::to_string(flaky.port()));
    args.insert(args.end(), {"--engines", "baidu", "--format", "json"});
    const Ran ran = program.run(args, article.utf8());
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Exactly two connections: the failed one and the try that succeeded.
    EXPECT_EQ(connections, 2);
    const auto baidu = engineJson(ran, "baidu");
    EXPECT_EQ(baidu["status"], "scored");
    // The one segment had a hit, so no original of 1 checked gives 0%.
    EXPECT_EQ(baidu["score"], "0%");
    EXPECT_EQ(baidu["segments"][0]["hits"], 1);
    EXPECT_EQ(ran.err.find("segment 1:"), std::string::npos) << "nobody was asked: " << ran.err;
}

// A host that does not resolve: only inside a network namespace of its own with nothing but an
// unconfigured loopback, so that no lookup can leave the machine. Skipped where there is none.
TEST(CliProgram, HostThatDoesNotResolve) {
    // Probes whether a network namespace can be made; without one, the test is skipped rather than
    // letting a lookup go out.
    if (std::system("unshare -n true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no network namespace to be had (unshare -n needs root)";
    }
    const TestArticle article(1, 10);
    InstalledProgram program;
    // A name under the reserved .invalid domain, which a resolver does not find.
    const std::string host = "no-such-host.invalid";
    const GbkText first = buildQueryAddress(profileAt("sogou", host), gbk(article.segments[0]), 1);
    auto args = hostArgs(host);
    args.insert(args.end(), {"--engines", "sogou", "--format", "json", "--on-block", "continue"});
    // The program runs inside a new network namespace, where the lookup fails without leaving the
    // machine.
    const Ran ran = program.run(args, article.utf8(), "unshare -n ");
    EXPECT_EQ(ran.status, 4) << ran.err;
    expectEngine(engineJson(ran, "sogou"), {"unchecked", nullptr, 0, 1, "dns", 4}, 1, first);
    EXPECT_NE(ran.err.find("sogou: segment 1: host not found (dns); going on"), std::string::npos) << ran.err;
}

// Ctrl-C while the engines' server holds the query: the program ends at once, writes what it has
// and exits with 130.
TEST(CliProgram, InterruptStopsAndStillWrites) {
    const TestArticle article(2, 10);
    std::atomic<int> held{0};
    webtest::RawServer holding([&](const std::string&) {
        ++held;
        return webtest::RawResponse{"", true};
    });
    InstalledProgram program;
    const auto in = program.directory() / "article.txt";
    const auto out = program.directory() / "out.json";
    std::ofstream(in, std::ios::binary) << article.utf8();
    auto args = hostArgs("127.0.0.1:" + std::to_string(holding.port()));
    args.insert(args.end(), {"--engines", "baidu", "--format", "json", in.string()});
    // posix_spawn is used rather than the shell helper, so the test holds the child's pid to
    // signal it.
    std::vector<std::string> argv = {program.program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvPointers;
    for (std::string& a : argv) {
        argvPointers.push_back(a.data());
    }
    argvPointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to a file to be read after the program ends; standard error is
    // discarded.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    // Waits up to 5 s, in 10 ms steps, for the query to reach the server before interrupting.
    for (int i = 0; i < 500 && held == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(held, 1) << "the query never came";
    const auto interrupted = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, 3s);
    // A normal exit is required: the program must handle SIGINT, stop, write its output and exit
    // 130 rather than be killed.
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal instead of stopping";
    EXPECT_EQ(WEXITSTATUS(raw), 130);
    Ran ran;
    ran.out = readAll(out);
    const auto baidu = engineJson(ran, "baidu");
    EXPECT_EQ(baidu["status"], "stopped");
    EXPECT_EQ(baidu["stopped"], "user");
    EXPECT_EQ(baidu["segments"][0]["failure"], "stopped");
}

// --format html --output FILE: the page goes into the file, nothing to standard output; a file that
// cannot be written (its folder is a plain file, which stops root too) exits with 2, names the
// cause and leaves nothing behind.
TEST(CliProgram, HtmlReportWrittenToAFileInOneStep) {
    const TestArticle article(2, 10);
    FakeEngines engines(cliScript(article, {0}, nullptr));
    InstalledProgram program;
    auto args = hostArgs(engines.host());
    const auto report = program.directory() / "report.html";
    args.insert(args.end(), {"--engines", "baidu", "--format", "html", "--output", report.string()});
    const Ran ran = program.run(args, article.utf8());
    EXPECT_EQ(ran.status, 0) << ran.err;
    // With --output the report goes only into the file.
    EXPECT_TRUE(ran.out.empty());
    const std::string page = readAll(report);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
    // The settings' segment length of 10 appears in the page's note.
    EXPECT_NE(page.find("每段 10 个汉字"), std::string::npos);
    for (const std::string& segment : article.segments)
        EXPECT_NE(page.find(segment), std::string::npos) << segment;

    // A plain file named where a folder would be makes the write fail with "Not a directory".
    std::ofstream(program.directory() / "plain") << "x";
    const auto before = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(program.directory()),
                                                           std::filesystem::directory_iterator());
    // The last argument is the --output path, replaced by one under the plain file.
    args.back() = (program.directory() / "plain" / "report.html").string();
    const Ran failed = program.run(args, article.utf8());
    EXPECT_EQ(failed.status, 2);
    EXPECT_NE(failed.err.find("cannot write '" + args.back() + "': Not a directory"), std::string::npos) << failed.err;
    EXPECT_TRUE(failed.out.empty());
    auto after = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(program.directory()),
                                                    std::filesystem::directory_iterator());
    // The directory holds the same entries before and after the failed run, so no partial or
    // temporary file is left.
    EXPECT_EQ(std::set(after.begin(), after.end()), std::set(before.begin(), before.end()));
    EXPECT_EQ(readAll(program.directory() / "plain"), "x");
}

// What the checker leaves out it says on standard error: cookie-file lines the store would misread
// (a hand-edited "ALL" emptied it), and a 浏览器标识 with a bare CR (each engine's own agent is sent).
// The cookies around such lines survive the run's save.
TEST(CliProgram, LeftOutCookiesAndAgentAreNoted) {
    InstalledProgram program;
    // Appends a network section whose agent holds a bare CR.
    std::ofstream(program.directory() / SettingsFileName, std::ios::app | std::ios::binary)
        << gbk("[网络]\n浏览器标识=A\rB\n");
    const std::string cookies = (program.directory() / "cookies.txt").string();
    const std::string kept = "h.example.test\tFALSE\t/\tFALSE\t0\tkept\t1";
    std::ofstream(cookies, std::ios::binary) << "ALL\n"
                                             << kept << "\nh.example.test\tFALSE\t/\tFALSE\t0\tctl\tx\x01y\n";
    // An empty article: the run sends no queries and ends with 0, yet still reads and saves the
    // cookie file.
    const Ran ran = program.run({"--cookies", cookies, "--engines", "baidu"}, "");
    EXPECT_EQ(ran.status, 0) << ran.err;
    for (const std::string& note :
         {"cookie file '" + cookies + "', line 1 left out: not a cookie line (seven fields separated by TABs)",
          "cookie file '" + cookies + "', line 3 left out: a control byte in the cookie",
          std::string(
              "the settings' 浏览器标识 holds a control byte and is not used; each engine's own agent is sent")}) {
        EXPECT_NE(ran.err.find(note), std::string::npos) << ran.err;
    }
    // After the run's save only the good cookie remains.
    EXPECT_EQ(readCookieFile(cookies), std::vector<std::string>{kept});
}

// An engine that refuses every query, answered with continue and without back-off: after five
// refusals in a row its run is suspended, said once on standard error; the rest of its segments are
// unchecked as suspended, while the other engine scores. The CSV written to a file starts with the
// byte-order mark; on standard output it does not.
TEST(CliProgram, EngineSuspendedAfterRefusalsAndCsvFile) {
    const TestArticle article(7, 10);
    auto score = cliScript(article, {}, nullptr);
    FakeEngines engines([&](const EngineQuery& q) {
        // Baidu is refused at every query; Sogou gets the scripted pages, none with a hit.
        return q.engine == EngineId::Baidu ? Reply{429, "text/html", "busy", {}} : score(q);
    });
    InstalledProgram program;
    auto args = hostArgs(engines.host());
    const auto csv = program.directory() / "report.csv";
    args.insert(args.end(), {"--engines", "baidu,sogou", "--on-block", "continue", "--back-off", "0", "--format", "csv",
                             "--output", csv.string()});
    const Ran ran = program.run(args, article.utf8());
    EXPECT_EQ(ran.status, 3) << ran.err;
    EXPECT_TRUE(ran.out.empty());
    const std::string message = "baidu: 百度连续拒绝查询，已暂停本引擎；其余段落未查";
    const auto said = ran.err.find(message);
    EXPECT_NE(said, std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find(message, said + 1), std::string::npos) << "said once";
    // No hits anywhere, so Sogou scores 100%.
    EXPECT_NE(ran.err.find("sogou: done, 100%"), std::string::npos) << ran.err;
    // Five refusals in a row, then no more queries.
    EXPECT_EQ(engines.queries(EngineId::Baidu).size(), 5u);

    const std::string file = readAll(csv);
    ASSERT_TRUE(file.starts_with("\xEF\xBB\xBF"
                                 "engine,row,"))
        << file.substr(0, 20);
    for (int row = 1; row <= 7; ++row) {
        // The failure, then the empty source and rewording columns.
        const std::string failure = row <= 5 ? ",refused,,,,\r\n" : ",suspended,,,,\r\n";
        const auto at = file.find("baidu," + std::to_string(row) + ",");
        ASSERT_NE(at, std::string::npos) << row;
        // The expected tail includes the row's CR LF, so it starts failure.size() - 2 bytes before
        // the row's line end.
        EXPECT_EQ(file.substr(file.find("\r\n", at) - failure.size() + 2, failure.size()), failure) << row;
    }

    // Drops --output and its path, the last two arguments.
    args.resize(args.size() - 2); // no --output
    const Ran toStdout = program.run(args, article.utf8());
    EXPECT_TRUE(toStdout.out.starts_with("engine,row,")) << toStdout.out.substr(0, 20);
}

// A browser route starts the offscreen web engine; its own messages (a missing runtime folder, the
// graphics it found, the sandbox) never reach standard error: they go to webengine.log in the data
// folder, and --verbose prints them on standard error as well.
TEST(CliProgram, WebEngineMessagesGoToItsLog) {
#ifndef CLI_WITH_BROWSER
    GTEST_SKIP() << "this build's checker has no browser";
#else
    const TestArticle article(1, 10);
    FakeEngines engines(cliScript(article, {}, nullptr));
    InstalledProgram program;
    const auto data = program.directory() / "data";
    // env -u removes the runtime folder and platform variables from the program's environment, and
    // XDG_DATA_HOME sends the log to the scratch folder.
    const std::string prefix = "env -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM XDG_DATA_HOME=" + shellQuoted(data.string()) +
                               " ";
    auto args = hostArgs(engines.host());
    args.insert(args.end(), {"--engines", "baidu", "--route", "baidu=browser", "--cookies",
                             (program.directory() / "cookies.txt").string()});
    const Ran quiet = program.run(args, article.utf8(), prefix);
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    std::istringstream lines(quiet.err);
    // Each line of standard error must be the checker's own for Baidu or the note about running as
    // root.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("baidu: ") || line.starts_with("Running as root: the web engine's sandbox"))
            << "not the checker's own: " << line;
    }
    const auto log = data / "originality" / "webengine.log";
    ASSERT_TRUE(std::filesystem::exists(log));
    const std::string logged = readAll(log);

    args.push_back("--verbose");
    const Ran verbose = program.run(args, article.utf8(), prefix);
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    const std::string loggedTwice = readAll(log);
    // The second run appends to the log, so the first run's contents stay at its start.
    ASSERT_TRUE(loggedTwice.starts_with(logged)) << "the log is appended to";
    const std::string added = loggedTwice.substr(logged.size());
    std::istringstream echoed(verbose.err);
    int echoedLines = 0;
    for (std::string line; std::getline(echoed, line);) {
        if (!line.starts_with("web engine: "))
            continue;
        ++echoedLines;
        // substr(12) drops the "web engine: " prefix, which is 12 characters, before looking the
        // message up in the log.
        EXPECT_NE(added.find(": " + line.substr(12) + "\n"), std::string::npos) << line << " is not in the log";
    }
    // Each line the verbose run added to the log was printed, since the echoed lines equal the new
    // lines in number.
    EXPECT_EQ(echoedLines, static_cast<int>(std::count(added.begin(), added.end(), '\n')))
        << "every message of the run is printed";
#endif
}

TEST(CliProgram, BadUsageAndUnreadableFilesExitWithTwo) {
    InstalledProgram program;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // A missing file and a directory given as the input fail as usage errors do, with status 2.
    const Case cases[] = {
        {{"--format", "xml"}, "--format is text, json, csv or html"},
        {{"--engines", "yahoo"}, "unknown engine 'yahoo'"},
        {{"--on-block"}, "option '--on-block' needs a value"},
        {{"--resolve", "h:80:127.0.0.1:8080"}, "--resolve needs HOST:PORT:ADDRESS"},
        {{(program.directory() / "missing.txt").string()}, "No such file or directory"},
        {{program.directory().string()}, "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Ran ran = program.run(c.args);
        EXPECT_EQ(ran.status, 2);
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        EXPECT_TRUE(ran.out.empty());
    }
    const Ran help = program.run({"--help"});
    EXPECT_EQ(help.status, 0);
    // --help prints the usage text to standard output, exactly, and exits 0.
    EXPECT_EQ(help.out, usageText());
}

} // namespace
