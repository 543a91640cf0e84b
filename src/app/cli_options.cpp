#include "app/cli_options.h"

#include "checks/engine_profile.h"
#include "text/codepage.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

std::vector<std::string> splitList(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return out;
        }
        start = end + 1;
    }
}

std::optional<long> parseWhole(std::string_view text) {
    long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.empty()) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

// host, host:port or [v6]:port, with a host name of letters, digits, "-" and "."; the port 1..65535.
bool validHost(std::string_view host) {
    std::string_view name = host;
    std::string_view port;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos || close < 2) {
            return false;
        }
        name = host.substr(1, close - 1);
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':')) {
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) {
                return false;
            }
        }
        if (!std::all_of(name.begin(), name.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; })) {
            return false;
        }
    } else {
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
    if (!port.empty()) {
        const auto number = parseWhole(port);
        if (!number || *number < 1 || *number > 65535 || port.starts_with('+')) {
            return false;
        }
    }
    return true;
}

std::string knownEngines() {
    std::string out;
    for (const auto& profile : engineProfiles()) {
        out += out.empty() ? "" : ", ";
        out += profile.key;
    }
    return out;
}

// A CLI11 check whose own message reaches the user as it is: the message is kept in `problem`
// (CLI11 would put the option's name before it).
CLI::Validator explained(std::string& problem, std::function<std::string(std::string&)> check) {
    return CLI::Validator(
        [&problem, check = std::move(check)](std::string& value) {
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
    return explained(problem, [words = std::move(words), message = std::move(message)](std::string& value) {
        for (const auto& [word, meaning] : words) {
            if (value == word) {
                value = std::to_string(static_cast<int>(meaning));
                return std::string();
            }
        }
        return message + " (got '" + value + "')";
    });
}

// The option values that need more than CLI11's conversion, and what was wrong with one of them.
struct RawOptions {
    std::string engines;
    int segmentLength = 0;
    int pace = 0;
    std::vector<std::string> engineHosts;
    std::vector<std::string> routes;
    std::string problem;
};

// Every option of the command line, with its help text: the parser and --help both come from here.
void declareOptions(CLI::App& app, CliOptions& options, RawOptions& raw) {
    app.description("Checks how original a Chinese article is by searching its segments on the web search engines.\n"
                    "Reads the article from FILE, or from standard input when FILE is '-' or missing.");
    app.set_help_flag();
    app.allow_extras(); // reported below in the checker's own words
    app.get_formatter()->column_width(34);

    app.add_flag("-h,--help", options.help, "Show this help");
    app.add_option("--engines", raw.engines,
                   "Engines to query, separated by commas: " + knownEngines() + " (default: all)")
        ->type_name("LIST")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(explained(raw.problem, [](std::string& value) {
            for (const std::string& key : splitList(value, ',')) {
                if (!findProfile(key)) {
                    return "unknown engine '" + key + "' (engines: " + knownEngines() + ")";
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
    app.add_option("--format", options.format, "Output: text (default), json, csv or html, in UTF-8 (see below)")
        ->type_name("FMT")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->transform(oneOf<OutputFormat>(raw.problem,
                                        {{"text", OutputFormat::Text},
                                         {"json", OutputFormat::Json},
                                         {"csv", OutputFormat::Csv},
                                         {"html", OutputFormat::Html}},
                                        "--format is text, json, csv or html"));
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
    app.add_option("--engine-host", raw.engineHosts,
                   "Query ENGINE at another host (a mirror, a test server); may be repeated")
        ->type_name("ENGINE=HOST[:PORT]")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(explained(raw.problem, [](std::string& value) {
            const auto equals = value.find('=');
            const std::string key = value.substr(0, equals);
            if (equals == std::string::npos || !findProfile(key)) {
                return "--engine-host needs ENGINE=HOST[:PORT] with ENGINE one of " + knownEngines() + " (got '" +
                       value + "')";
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
        ->check(explained(raw.problem, [](std::string& value) {
            const auto equals = value.find('=');
            if (equals == std::string::npos || !findProfile(value.substr(0, equals)) ||
                !parseRouteChoice(value.substr(equals + 1))) {
                return "--route needs ENGINE=auto|direct|browser with ENGINE one of " + knownEngines() + " (got '" +
                       value + "')";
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
            const auto first = value.find(':');
            const auto second = first == std::string::npos ? first : value.find(':', first + 1);
            const auto port =
                second == std::string::npos ? std::nullopt : parseWhole(value.substr(first + 1, second - first - 1));
            if (second == std::string::npos || first == 0 || second + 1 >= value.size() || !port || *port < 1 ||
                *port > 65535) {
                return "--resolve needs HOST:PORT:ADDRESS (got '" + value + "')";
            }
            return std::string();
        }));
    app.add_option("FILE", options.input, "The article; '-' or none for standard input")->type_name("");

    app.footer(
        "The engines run at the same time; their results are listed in the order above.\n"
        "Settings are read from the settings file beside the program, as for the window program.\n"
        "\n"
        "--on-block answers every segment whose page cannot be had: the engine refused (a challenge\n"
        "or a rate limit), sent an empty page, or a network failure (host not found, no connection,\n"
        "no answer in time, a page too large or unreadable) that a second try 2 s later did not mend.\n"
        "stop ends that engine's run there (like Cancel in the window); continue leaves the segment\n"
        "unchecked and goes on (like OK). Unchecked segments are left out of the value.\n"
        "Progress and failures go to standard error, e.g. \"baidu: segment 3: host not found (dns); going on\".\n"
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
        "  failure  for unchecked segments: refused, empty, dns, connect, timeout, too-large,\n"
        "           undecodable or stopped; else null\n"
        "  sources  of a segment: the results that repeat it (their highlights counted as hits), in page\n"
        "           order, at most 5: [{\"title\", \"link\" (as the page has it), \"address\" (where it\n"
        "           leads once the engine's redirect is set aside), \"displayed\", \"snippet\"}].\n"
        "           Of an engine, and across the engines (the same page found by several engines, or\n"
        "           under several links, is one source): [{\"title\", \"address\", \"site\", \"share\" (of\n"
        "           the article's characters, 0..1), \"chars\", \"rows\" (the segments it repeats),\n"
        "           \"engines\"}], the largest share first\n"
        "CSV output: engine,row,text,state,hits,address,failure,source, one record per segment; source\n"
        "  is the segment's best source (the engine's source with the largest share): title and address.\n"
        "Text output ends with the article's top 5 sources across the engines.\n"
        "HTML output: one self-contained page (no script, no external file) with the settings, each engine's\n"
        "  value and coverage, the article with the segments marked (light red: one hit, stronger red: two\n"
        "  or more, grey: unchecked), and a table of the segments; the window's 导出报告 saves the same.\n"
        "  At its top, the sources across the engines with a bar of their share; each marked passage\n"
        "  names its source as [n].\n"
        "\n"
        "Routes: in the browser (for pages built by script) the checker starts an offscreen web engine, and\n"
        "only then. Run as root, the engine's sandbox is switched off (said once on standard error).\n"
        "Cookies: the checker reads the cookie file at its start and writes it at its end, so a challenge\n"
        "passed in the window program's browser also frees the checker; deleting the file forgets them.\n"
        "\n"
        "Exit status:\n"
        "  0    every engine scored or there was no text to check\n"
        "  2    a wrong command line, an unreadable file, or an output file that cannot be written\n"
        "  3    an engine stopped at a refusal or an empty page (or, with --on-block continue, none\n"
        "       of its segments could be checked for such reasons)\n"
        "  4    an engine stopped at a network failure (or, with --on-block continue, none of its\n"
        "       segments could be checked and at least one failed in the network)\n"
        "  130  the check was stopped with Ctrl-C\n"
        "The largest applies when engines differ.");
}

// The first word of an option as the user wrote it: "--name" of "--name=value".
std::string optionName(const std::string& arg) {
    return arg.substr(0, arg.find('='));
}

ParsedCommandLine failure(std::string message) {
    return {std::nullopt, std::move(message)};
}

} // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    CliOptions options;
    RawOptions raw;
    CLI::App app("", "originality-cli");
    declareOptions(app, options, raw);

    std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // CLI11 says "NAME: 1 required TYPE missing".
        const std::string what = e.what();
        return failure("option '" + what.substr(0, what.find(':')) + "' needs a value");
    } catch (const CLI::Error& e) {
        return failure(raw.problem.empty() ? e.what() : raw.problem);
    } catch (const std::exception& e) { // nothing leaves the parser as an exception
        return failure(e.what());
    }

    for (const std::string& extra : app.remaining()) {
        if (extra == "--") {
            continue;
        }
        if (extra.starts_with('-') && extra != "-") {
            return failure("unknown option '" + optionName(extra) + "'");
        }
        return failure("more than one input file: '" + options.input + "' and '" + extra + "'");
    }
    if (app.count("--segment-length") > 0) {
        options.segmentLength = raw.segmentLength;
    }
    for (const std::string& value : raw.engineHosts) {
        const auto equals = value.find('=');
        options.engineHosts[value.substr(0, equals)] = value.substr(equals + 1);
    }
    for (const std::string& value : raw.routes) {
        const auto equals = value.find('=');
        options.routes[value.substr(0, equals)] = *parseRouteChoice(value.substr(equals + 1));
    }
    if (app.count("--pace") > 0) {
        options.paceMs = raw.pace;
    }

    // Every engine by default; always in the profiles' order, each once.
    const std::vector<std::string> chosen =
        raw.engines.empty() ? std::vector<std::string>{} : splitList(raw.engines, ',');
    for (const auto& profile : engineProfiles()) {
        if (chosen.empty() || std::find(chosen.begin(), chosen.end(), profile.key) != chosen.end()) {
            options.engines.push_back(profile.key);
        }
    }
    return {options, {}};
}

std::string usageText() {
    CliOptions options;
    RawOptions raw;
    CLI::App app("", "originality-cli");
    declareOptions(app, options, raw);
    return app.help();
}

GbkText articleFromBytes(std::string_view bytes, InputEncoding encoding) {
    bytes = bytes.substr(0, bytes.find('\0'));
    const bool utf8 = encoding == InputEncoding::Utf8 || (encoding == InputEncoding::Auto && isValidUtf8(bytes));
    if (!utf8) {
        return GbkText(bytes);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    return bytesToText(utf8ToGbk(bytes));
}
