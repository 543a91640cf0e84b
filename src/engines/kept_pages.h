#pragma once
// Pages that the tool could not recognise, kept for the user: when an engine changes its pages, the
// kept page is the evidence to report. Only the newest few are kept.

#include <string>
#include <string_view>

inline constexpr int KeptPagesLimit = 20;

// The folder for kept pages in the tool's data folder; empty when there is no data folder.
std::string defaultKeptPagesFolder();

// Writes the page into `folder` (created when missing) as a new file named by the time (UTC), the
// process, a serial number and the engine's key, made anew so that no other writer (thread or
// process) has it, and removes the oldest kept pages (by the files' times) beyond `limit`, never
// the page just kept. Returns the file's path; empty when the folder is empty or the file could
// not be written. Thread-safe; several processes may keep pages in one folder at once.
std::string keepUnrecognisedPage(const std::string& folder, std::string_view engineKey, std::string_view body,
                                 int limit = KeptPagesLimit);
