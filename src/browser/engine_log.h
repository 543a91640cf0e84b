#pragma once
// The web engine's own messages in a program without a window (the command-line checker): Qt's and
// the engine's warnings about its start ("XDG_RUNTIME_DIR not set", "No suitable graphics backend
// found", ...) say nothing about the check and would look like failures on standard error. They go
// to a log file instead, and to standard error only when the user asks for them.

#include <cstdio>
#include <string>

// The log file in the tool's data folder (webengine.log); empty when there is no data folder.
std::string defaultEngineLogPath();

// Before the application object: gives the engine what it would otherwise warn about (a private
// runtime folder when XDG_RUNTIME_DIR is unset, software graphics, no informational logging), and
// routes every Qt message of the process, from any thread, to the end of `logPath` (created with
// its folder; each line with its time and kind) and, when `echo` is set, to `echo` as well. An
// empty or unwritable log path drops the messages unless they are echoed. Call once.
void routeEngineMessages(const std::string& logPath, std::FILE* echo);
