// originality-cli: the check runs of the window program, from the command line.

#include "app/cli_batch.h"
#include "app/cli_library.h"
#include "app/cli_options.h"
#include "app/cli_run.h"
#include "engines/proxy_route.h"
#include "config/network_settings.h"
#include "config/proxy_settings.h"
#include "web/cookie_file.h"
#include "web/http_transfer.h"
#ifdef ORIGINALITY_WITH_BROWSER
#include "browser/engine_log.h"
#include "browser/offscreen_browser.h"
#endif
#include "checks/library_route.h"
#include "checks/report_format.h"
#include "checks/report_html.h"
#include "config/atomic_file.h"
#include "config/check_settings.h"
#include "config/data_folder.h"
#include "library/library_location.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* Program = "originality-cli";

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", Program, message.c_str(), Program);
    return ExitUsage;
}

// Ctrl-C (SIGINT) and SIGTERM stop the runs instead of ending the process, so that what was found
// so far is still written. The signals are blocked in every thread (threads started later inherit
// the mask) and taken by a thread of their own.
class InterruptStop {
public:
    InterruptStop() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        watcher_ = std::jthread([this](std::stop_token done) {
            const timespec poll{0, 100'000'000};
            while (!done.stop_requested()) {
                if (sigtimedwait(&signals_, nullptr, &poll) > 0) {
                    runs_.request_stop();
                    return;
                }
            }
        });
    }
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;

    // Requested at the first of the signals.
    std::stop_token token() const { return runs_.get_token(); }

private:
    std::stop_source runs_;
    sigset_t signals_;
    std::jthread watcher_; // asked to end and joined on destruction
};

// The whole content of a file, or of standard input for "-"; false with errno set when it cannot be
// read.
bool readInput(const std::string& name, std::string& bytes) {
    std::FILE* file = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (!file) {
        return false;
    }
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.append(buffer, n);
    }
    const bool failed = std::ferror(file);
    const int error = errno;
    if (file != stdin) {
        std::fclose(file);
    }
    errno = error;
    return !failed;
}

// The settings file beside the executable, as for the window program.
std::string settingsPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return SettingsFileName; // the current directory, as a last resort
    }
    return (self.parent_path() / SettingsFileName).string();
}

// What the HTML page shows besides the report: the article, when the check started, and the segment
// length the runs used.
HtmlReportInput htmlInput(const CliOptions& options, const GbkText& article, std::time_t started) {
    char when[32] = "";
    std::tm local{};
    if (localtime_r(&started, &local))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    const int configured =
        options.segmentLength ? *options.segmentLength : readCheckSettings(settingsPath()).segmentLength;
    return {article, when, effectiveSegmentLength(configured)};
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (isLibraryCommand(args)) {
        const ParsedLibraryCommand library = parseLibraryCommand({args.begin() + 1, args.end()});
        if (!library.command) {
            std::fprintf(stderr, "%s: %s\nTry '%s library --help'.\n", Program, library.error.c_str(), Program);
            return ExitUsage;
        }
        if (library.command->help) {
            std::fputs(libraryUsageText().c_str(), stdout);
            return 0;
        }
        return runLibraryCommand(*library.command, {settingsPath(), defaultDataFolder(), stdout, stderr});
    }
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (!parsed.options) {
        return usageError(parsed.error);
    }
    CliOptions options = *parsed.options;
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }

    if (!options.mergeDirs.empty()) {
        return runMerge(options, stderr);
    }
    const bool batch = !options.batch.empty();
    std::string bytes;
    if (!batch && !readInput(options.input, bytes)) {
        const std::string what = options.input == "-" ? "standard input" : "'" + options.input + "'";
        return usageError("cannot read " + what + ": " + std::strerror(errno));
    }
    const GbkText article = articleFromBytes(bytes, options.encoding);

    // Signals are taken by a thread of their own (see InterruptStop) before any other thread starts.
    const InterruptStop interrupts;
    if (!options.resolve.empty() && !setResolveEntries(options.resolve)) {
        return usageError("--resolve needs HOST:PORT:ADDRESS with IP addresses");
    }
    const std::string cookieFile = options.cookieFile.empty() ? defaultCookieFilePath() : options.cookieFile;
    for (const std::string& note : loadCookieFile(cookieFile).notes) {
        std::fprintf(stderr, "%s: %s\n", Program, note.c_str());
    }
    const std::string settings = settingsPath();
    const BrowserAgentSetting agentSetting = readBrowserAgentSetting(settings);
    if (agentSetting.refused) {
        std::fprintf(stderr,
                     "%s: the settings' 浏览器标识 holds a control byte and is not used; each engine's own "
                     "agent is sent\n",
                     Program);
    }
    const std::string agent = agentSetting.used();
    const std::string libraryLocation = chosenLibraryLocation(options.library, settings, defaultDataFolder());
    // Every engine by default; the library only when it holds articles (an empty one has no value).
    if (!options.enginesChosen) {
        LibraryError problem;
        if (!libraryHoldsArticles(libraryLocation, problem)) {
            if (!problem.ok()) {
                std::fprintf(stderr, "%s: library left out: %s: %s\n", Program, libraryFaultLine(problem).c_str(),
                             displayLocation(libraryLocation).c_str());
            }
            std::erase_if(options.engines, [&](const std::string& key) {
                const EngineProfile* profile = findProfile(key, options.table);
                return profile && profile->fetchRoute == FetchRoute::SegmentSearch;
            });
        }
    }

