/*
 * Turns the argument list of originality-cli into a CliOptions value, or into a message saying
 * what is wrong with it. declareOptions builds one CLI11 App holding every option, its validator
 * and its help text. Values that need more than CLI11's conversion are parsed into RawOptions
 * first, and parseCommandLine copies, splits or converts them into CliOptions once parsing
 * succeeds. Each validator built with explained writes its message into RawOptions::problem, so
 * the user sees that text rather than CLI11's. usageText runs the same declaration to build the
 * help text, so the parser and --help cannot drift apart.
 */
#include "app/cli_options.h"

#include "engines/engine_profile.h"
#include "config/proxy_settings.h"
#include "text/codepage.h"
#include "web/http_transfer.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Splits on every separator and keeps empty pieces. "a,b" gives {"a","b"}, "a,,b" gives
// {"a","","b"}, and "" gives {""}, not an empty vector. That last case is why callers test for an
// empty string before splitting.
std::vector<std::string> splitList(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // When end is npos the piece runs to the end of the text. Otherwise its length is end -
        // start, so the separator itself is never copied.
        out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return out;
        }
        start = end + 1;
    }
}

// Accepts only a decimal number that fills the whole text. from_chars takes an optional '-' but
// never '+', so "12x", "" and a value outside long all give nullopt.
std::optional<long> parseWhole(std::string_view text) {
    long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.empty()) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    // end != last rejects trailing characters: "80a" parses 80, stops at 'a', and is refused.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

// host, host:port or [v6]:port, with a host name of letters, digits, "-" and "."; the port 1..65535.
bool validHost(std::string_view host) {
    // Without brackets or a colon, the whole text is the name and there is no port to check.
    std::string_view name = host;
    std::string_view port;
    if (host.starts_with('[')) {
        // The first ']' ends the bracketed address. close < 2 refuses "[]", since a bracketed
        // address needs at least one character.
        const auto close = host.find(']');
        if (close == std::string_view::npos || close < 2) {
            return false;
        }
        name = host.substr(1, close - 1);
        std::string_view rest = host.substr(close + 1);
        // After ']' only nothing or ":PORT" may follow. "[::1]x" and "[::1]:" are both refused.
        if (!rest.empty()) {
            if (!rest.starts_with(':')) {
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) {
                return false;
            }
        }
        // A bracketed name may hold only hex digits, ':' and '.'. It is not parsed further as an
        // IPv6 address.
        if (!std::all_of(name.begin(), name.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; })) {
            return false;
        }
    } else {
        // Only the first colon splits. "h:1:2" gives name "h" and port "1:2", which parseWhole
        // then refuses.
        const auto colon = host.find(':');
        if (colon != std::string_view::npos) {
            name = host.substr(0, colon);
            port = host.substr(colon + 1);
            if (port.empty()) {
                return false;
            }
        }
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
            })) {
            return false;
        }
    }
    // The port check is shared by both forms. For "h:0" or "h:65536" the number is read and then
    // found outside 1..65535.
    if (!port.empty()) {
        const auto number = parseWhole(port);
        if (!number || *number < 1 || *number > 65535 || port.starts_with('+')) {
            return false;
        }
    }
    return true;
}

// "MIN-MAX" (0 <= MIN <= MAX <= 3600000) or "0" for no back-off.
std::optional<std::pair<int, int>> parseBackOff(std::string_view text) {
    // "0" is tested first because it has no dash and would otherwise be refused. "0-0" is also
    // accepted and gives the same pair.
    if (text == "0") {
        return std::pair{0, 0};
    }
    // Splits at the first dash. "-5" leaves an empty MIN and "1-2-3" leaves "2-3" as MAX, so
    // parseWhole refuses both.
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto low = parseWhole(text.substr(0, dash));
    const auto high = parseWhole(text.substr(dash + 1));
    // "2000-60000" gives {2000, 60000}, and "500-100" is refused because MIN exceeds MAX. The cast
    // to int cannot lose anything, since MAX is at most 3600000.
    if (!low || !high || text.starts_with('+') || text.substr(dash + 1).starts_with('+') || *low < 0 || *low > *high ||
        *high > 3'600'000) {
        return std::nullopt;
    }
    return std::pair{static_cast<int>(*low), static_cast<int>(*high)};
}

