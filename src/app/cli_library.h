#pragma once
// The command-line checker's `library` commands: filling and managing the library of articles
// (library/library_store.h). Parsing is a pure function; running prints to the streams given.
//
//   originality-cli library add FILE|DIR|LIST...   each .txt article (UTF-8 or GBK, as --batch reads)
//   originality-cli library list [--format json]
//   originality-cli library remove ID|PATH...      an article by its id, or those added from a file or folder
//   originality-cli library stats
//   --library PATH|URL                             another library than the settings' or the data folder's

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

// Whether the library at `location` holds articles, for the engines a check runs by default (the
// library engine only then). A library file that does not exist holds none and is not made; one
// that cannot be used holds none, and `problem` says why (empty otherwise).
bool libraryHoldsArticles(const std::string& location, std::string& problem);

// --batch --add-to-library: each article checked is added to the library after its check. The
// library is opened at the first article; a fault is said for each article and leaves it out.
class BatchLibraryAdder {
public:
    explicit BatchLibraryAdder(std::string location) : location_(std::move(location)) {}
    // Adds the article read from `file`; the line for the progress stream ("added to the library",
    // "already in the library", "not added to the library: …") and whether it failed.
    std::string add(const GbkText& article, const std::string& file, bool& failed);

private:
    std::string location_;
    std::unique_ptr<LibraryStore> store_;
    LibraryError error_;
    bool opened_ = false;
    bool addedAny_ = false;

public:
    // Tidies the index after the batch's adds (as `library add` does); the fault's line, or empty.
    std::string finish();
};