#ifdef ORIGINALITY_WITH_BROWSER
    BrowserSettings browserSettings;
    browserSettings.agent = agent;
    // An engine's browser pages go through its first proxy (see browserProxies).
    EngineTable engines = options.table;
    for (EngineProfile& engine : engines) {
        if (auto host = options.engineHosts.find(engine.key); host != options.engineHosts.end()) {
            engine.scheme = "http";
            engine.searchHost = host->second;
        }
    }
    browserSettings.proxies = browserProxies(engines, [&](const EngineProfile& profile) {
        const auto given = options.proxies.find(profile.key);
        return given != options.proxies.end() ? given->second : readEngineProxies(settings, profile.tabText);
    });
    OffscreenBrowser browser(browserSettings, argc, argv);
    browser.logMessages(defaultEngineLogPath(), options.verbose);
    const std::function<std::unique_ptr<PageRoute>()> makeBrowser = [&browser] {
        return browser.makeRoute();
    };
#else
    const std::function<std::unique_ptr<PageRoute>()> makeBrowser; // no browser in this build: direct only
#endif
    const RouteMaker routes = [&](const EngineProfile& profile) -> std::unique_ptr<PageRoute> {
        if (profile.fetchRoute == FetchRoute::SegmentSearch) {
            // The article's own entry is the one added from its file (a batch names each article's).
            const bool fromFile = !batch && options.input != "-";
            return std::make_unique<LibraryRoute>(openLibrary(libraryLocation),
                                                  fromFile ? articleSourcePath(options.input) : std::string());
        }
        const auto chosen = options.routes.find(profile.key);
        const RouteChoice choice = chosen != options.routes.end()
                                       ? chosen->second
                                       : readEngineNetworkSettings(settings, profile.tabText).route;
        const auto given = options.proxies.find(profile.key);
        const std::vector<std::string> proxies =
            given != options.proxies.end() ? given->second : readEngineProxies(settings, profile.tabText);
        return chosenRouteWithProxies(profile, choice, agent, proxies, makeBrowser,
                                      [key = profile.key](const std::string& from, const std::string& to) {
                                          std::fprintf(stderr, "%s: refused through %s; trying %s\n", key.c_str(),
                                                       from.c_str(), to.c_str());
                                      });
    };
    const auto work = [&]() -> int {
        if (batch) {
            BatchContext context;
            context.settingsPath = settings;
            context.routes = routes;
            context.stop = interrupts.token();
            context.terminal = ::isatty(STDERR_FILENO) == 1;
            context.segmentLength = htmlInput(options, article, 0).segmentLength;
            context.libraryLocation = libraryLocation;
            context.afterArticle = [&cookieFile] {
                if (!cookieFile.empty()) {
                    saveCookieFile(cookieFile);
                }
            };
            return runBatch(options, context);
        }
        StreamProgress progress(stderr, ::isatty(STDERR_FILENO) == 1, options.engines);
        const std::time_t started = std::time(nullptr);
        const CheckReport report = runChecks(options, article, settings, progress, interrupts.token(), routes);

        std::string output;
        switch (options.format) {
        case OutputFormat::Html:
            output = formatHtml(report, htmlInput(options, article, started));
            break;
        case OutputFormat::Text:
            output = formatText(report);
            break;
        case OutputFormat::Json:
            output = formatJson(report);
            break;
        case OutputFormat::Csv:
            // A file gets the byte-order mark that spreadsheet programs need; a pipe does not.
            output = options.output.empty() ? formatCsv(report) : formatCsvFile(report);
            break;
        }
        if (!options.output.empty()) {
            const FileWriteResult written = writeFileAtomically(options.output, output);
            if (!written.ok()) {
                std::fprintf(stderr, "%s: cannot write '%s': %s\n", Program, options.output.c_str(),
                             fileWriteCause(written).c_str());
                return ExitUsage;
            }
            return exitStatus(report);
        }
        std::fwrite(output.data(), 1, output.size(), stdout);
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: cannot write the results: %s\n", Program, std::strerror(errno));
            return ExitUsage;
        }
        return exitStatus(report);
    };
#ifdef ORIGINALITY_WITH_BROWSER
    const int status = browser.run(work);
#else
    const int status = work();
#endif
    // The cookies the engines and the browser gave, for the next run and the window program.
    if (!cookieFile.empty()) {
        saveCookieFile(cookieFile);
    }
    return status;
}