// The engines' keys; with webOnly, those of the engines that fetch pages (not the library's).
std::string knownEngines(const EngineTable& engines, bool webOnly = false) {
    // Keys are joined with ", " in the table's order, so the keys "a" and "b" give "a, b". This
    // text goes into help and error messages.
    std::string out;
    for (const auto& profile : engines) {
        // SegmentSearch profiles are left out only when webOnly is set. This is the list offered
        // by the ENGINE= options.
        if (!webOnly || profile.fetchRoute != FetchRoute::SegmentSearch) {
            out += (out.empty() ? "" : ", ") + profile.key;
        }
    }
    return out;
}

// The engine of that key that fetches pages from the web (the library's has no host, route or proxy).
const EngineProfile* findWebProfile(const std::string& key, const EngineTable& engines) {
    const EngineProfile* profile = findProfile(key, engines);
    // Returns null for an unknown key and also for a SegmentSearch profile. --engine-host, --route
    // and --proxy therefore refuse that engine with the same message as an unknown one.
    return profile && profile->fetchRoute != FetchRoute::SegmentSearch ? profile : nullptr;
}

// What --engines leaves out unless named: the engines a first start of the window leaves unticked.
std::string defaultEngines(const EngineTable& engines) {
    // Collects the keys of profiles not ticked at first start. When there are none, the help says
    // just "all".
    std::string left;
    for (const auto& profile : engines) {
        if (!profile.tickedAtFirstStart) {
            left += left.empty() ? "" : ", ";
            left += profile.key;
        }
    }
    return left.empty() ? "all" : "all but " + left + ", which refuse fastest";
}

// The settings' proxy keys of the engines: the first with "=", the others in brackets.
std::string proxyKeys(const EngineTable& engines) {
    std::string out;
    for (std::size_t i = 0; i < engines.size(); ++i) {
        // tabText is held in GBK and converted to UTF-8 before the settings key is built from it.
        const std::string key = gbkToUtf8(engines[i].tabText) + "代理";
        // Tabs "A", "B" and "C" give "A代理= (B代理, C代理)". The first key carries "=", the second
        // opens the bracket, and the rest follow after commas.
        out += i == 0 ? key + "=" : (i == 1 ? " (" : ", ") + key;
    }
    // The bracket is closed only if one was opened. One engine gives "A代理=", and an empty table
    // gives "".
    return engines.size() > 1 ? out + ")" : out;
}

// A CLI11 check whose own message reaches the user as it is: the message is kept in `problem`
// (CLI11 would put the option's name before it).
CLI::Validator explained(std::string& problem, std::function<std::string(std::string&)> check) {
    // The lambda holds problem by reference, so the string passed in must outlive the App and
    // every parse it runs. RawOptions satisfies this in both parseCommandLine and usageText.
    return CLI::Validator(
        [&problem, check = std::move(check)](std::string& value) {
            // An empty message means the value passes. A non-empty one both fails the value in
            // CLI11 and is saved for parseCommandLine to show.
            std::string message = check(value);
            if (!message.empty()) {
                problem = message;
            }
            return message;
        },
        "");
}

// One of a few words, turned into its enum value (CLI11 reads an enum as its number).
template <typename Enum>
CLI::Validator oneOf(std::string& problem, std::vector<std::pair<std::string, Enum>> words, std::string message) {
    // Used with transform so that it can rewrite the value. The matched word is replaced by the
    // enum's number, which CLI11 then converts into the enum field.
    return explained(problem, [words = std::move(words), message = std::move(message)](std::string& value) {
        for (const auto& [word, meaning] : words) {
            if (value == word) {
                value = std::to_string(static_cast<int>(meaning));
                return std::string();
            }
        }
        // Only exact, case-sensitive matches count, so "GBK" gets this message with the value
        // quoted.
        return message + " (got '" + value + "')";
    });
}

// The option values that need more than CLI11's conversion, and what was wrong with one of them.
struct RawOptions {
    // Raw comma list from --engines. When empty, parseCommandLine uses the profiles ticked at
    // first start.
    std::string engines;
    // Copied into CliOptions only when --segment-length was given. Otherwise the settings file's
    // value stays in force.
    int segmentLength = 0;
    // Like segmentLength, applied only if --pace appeared on the command line.
    int pace = 0;
    // The MIN-MAX text, parsed again by parseBackOff after the whole command line has been read.
    std::string backOff;
    // Each entry is "ENGINE=HOST[:PORT]", already checked, and split at the first '=' after
    // parsing.
    std::vector<std::string> engineHosts;
    std::vector<std::string> routes;
    std::vector<std::string> proxies;
    // The --format list, which applyModes checks against the mode once it is known.
    std::string formats;
    std::string setAside;
    // Message of the last validator that failed. It replaces CLI11's wording of a validation
    // error.
    std::string problem;
};

