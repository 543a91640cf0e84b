#pragma once
// The command-line checker's arguments and its input: pure functions, so that what a command line
// means can be tested without running anything.

#include "checks/article_files.h"
#include "config/network_settings.h"
#include "engines/engine_profile.h"
#include "text/gbk_text.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class OutputFormat { Text, Json, Csv, Html };
// How a segment whose page cannot be had is answered (the engine's block message, and the question
// after a network failure): Stop as Cancel, Continue as OK (the segment stays unchecked).
enum class BlockAnswer { Stop, Continue };

struct CliOptions {
    EngineTable table = allEngineProfiles(); // the engines the keys below name
    std::vector<std::string> engines;        // profile keys, in the table's order
    bool enginesChosen = false;              // --engines given; else every engine ticked at a first start
                                             // (the library when it holds articles)
    std::optional<int> segmentLength; // replaces the settings file's 段落字数
    InputEncoding encoding = InputEncoding::Auto;
    OutputFormat format = OutputFormat::Text;
    BlockAnswer onBlock = BlockAnswer::Stop;
    std::map<std::string, std::string> engineHosts; // profile key -> host[:port]
    std::string input = "-";                        // a file, or "-" for standard input
    std::string output;                             // a file written in one step; empty: standard output
    std::map<std::string, RouteChoice> routes;      // profile key -> route; missing: the settings file's
    std::optional<int> paceMs;                      // replaces every engine's pause (间隔) of the settings
    // --back-off MIN-MAX: replaces the settings' 退避起始 and 退避上限; {0, 0} ("0"): no back-off.
    std::optional<std::pair<int, int>> backOffMs;
    std::string cookieFile;           // empty: the tool's cookie file in its data folder
    std::vector<std::string> resolve; // HOST:PORT:ADDRESS, used instead of a lookup
    bool verbose = false;             // the web engine's messages on standard error too, not only in its log
    // profile key -> proxy addresses in the order given; an engine listed here ignores the settings'
    std::map<std::string, std::vector<std::string>> proxies;
    std::string batch;                  // a folder of articles or a list of them; empty: one article
    std::vector<std::string> mergeDirs; // out folders to merge; empty: no merge
    std::string outDir;                 // the batch's or the merge's out folder
    bool batchHtml = false;             // a batch writes the HTML report beside the JSON one
    std::string library;                // --library: the library engine's store; empty: the settings' or the data folder's
    bool addToLibrary = false;          // a batch adds each article to the library after its check
    // --set-aside: which passages a check sets aside (replaces the settings' 引文不计, 参考文献不计 and
    // 常用语不计); missing: the settings'.
    std::optional<bool> setAsideQuotations;
    std::optional<bool> setAsideReferences;
    std::optional<bool> setAsidePhrases;
    std::string phrasesFile; // --phrases: the list of set phrases; empty: 常用语.txt beside the settings
    bool fresh = false;                 // every segment queried, however recent an earlier reading of it
    bool help = false;
};

struct ParsedCommandLine {
    std::optional<CliOptions> options; // none when the command line is wrong
    std::string error;                 // what is wrong, for the user
};

// The arguments after the program's name. Options may be written "--name value" or "--name=value";
// "--" ends the options. The engines are those of the table (kept in the options); default: every
// one. Never throws.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args, const EngineTable& engines = allEngineProfiles());

// The help: every option (the table's engines), the output formats and the exit statuses.
std::string usageText(const EngineTable& engines = allEngineProfiles());

