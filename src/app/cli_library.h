#pragma once
// The command-line checker's `library` commands: filling and managing the library of articles
// (library/library_store.h). Parsing is a pure function; running prints to the streams given.
//
//   originality-cli library add FILE|DIR|LIST...   each .txt article (UTF-8 or GBK, as --batch reads)
//   originality-cli library list [--format json]
//   originality-cli library remove ID|PATH...      an article by its id, or those added from a file or folder
//   originality-cli library stats
//   --library PATH|URL                             another library than the settings' or the data folder's

#include "checks/library_adding.h"
#include "library/library_store.h"
#include "text/gbk_text.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class LibraryAction { Add, List, Remove, Stats };

struct LibraryCommand {
    LibraryAction action = LibraryAction::Stats;
    std::vector<std::string> operands;
    std::string location; // --library; empty: the settings' or the data folder's
    bool json = false;    // --format json
    bool help = false;
};

struct ParsedLibraryCommand {
    std::optional<LibraryCommand> command; // none when the command line is wrong
    std::string error;
};

// Whether the arguments (after the program's name) are a library command: the first is "library".
bool isLibraryCommand(const std::vector<std::string>& args);

// The arguments after "library". Never throws.
ParsedLibraryCommand parseLibraryCommand(const std::vector<std::string>& args);

std::string libraryUsageText();

struct LibraryCommandContext {
    std::string settingsPath;
    std::string dataFolder;
    std::FILE* out = stdout;
    std::FILE* messages = stderr; // progress and problems
};

// Runs the command. Exit status: 0 done; 2 (ExitUsage) a file skipped or nothing to remove; 4 the
// library cannot be used (its fault's words and key on the message stream).
int runLibraryCommand(const LibraryCommand& command, const LibraryCommandContext& context);

// The line for the progress stream after a batch's article was added (--add-to-library): "added to
// the library", "already in the library", "not added to the library: …".
std::string libraryAddLine(const LibraryAddResult& result);
// A fault's words and key, e.g. "本地库文件已损坏，未作任何改动 (corrupt)".
std::string libraryFaultLine(const LibraryError& error);