// Every option of the command line, with its help text: the parser and --help both come from here.
void declareOptions(CLI::App& app, CliOptions& options, RawOptions& raw, const EngineTable& engines) {
    // Help text and parser are one object, so each description here is exactly what --help prints
    // for that option.
    app.description("Checks how original a Chinese article is by searching its segments on the web search engines.\n"
                    "Reads the article from FILE, or from standard input when FILE is '-' or missing.");
    // Called with no arguments, this removes CLI11's own help flag. -h is then an ordinary flag
    // setting options.help, and the caller decides what to do with it instead of CLI11 raising a
    // help exception.
    app.set_help_flag();
    app.allow_extras(); // reported below in the checker's own words
    // Width of the option-name column in the help output.
    app.get_formatter()->column_width(34);

    app.add_flag("-h,--help", options.help, "Show this help");
    app.add_option("--engines", raw.engines,
                   "Engines to query, separated by commas: " + knownEngines(engines) + " (default: " +
                                      defaultEngines(engines) + ")")
        ->type_name("LIST")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(explained(raw.problem, [&engines](std::string& value) {
            for (const std::string& key : splitList(value, ',')) {
                if (!findProfile(key, engines)) {
                    return "unknown engine '" + key + "' (engines: " + knownEngines(engines) + ")";
                }
            }
            return std::string();
        }));
    app.add_option("--segment-length", raw.segmentLength,
                   "Characters per segment (at most 38); replaces the settings file's value")
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->transform(explained(raw.problem, [](std::string& value) {
            const auto length = parseWhole(value);
            if (!length || *length < 1 || value.starts_with('+')) {
                return "--segment-length needs a whole number of characters, 1 or more (got '" + value + "')";
            }
            value = std::to_string(std::min<long>(*length, 1000000));
            return std::string();
        }));
    app.add_option("--encoding", options.encoding,
                   "Input encoding: auto (default; valid UTF-8, else GBK), utf-8 or gbk")
        ->type_name("ENC")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->transform(oneOf<InputEncoding>(raw.problem,
                                         {{"auto", InputEncoding::Auto},
                                          {"utf-8", InputEncoding::Utf8},
                                          {"utf8", InputEncoding::Utf8},
                                          {"gbk", InputEncoding::Gbk}},
                                         "--encoding is auto, utf-8 or gbk"));
    app.add_option("--format", raw.formats,
                   "Output: text (default), json, csv or html, in UTF-8 (see below); for --batch json (default) "
                   "or json,html")
        ->type_name("FMT")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(explained(raw.problem, [](std::string& value) {
            for (const std::string& word : splitList(value, ',')) {
                if (word != "text" && word != "json" && word != "csv" && word != "html") {
                    return "--format is text, json, csv or html (got '" + value + "')";
                }
            }
            return std::string();
        }));
    app.add_option("--output", options.output,
                   "Write the output to FILE instead of standard output, in one step: a file that cannot be "
                   "written is left as it was")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--on-block", options.onBlock, "When a page cannot be had: stop (default) or continue (see below)")
        ->type_name("ANSWER")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->transform(oneOf<BlockAnswer>(raw.problem, {{"stop", BlockAnswer::Stop}, {"continue", BlockAnswer::Continue}},
                                       "--on-block is stop or continue"));
    // expected(1) with allow_extra_args(false) makes each occurrence take exactly one value. A
    // second word after it is left as a positional argument. TakeAll keeps every occurrence, in
    // order.
    app.add_option("--engine-host", raw.engineHosts,
                   "Query ENGINE at another host (a mirror, a test server), in plain HTTP; may be repeated")
        ->type_name("ENGINE=HOST[:PORT]")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(explained(raw.problem, [&engines](std::string& value) {
            // The key is taken before the '=' test. When there is no '=', the key would be the
            // whole value, but the npos test fails the value first.
            const auto equals = value.find('=');
            const std::string key = value.substr(0, equals);
            if (equals == std::string::npos || !findWebProfile(key, engines)) {
                return "--engine-host needs ENGINE=HOST[:PORT] with ENGINE one of " + knownEngines(engines, true) +
                       " (got '" + value + "')";
            }
            const std::string host = value.substr(equals + 1);
            if (!validHost(host)) {
                return "--engine-host: '" + host + "' is not a host name with an optional port";
            }
            return std::string();
        }));
    app.add_option("--route", raw.routes,
                   "How ENGINE's pages are fetched: auto (default; directly, and in the built-in browser once a "
                   "page needs script), direct or browser; may be repeated")
        ->type_name("ENGINE=ROUTE")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(explained(raw.problem, [&engines](std::string& value) {
            // The route word is checked here with the same parseRouteChoice that parseCommandLine
            // later dereferences without testing.
            const auto equals = value.find('=');
            if (equals == std::string::npos || !findWebProfile(value.substr(0, equals), engines) ||
                !parseRouteChoice(value.substr(equals + 1))) {
                return "--route needs ENGINE=auto|direct|browser with ENGINE one of " + knownEngines(engines, true) +
                       " (got '" + value + "')";
            }
            return std::string();
        }));
    app.add_option("--pace", raw.pace,
                   "Pause between two queries of an engine, in milliseconds (up to 30% more at random); "
                   "replaces the settings file's")
        ->type_name("MS")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->transform(explained(raw.problem, [](std::string& value) {
            const auto pace = parseWhole(value);
            if (!pace || *pace < 0 || *pace > 3'600'000 || value.starts_with('+')) {
                return "--pace needs a whole number of milliseconds, 0 to 3600000 (got '" + value + "')";
            }
            return std::string();
        }));
    app.add_option("--back-off", raw.backOff,
                   "After a refusal the pause doubles from MIN up to MAX milliseconds; 0: no back-off; "
                   "replaces the settings file's 退避起始 and 退避上限 (default 2000-60000)")
        ->type_name("MIN-MAX")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(explained(raw.problem, [](std::string& value) {
            if (!parseBackOff(value)) {
                return "--back-off needs MIN-MAX in milliseconds, 0 to 3600000 with MIN at most MAX, or 0 (got '" +
                       value + "')";
            }
            return std::string();
        }));
    app.add_option("--cookies", options.cookieFile,
                   "The cookie file shared with the window program's browser (default: cookies.txt in "
                   "~/.local/share/originality)")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--resolve", options.resolve,
                   "Reach HOST:PORT at ADDRESS instead of looking the name up; may be repeated")
        ->type_name("HOST:PORT:ADDRESS")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(explained(raw.problem, [](std::string& value) {
            // "h:80:ADDR" gives first = 1, second = 4 and port "80". first == 0 means an empty
            // host, and second + 1 reaching the end means an empty ADDRESS.
            const auto first = value.find(':');
            const auto second = first == std::string::npos ? first : value.find(':', first + 1);
            const auto port =
                second == std::string::npos ? std::nullopt : parseWhole(value.substr(first + 1, second - first - 1));
            if (second == std::string::npos || first == 0 || second + 1 >= value.size() || !port || *port < 1 ||
                *port > 65535) {
                return "--resolve needs HOST:PORT:ADDRESS (got '" + value + "')";
            }
            // Checked here as the transfers will take it: libcurl would refuse the whole list at
            // every transfer, a network failure for every engine instead of a wrong command line.
            if (!isResolveEntry(value)) {
                return "--resolve needs HOST:PORT:ADDRESS with a host name and ADDRESS one or more IP addresses "
                       "separated by commas (got '" +
                       value + "')";
            }
            return std::string();
        }));
    app.add_flag("--verbose", options.verbose,
                 "Also print the built-in browser's own messages on standard error (they are always kept in "
                 "~/.local/share/originality/webengine.log)");
    // Repeats are kept in the order given, and parseCommandLine appends them per engine in that
    // order.
    app.add_option("--proxy", raw.proxies,
                   "Fetch ENGINE's pages through this proxy (http, https, socks5 or socks5h; user:password@ "
                   "allowed); repeat for several, tried in turn when the engine refuses")
        ->type_name("ENGINE=URL")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(explained(raw.problem, [&engines](std::string& value) {
            // Unlike the other messages, the rejected value passes through proxyForDisplay before
            // it is shown.
            const auto equals = value.find('=');
            if (equals == std::string::npos || !findWebProfile(value.substr(0, equals), engines) ||
                !isProxyAddress(value.substr(equals + 1))) {
                return "--proxy needs ENGINE=[SCHEME://][USER:PASSWORD@]HOST[:PORT] with ENGINE one of " +
                       knownEngines(engines, true) + " and SCHEME http, https, socks5 or socks5h (got '" +
                       proxyForDisplay(value) + "')";
            }
            return std::string();
        }));
    app.add_option("--batch", options.batch,
                   "Check every *.txt article of FOLDER (or every file LIST names, one a line) one after another "
                   "into --out-dir; resumes where an earlier run stopped (see below)")
        ->type_name("FOLDER|LIST")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--out-dir", options.outDir, "The out folder of --batch or --merge-summaries")
        ->type_name("DIR")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // expected(1, -1) lets a single occurrence take one or more folders. TakeAll also gathers
    // every repeat of the option.
    app.add_option("--merge-summaries", options.mergeDirs,
                   "Merge batches' out folders (e.g. one per host) into --out-dir: their records, reports and "
                   "one summary")
        ->type_name("DIR")
        ->expected(1, -1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--library", options.library,
                   "The library of articles the engine 'library' checks against and --add-to-library fills: a "
                   "SQLite file or postgresql://user@host/db (default: the settings' [本地库] 数据库=, else "
                   "library.sqlite in the data folder)")
        ->type_name("PATH|URL")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--add-to-library", options.addToLibrary,
                 "With --batch: add each article to the library after its check");
    app.add_option("--set-aside", raw.setAside,
                   "Passages not queried and not counted, separated by commas: quotations (in “…” 「…」 『…』 "
                   "and block quotations), references (the list from a heading 参考文献 or References to the "
                   "end), phrases (the lines of the phrase list); or none (default: the settings', all three)")
        ->type_name("LIST")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(explained(raw.problem, [](std::string& value) {
            for (const std::string& word : splitList(value, ',')) {
                if (word != "quotations" && word != "references" && word != "phrases" && word != "none") {
                    return "--set-aside is a list of quotations, references and phrases, or none (got '" + value +
                           "')";
                }
            }
            return std::string();
        }));
    app.add_option("--phrases", options.phrasesFile,
                   "The list of set phrases, one a line (default: 常用语.txt beside the settings file)")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--fresh", options.fresh,
                 "Query every segment, even one an earlier check read within the settings' 复用天数 (default 7)");
    // The positional FILE has no type name in the help. A second positional is not bound and ends
    // up in app.remaining().
    app.add_option("FILE", options.input, "The article; '-' or none for standard input")->type_name("");

    // The footer is built from the engine table: the example line uses the first engine's key, or
    // "ENGINE" when the table is empty, and the proxy paragraph lists the settings keys from
    // proxyKeys.
    app.footer(
        "The engines run at the same time; their results are listed in the order above.\n"
        "Settings are read from the settings file beside the program, as for the window program.\n"
        "\n"
        "Pages: each results page is read as a person sees it, from the engine's results container\n"
        "(text only: never scripts, attributes or comments). A page is a results page (its highlights\n"
        "count), the engine's \"no results\" page (checked: the segment is original), a refusal, or\n"
        "unrecognised: neither results, nor \"no results\", nor a refusal (a script shell, a consent or\n"
        "error page, a page the engine changed). An unrecognised page is never counted; it is kept for\n"
        "you (the newest 20 in unrecognised-pages/ in the data folder, named on standard error).\n"
        "\n"
        "--on-block answers every segment whose page cannot be had: the engine refused (a challenge\n"
        "or a rate limit), sent an empty page, a page that could not be recognised, or a network failure\n"
        "(host not found, no connection, no answer in time, a page too large or unreadable) that a\n"
        "second try 2 s later did not mend.\n"
        "stop ends that engine's run there (like Cancel in the window); continue leaves the segment\n"
        "unchecked and goes on (like OK). Unchecked segments are left out of the value.\n"
        "After a refusal answered with continue, the engine's pause doubles (--back-off, default 2000-60000 ms)\n"
        "and falls back to the pace after 10 segments without one. After 5 refusals in a row despite it, the\n"
        "engine's run is suspended: the rest of its segments are unchecked (failure suspended), it is said\n"
        "once, and the other engines go on.\n"
        "Progress and failures go to standard error, e.g. \"" +
        (engines.empty() ? std::string("ENGINE") : engines.front().key) +
        ": segment 3: host not found (dns); going on\".\n"
        "Ctrl-C stops every run at once; the results so far are still written.\n"
        "\n"
        "JSON output: {\"article_chars\", \"engines\": [{\"engine\", \"status\", \"stopped\", \"score\", \"grade\",\n"
        "  \"checked\", \"unchecked\", \"total\", \"segments\": [{\"row\", \"text\", \"state\", \"hits\", "
        "\"address\",\n"
        "  \"failure\", \"sources\"}], \"sources\"}], \"sources\"}\n"
        "  status   scored; stopped (see stopped); unchecked (there were segments but none could be\n"
        "           checked); no-text (nothing to check)\n"
        "  stopped  null, or why the run ended: refused (the engine refused or sent an empty page),\n"
        "           network (a network failure), user (Ctrl-C)\n"
        "  score    the share of original segments among the checked ones, e.g. \"66.67%\"; with grade,\n"
        "           null unless scored. Unchecked segments count neither way: checked + unchecked is\n"
        "           total unless the run stopped before its last segment\n"
        "  state    hits (hits: the number of repeated fragments, 0 for an original segment),\n"
        "           no-highlight (a results page without highlights: not original), unchecked\n"
        "  address  the query address; null for no-highlight\n"
        "  failure  for unchecked segments: refused, empty, unrecognised, dns, connect, timeout,\n"
        "           too-large, undecodable, stopped, or suspended (not queried: the engine kept\n"
        "           refusing); else null\n"
        "  sources  of a segment: the results that repeat it (their highlights counted as hits), in page\n"
        "           order, at most 5: [{\"title\", \"link\" (as the page has it), \"address\" (where it\n"
        "           leads once the engine's redirect is set aside), \"displayed\", \"snippet\"}].\n"
        "           Of an engine, and across the engines (the same page found by several engines, or\n"
        "           under several links, is one source): [{\"title\", \"address\", \"site\", \"share\" (of\n"
        "           the article's characters, 0..1), \"chars\", \"rows\" (the segments it repeats),\n"
        "           \"engines\"}], the largest share first\n"
        "CSV output: engine,row,text,state,hits,address,failure,source, one record per segment; source\n"
        "  is the segment's best source (the engine's source with the largest share): title and address.\n"
        "  Written to a file with --output it starts with a UTF-8 byte-order mark (for spreadsheet\n"
        "  programs), on standard output without one.\n"
        "Text output ends with the article's top 5 sources across the engines.\n"
        "HTML output: one self-contained page (no script, no external file) with the settings, each engine's\n"
        "  value and coverage, the article with the segments marked (light red: one hit, stronger red: two\n"
        "  or more, grey: unchecked), and a table of the segments; the window's 导出报告 saves the same.\n"
        "  At its top, the sources across the engines with a bar of their share; each marked passage\n"
        "  names its source as [n].\n"
        "\n"
        "Routes: in the browser (for pages built by script) the checker starts an offscreen web engine, and\n"
        "only then. Run as root, the engine's sandbox is switched off (said once on standard error). The\n"
        "engine's own messages go to webengine.log in ~/.local/share/originality, not to standard error;\n"
        "--verbose prints them there as well.\n"
        "Cookies: the checker reads the cookie file at its start and writes it at its end, so a challenge\n"
        "passed in the window program's browser also frees the checker; deleting the file forgets them.\n"
        "\n"
        "Batches: --batch FOLDER|LIST --out-dir DIR [--format json|json,html] checks the articles one after\n"
        "  another (UTF-8 or GBK, as a single article). DIR/reports/NAME.json (and .html) is each article's\n"
        "  report, DIR/records/NAME.txt.json its record, written last; summary.csv (UTF-8 with a byte order\n"
        "  mark: article,characters,problem,exit, per engine value, coverage, status) and summary.json\n"
        "  ({\"articles\": [{\"article\", \"hash\", \"problem\", \"problem_text\", \"characters\", \"exit\",\n"
        "  \"engines\": [{\"engine\", \"value\", \"checked\", \"total\", \"status\", \"stopped\"}]}], \"exit\"}) are\n"
        "  rewritten after each article. Every file is written in one step. A run started again on the same\n"
        "  folder skips each article whose record and reports are there for its present content (a changed\n"
        "  article is checked again), so a run stopped by Ctrl-C, a kill or a closed session goes on where\n"
        "  it stopped. A file that cannot be read, is empty or is not text is listed with its problem\n"
        "  (unreadable, empty, not-text; exit 2) and the batch goes on. Progress: article n of N, the\n"
        "  engines' states, the time so far and an estimate of the rest. Exit status: the largest of the\n"
        "  articles' (130 when stopped with Ctrl-C).\n"
        "--merge-summaries DIR... --out-dir DIR merges out folders (one per host, say) into one: every\n"
        "  record with its reports (an article in several: the folder given last) and the summaries.\n"
        "Library: originality-cli library add|list|remove|stats fills and manages your own library of\n"
        "  articles (see originality-cli library --help).\n"
        "Proxies: --proxy ENGINE=URL, or the settings' " + proxyKeys(engines) + " with\n"
        "  addresses separated by spaces. When an engine refuses a page through one proxy, the next one\n"
        "  is tried before the refusal is answered; a proxy that refused waits its own back-off (2 s,\n"
        "  doubling to 60 s) before it is asked again. Without either, the http_proxy, https_proxy and\n"
        "  no_proxy variables apply as before. The built-in browser's pages of an engine go through its\n"
        "  first proxy. Credentials are never printed.\n"
        "\n"
        "Exit status:\n"
        "  0    every engine scored or there was no text to check\n"
        "  2    a wrong command line, an unreadable file, or an output file that cannot be written\n"
        "  3    an engine stopped at a refusal or an empty page (or, with --on-block continue, none\n"
        "       of its segments could be checked for such reasons)\n"
        "  4    an engine stopped at a network failure or an unrecognised page (or, with --on-block\n"
        "       continue, none of its segments could be checked and at least one failed so)\n"
        "  130  the check was stopped with Ctrl-C\n"
        "The largest applies when engines differ.");
}

