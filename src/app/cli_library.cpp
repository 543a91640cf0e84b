#include "app/cli_library.h"

#include "app/cli_options.h"
#include "checks/article_files.h"
#include "checks/article_reading.h"
#include "checks/batch_folder.h"
#include "checks/batch_record.h"
#include "checks/report_format.h"
#include "library/library_location.h"
#include "library/library_store.h"
#include "text/article.h"

#include <nlohmann/json.hpp>


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* Program = "originality-cli";

std::optional<std::int64_t> parseId(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || id < 1) {
        return std::nullopt;
    }
    return id;
}

std::string utcTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[32] = "";
    if (gmtime_r(&t, &utc)) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    }
    return text;
}

// A name or title on one line of output, whatever it holds: a tab or a line break would end a field
// of `library list` or a progress line early. Controls are written as escapes ("\t", "\n", "\r",
// "\x1B"), every other byte as it is.
std::string oneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

int libraryFailure(std::FILE* messages, const LibraryError& error) {
    std::fprintf(messages, "%s: library: %s (%s): %s\n", Program, std::string(libraryFaultWords(error.kind)).c_str(),
                 std::string(libraryFaultKey(error.kind)).c_str(), error.detail.c_str());
    return ExitNetwork;
}

int addArticles(LibraryStore& store, const LibraryCommand& command, std::FILE* messages) {
    int status = ExitDone;
    std::vector<std::string> files;
    for (const std::string& operand : command.operands) {
        std::string error;
        std::vector<std::string> found = articleFilesOf(operand, error);
        if (!error.empty()) {
            std::fprintf(messages, "%s: library: %s; skipped\n", Program, error.c_str());
            status = ExitUsage;
        }
        files.insert(files.end(), found.begin(), found.end());
    }
    int added = 0;
    int present = 0;
    int skipped = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        const std::string shown = oneLine(file);
        const std::string counter = "[" + std::to_string(i + 1) + "/" + std::to_string(files.size()) + "] ";
        const LibraryAddResult result = addLibraryFile(store, file, static_cast<std::int64_t>(std::time(nullptr)));
        switch (result.kind) {
        case LibraryAddResult::Kind::Skipped: {
            const std::string note = articleProblemNote(result.problem, result.cause);
            const std::string why = std::string(articleProblemName(result.problem)) + (note.empty() ? "" : " (" + note + ")");
            std::fprintf(messages, "%s%s: %s; skipped\n", counter.c_str(), shown.c_str(), why.c_str());
            status = ExitUsage;
            ++skipped;
            continue;
        }
        case LibraryAddResult::Kind::Fault:
            std::fprintf(messages, "%s%s: not added\n", counter.c_str(), shown.c_str());
            return libraryFailure(messages, result.error);
        case LibraryAddResult::Kind::Added:
        case LibraryAddResult::Kind::AlreadyThere:
            break;
        }
        const bool isNew = result.kind == LibraryAddResult::Kind::Added;
        (isNew ? added : present) += 1;
        std::fprintf(messages, "%s%s: %s\n", counter.c_str(), shown.c_str(),
                     isNew ? "added" : "already in the library");
    }
    if (added > 0) {
        if (const LibraryError tidied = store.tidy(); !tidied.ok()) {
            return libraryFailure(messages, tidied);
        }
    }
    std::fprintf(messages, "%s: library: %d added, %d already there, %d skipped\n", Program, added, present, skipped);
    return status;
}

