#pragma once
// The command-line checker and the history of checks (checks/check_history.h): every check kept,
// earlier readings answering its segments, and the `history` commands.
//
//   originality-cli history list [--format json]          every check, newest first, and the history's size
//   originality-cli history show ID [--format FORMAT]      a past check's report (text, json, csv, html) as it was
//   originality-cli history compare ID ID [--format json]  two checks' values side by side, the segments that changed
//   originality-cli history remove ID...

#include "app/cli_options.h"
#include "checks/check_history.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The history as the checks of one command line use it. A history that cannot be used (damaged,
// locked, made by a newer version) never stops a check: the check queries every segment, is not
// kept, and the message stream hears why once.
class CliHistory {
public:
    // `path` the history file; reuse as the settings' 复用天数 says, none with `fresh`.
    CliHistory(const std::string& path, const std::string& settingsPath, bool fresh, std::FILE* messages);

    // The earlier readings for one check (its reuse bound counted from now); nullptr: none.
    std::unique_ptr<HistoryReadings> readingsForCheck();
    // Keeps the check (with the readings it used, whose failure is told once) unless nothing was
    // checked at all.
    void record(const CliOptions& options, const GbkText& article, int segmentLength, const CheckReport& report,
                std::int64_t checkedAt, const HistoryReadings* used);

private:
    void tell(const HistoryError& error);

    std::unique_ptr<CheckHistory> store_;
    int reuseDays_ = 0;
    std::FILE* messages_;
    bool told_ = false;
};

enum class HistoryAction { List, Show, Compare, Remove };

struct HistoryCommand {
    HistoryAction action = HistoryAction::List;
    std::vector<std::int64_t> ids;
    OutputFormat format = OutputFormat::Text;
    bool help = false;
};

struct ParsedHistoryCommand {
    std::optional<HistoryCommand> command; // none when the command line is wrong
    std::string error;
};

// Whether the arguments (after the program's name) are a history command: the first is "history".
bool isHistoryCommand(const std::vector<std::string>& args);
// The arguments after "history". Never throws.
ParsedHistoryCommand parseHistoryCommand(const std::vector<std::string>& args);
std::string historyUsageText();

// Runs the command on the history at `path`. Exit status: 0 done; 2 (ExitUsage) a check that is not
// there; 4 the history cannot be used (its fault's words and key on the message stream).
int runHistoryCommand(const HistoryCommand& command, const std::string& path, std::FILE* out, std::FILE* messages);