// The output formats and the three modes (one article, a batch, a merge): what goes with which. An
// empty result when the combination holds, else what is wrong.
std::string applyModes(CliOptions& options, const std::string& formats, bool fileGiven) {
    // An empty --format gives no words, rather than splitList's {""}. The batch check below would
    // otherwise refuse a format never given.
    const std::vector<std::string> words = formats.empty() ? std::vector<std::string>{} : splitList(formats, ',');
    // Checks run in a fixed order, and the first problem found is returned. --batch and
    // --merge-summaries together are refused before anything else is looked at.
    if (!options.batch.empty() && !options.mergeDirs.empty()) {
        return "--batch and --merge-summaries go separately";
    }
    if (options.addToLibrary && options.batch.empty()) {
        return "--add-to-library goes with --batch";
    }
    // Batch and merge share these rules. mode names whichever was given in the messages, batch
    // taking precedence.
    if (!options.batch.empty() || !options.mergeDirs.empty()) {
        const char* mode = options.batch.empty() ? "--merge-summaries" : "--batch";
        if (options.outDir.empty()) {
            return std::string(mode) + " needs --out-dir DIR";
        }
        if (fileGiven || !options.output.empty()) {
            return std::string(mode) + " writes into --out-dir; no FILE or --output";
        }
        // "--format json,html" with --batch sets batchHtml, and with no --format no words are
        // visited. Either way the format is forced to Json below.
        for (const std::string& word : words) {
            if (word != "json" && word != "html") {
                return std::string(mode) + " writes json, or json,html (got --format '" + formats + "')";
            }
            options.batchHtml = options.batchHtml || word == "html";
        }
        options.format = OutputFormat::Json;
        return {};
    }
    // From here on it is a single article, and --out-dir has no meaning there.
    if (!options.outDir.empty()) {
        return "--out-dir goes with --batch or --merge-summaries";
    }

    // "text,json" passed the --format check but is refused here, since one article is written in
    // one format.
    if (words.size() > 1) {
        return "--format takes one of text, json, csv or html for a single article (got '" + formats + "')";
    }
    if (!words.empty()) {
        const std::string& word = words.front();
        // Other words were already refused by the --format validator, so falling through to Text
        // means "text". With no --format, options.format keeps the value CliOptions starts with.
        options.format = word == "json"   ? OutputFormat::Json
                         : word == "csv"  ? OutputFormat::Csv
                         : word == "html" ? OutputFormat::Html
                                          : OutputFormat::Text;
    }
    return {};
}