int listArticles(LibraryStore& store, const LibraryCommand& command, std::FILE* out, std::FILE* messages) {
    const auto listed = store.list();
    if (!listed.error.ok()) {
        return libraryFailure(messages, listed.error);
    }
    if (command.json) {
        nlohmann::ordered_json articles = nlohmann::ordered_json::array();
        for (const LibraryArticle& a : *listed.value) {
            articles.push_back({{"id", a.id},
                                {"title", a.title},
                                {"source", a.source},
                                {"added", utcTime(a.addedAt)},
                                {"characters", a.characters},
                                {"hash", a.hash}});
        }
        const nlohmann::ordered_json document = {{"library", store.where()}, {"articles", articles}};
        std::fprintf(out, "%s\n", document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return ExitDone;
    }
    for (const LibraryArticle& a : *listed.value) {
        std::fprintf(out, "%lld\t%s\t%d\t%s\t%s\n", static_cast<long long>(a.id), utcTime(a.addedAt).c_str(),
                     a.characters, oneLine(a.title).c_str(), oneLine(a.source).c_str());
    }
    return ExitDone;
}

int removeArticles(LibraryStore& store, const LibraryCommand& command, std::FILE* messages) {
    const auto listed = store.list();
    if (!listed.error.ok()) {
        return libraryFailure(messages, listed.error);
    }
    int status = ExitDone;
    for (const std::string& operand : command.operands) {
        std::vector<const LibraryArticle*> chosen;
        if (const auto id = parseId(operand)) {
            for (const LibraryArticle& a : *listed.value) {
                if (a.id == *id) {
                    chosen.push_back(&a);
                }
            }
        } else {
            // A file's articles, or every article added from a folder ("d" or "d/" as a shell
            // completes it), by the name the library keeps or (added by an earlier version) the
            // path's own bytes.
            const auto folderOf = [](std::string path) {
                while (path.size() > 1 && path.ends_with('/')) {
                    path.pop_back();
                }
                return path;
            };
            std::error_code ignored;
            const std::string kept = folderOf(articleSourcePath(operand));
            const std::string bytes = folderOf(fs::absolute(operand, ignored).lexically_normal().string());
            const auto under = [](const std::string& name, const std::string& folder) {
                return name == folder || name.starts_with(folder == "/" ? folder : folder + "/");
            };
            for (const LibraryArticle& a : *listed.value) {
                if (under(a.source, kept) || under(a.source, bytes)) {
                    chosen.push_back(&a);
                }
            }
        }
        if (chosen.empty()) {
            std::fprintf(messages, "%s: library: no article of '%s' in the library\n", Program,
                         oneLine(operand).c_str());
            status = ExitUsage;
            continue;
        }
        for (const LibraryArticle* a : chosen) {
            const auto removed = store.removeId(a->id);
            if (!removed.error.ok()) {
                return libraryFailure(messages, removed.error);
            }
            if (*removed.value) {
                std::fprintf(messages, "removed %lld %s (%s)\n", static_cast<long long>(a->id),
                             oneLine(a->title).c_str(), oneLine(a->source).c_str());
            }
        }
    }
    return status;
}

int printStats(LibraryStore& store, const LibraryCommand& command, std::FILE* out, std::FILE* messages) {
    const auto stats = store.stats();
    if (!stats.error.ok()) {
        return libraryFailure(messages, stats.error);
    }
    if (command.json) {
        const nlohmann::ordered_json document = {{"library", store.where()},
                                                 {"articles", stats.value->articles},
                                                 {"characters", stats.value->characters},
                                                 {"bytes", stats.value->bytesOnDisk}};
        std::fprintf(out, "%s\n", document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return ExitDone;
    }
    std::fprintf(out, "library: %s\narticles: %lld\ncharacters: %lld\nsize on disk: %lld bytes (%.1f MB)\n",
                 store.where().c_str(), static_cast<long long>(stats.value->articles),
                 static_cast<long long>(stats.value->characters), static_cast<long long>(stats.value->bytesOnDisk),
                 static_cast<double>(stats.value->bytesOnDisk) / (1024.0 * 1024.0));
    return ExitDone;
}

} // namespace

bool isLibraryCommand(const std::vector<std::string>& args) {
    return !args.empty() && args.front() == "library";
}

ParsedLibraryCommand parseLibraryCommand(const std::vector<std::string>& args) {
    LibraryCommand command;
    std::optional<LibraryAction> action;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            command.help = true;
        } else if (!optionsEnded && (arg == "--library" || arg.starts_with("--library=") || arg == "--format" ||
                                     arg.starts_with("--format="))) {
            const std::size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            std::string value;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return {std::nullopt, "option '" + name + "' needs a value"};
            }
            if (name == "--library") {
                if (value.empty()) {
                    return {std::nullopt, "--library needs a file or a postgresql:// address"};
                }
                command.location = value;
            } else if (value == "json" || value == "text") {
                command.json = value == "json";
            } else {
                return {std::nullopt, "--format is text or json for the library (got '" + value + "')"};
            }
        } else if (!optionsEnded && arg.starts_with("-") && arg != "-") {
            return {std::nullopt, "unknown option '" + arg.substr(0, arg.find('=')) + "' for the library"};
        } else if (!action) {
            if (arg == "add") {
                action = LibraryAction::Add;
            } else if (arg == "list") {
                action = LibraryAction::List;
            } else if (arg == "remove") {
                action = LibraryAction::Remove;
            } else if (arg == "stats") {
                action = LibraryAction::Stats;
            } else {
                return {std::nullopt, "library: '" + arg + "' is not add, list, remove or stats"};
            }
        } else {
            command.operands.push_back(arg);
        }
    }
    if (command.help) {
        return {command, {}};
    }
    if (!action) {
        return {std::nullopt, "library needs add, list, remove or stats"};
    }
    command.action = *action;
    const bool takesOperands = command.action == LibraryAction::Add || command.action == LibraryAction::Remove;
    if (takesOperands && command.operands.empty()) {
        return {std::nullopt, command.action == LibraryAction::Add ? "library add needs FILE, DIR or LIST"
                                                                   : "library remove needs ID or PATH"};
    }
    if (!takesOperands && !command.operands.empty()) {
        return {std::nullopt, "library " + std::string(command.action == LibraryAction::List ? "list" : "stats") +
                                  " takes no operand (got '" + command.operands.front() + "')"};
    }
    return {command, {}};
}