// The first word of an option as the user wrote it: "--name" of "--name=value".
std::string optionName(const std::string& arg) {
    // Without '=' find returns npos and the whole argument is kept. "--nope=3" is reported as
    // "--nope".
    return arg.substr(0, arg.find('='));
}

// A result with no options, carrying the message to show.
ParsedCommandLine failure(std::string message) {
    return {std::nullopt, std::move(message)};
}

} // namespace

// Every failure comes back as a ParsedCommandLine message: CLI11 errors are caught and reworded.
// CliOptions is filled only once the parse has succeeded, and the raw values were already
// validated by their checks.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args, const EngineTable& engines) {
    CliOptions options;
    RawOptions raw;
    CLI::App app("", "originality-cli");
    declareOptions(app, options, raw, engines);

    // app.parse takes a vector and consumes it from its back, so the list is reversed to keep the
    // user's order.
    std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // CLI11 says "NAME: 1 required TYPE missing".
        const std::string what = e.what();
        // Keeps only the option's name before the first colon, so a missing value reads "option
        // '--pace' needs a value".
        return failure("option '" + what.substr(0, what.find(':')) + "' needs a value");
    } catch (const CLI::Error& e) {
        // A validation failure comes back as a CLI::Error whose text CLI11 prefixes. When a
        // validator saved its own message in raw.problem, that message is used instead.
        return failure(raw.problem.empty() ? e.what() : raw.problem);
    } catch (const std::exception& e) { // nothing leaves the parser as an exception
        return failure(e.what());
    }

    // Only the first offending extra is reported. "--" is skipped, and a lone "-" counts as a file
    // name (standard input), not an option.
    for (const std::string& extra : app.remaining()) {
        if (extra == "--") {
            continue;
        }
        if (extra.starts_with('-') && extra != "-") {
            return failure("unknown option '" + optionName(extra) + "'");
        }
        // Any other leftover is a second positional, since FILE already took the first.
        return failure("more than one input file: '" + options.input + "' and '" + extra + "'");
    }
    // app.count is used rather than the value, so a field is overridden only when its option was
    // actually given.
    if (app.count("--segment-length") > 0) {
        options.segmentLength = raw.segmentLength;
    }
    // The value was checked to contain '='. A later --engine-host for the same engine replaces the
    // earlier one.
    for (const std::string& value : raw.engineHosts) {
        const auto equals = value.find('=');
        options.engineHosts[value.substr(0, equals)] = value.substr(equals + 1);
    }
    for (const std::string& value : raw.routes) {
        const auto equals = value.find('=');
        // Dereferencing is only reached for values the --route check already accepted through
        // parseRouteChoice.
        options.routes[value.substr(0, equals)] = *parseRouteChoice(value.substr(equals + 1));
    }
    if (app.count("--pace") > 0) {
        options.paceMs = raw.pace;
    }
    if (app.count("--back-off") > 0) {
        options.backOffMs = parseBackOff(raw.backOff);
    }
    // operator[] creates the engine's list on first use. Each further --proxy for that engine is
    // appended, keeping the order in which they are tried.
    for (const std::string& value : raw.proxies) {
        const auto equals = value.find('=');
        options.proxies[value.substr(0, equals)].push_back(value.substr(equals + 1));
    }
    // Only the words named turn on. "quotations,phrases" leaves references off, and "none" turns
    // all three off.
    if (app.count("--set-aside") > 0) {
        const std::vector<std::string> words = splitList(raw.setAside, ',');
        const auto named = [&](const char* word) { return std::find(words.begin(), words.end(), word) != words.end(); };
        options.setAsideQuotations = named("quotations");
        options.setAsideReferences = named("references");
        options.setAsidePhrases = named("phrases");
    }
    // The mode rules run after every option is known, since they depend on several options
    // together. FILE's presence comes from the parser's count, not from the input string.
    if (std::string problem = applyModes(options, raw.formats, app.count("FILE") > 0); !problem.empty()) {
        return failure(problem);
    }

    // Every engine ticked at a first start by default; always in the profiles' order, each once.
    const std::vector<std::string> chosen =
        raw.engines.empty() ? std::vector<std::string>{} : splitList(raw.engines, ',');
    // The full table travels with the options, while options.engines lists only the chosen keys.
    options.table = engines;
    // Records whether the user picked engines, as opposed to getting the first-start default.
    options.enginesChosen = !chosen.empty();
    for (const auto& profile : engines) {
        // Walking the profiles rather than the list makes "--engines b,a,b" give {a, b} in a table
        // ordered a, b.
        if (chosen.empty() ? profile.tickedAtFirstStart
                           : std::find(chosen.begin(), chosen.end(), profile.key) != chosen.end()) {
            options.engines.push_back(profile.key);
        }
    }
    return {options, {}};
}

// Builds a throwaway App with the same declaration and returns its help. options and raw only need
// to live while help() runs, since the validators hold raw.problem by reference.
std::string usageText(const EngineTable& engines) {
    CliOptions options;
    RawOptions raw;
    CLI::App app("", "originality-cli");
    declareOptions(app, options, raw, engines);
    return app.help();
}