std::string libraryUsageText() {
    return "Usage: originality-cli library add FILE|DIR|LIST...\n"
           "       originality-cli library list [--format json]\n"
           "       originality-cli library remove ID|PATH...\n"
           "       originality-cli library stats [--format json]\n"
           "Options: --library PATH|URL  another library: a SQLite file, or postgresql://USER[:PASSWORD]@HOST[:PORT]/DB\n"
           "\n"
           "The library of articles that a check compares with, beside the web engines. By default it is\n"
           "library.sqlite in ~/.local/share/originality, or the settings file's [本地库] 数据库= (a file, or\n"
           "a PostgreSQL address that a team shares). Passwords are never printed.\n"
           "add: each article (UTF-8 or GBK, as --batch reads them): a FILE, a folder's *.txt files, or a\n"
           "  LIST of files (one a line). An article already there (same text once prepared for a check)\n"
           "  is not added again. Progress on standard error; a file that is unreadable, empty or not text\n"
           "  is reported and skipped (exit 2). The title is the first line.\n"
           "list: ID, time added (UTC), characters, title, source, tab-separated (a tab, line break or other\n"
           "  control in a title or source written \\t, \\n, \\r or \\xHH); with --format json\n"
           "  {\"library\", \"articles\": [{\"id\", \"title\", \"source\", \"added\", \"characters\", \"hash\"}]}.\n"
           "remove: the article of an ID, or those added from a file PATH or from under a folder PATH.\n"
           "stats: articles, characters and size on disk.\n"
           "Exit status: 0 done; 2 a wrong command line, a file skipped or nothing to remove; 4 the library\n"
           "  cannot be used (not a library, damaged, newer, read-only, server down, password refused).\n";
}

int runLibraryCommand(const LibraryCommand& command, const LibraryCommandContext& context) {
    const std::string location = chosenLibraryLocation(command.location, context.settingsPath, context.dataFolder);
    if (location.empty()) {
        std::fprintf(context.messages, "%s: library: no data folder (HOME is not set); name one with --library\n",
                     Program);
        return ExitUsage;
    }
    OpenedLibrary opened = openLibrary(location);
    if (!opened.error.ok()) {
        return libraryFailure(context.messages, opened.error);
    }
    switch (command.action) {
    case LibraryAction::Add: return addArticles(*opened.store, command, context.messages);
    case LibraryAction::List: return listArticles(*opened.store, command, context.out, context.messages);
    case LibraryAction::Remove: return removeArticles(*opened.store, command, context.messages);
    case LibraryAction::Stats: return printStats(*opened.store, command, context.out, context.messages);
    }
    return ExitUsage;
}

std::string libraryAddLine(const LibraryAddResult& result) {
    switch (result.kind) {
    case LibraryAddResult::Kind::Added: return "added to the library";
    case LibraryAddResult::Kind::AlreadyThere: return "already in the library";
    case LibraryAddResult::Kind::Skipped: return "not added to the library: nothing a check would look at";
    case LibraryAddResult::Kind::Fault: return "not added to the library: " + libraryFaultLine(result.error);
    }
    return {};
}

std::string libraryFaultLine(const LibraryError& error) {
    return std::string(libraryFaultWords(error.kind)) + " (" + std::string(libraryFaultKey(error.kind)) + ")";
}
