#pragma once
// The record of a check (CheckReport) as text for people and programs: JSON, CSV and a readable
// table, and the exit status a command reports for it. Texts in the report are code page 936; every
// output is UTF-8.

#include "checks/check_report.h"

#include <cstdint>
#include <string>
#include <string_view>

// Exit statuses of the command-line checker.
inline constexpr int ExitDone = 0;          // every run scored or had no text
inline constexpr int ExitUsage = 2;         // a wrong command line or an unreadable input
inline constexpr int ExitRefused = 3;       // a run ended at (or every segment met) a refusal or empty page
inline constexpr int ExitNetwork = 4;       // a run ended at (or every segment met) a network failure
inline constexpr int ExitInterrupted = 130; // the check was stopped (Ctrl-C), as a shell reports it

// "scored", "stopped", "unchecked" or "no-text" (an empty article counts as no text).
std::string_view statusName(RunOutcome outcome);
// "refused", "network" or "user"; "" for None (null in JSON).
std::string_view stopReasonName(StopReason reason);
// "hits", "no-highlight" or "unchecked".
std::string_view segmentStateName(SegmentState state);
// A failure in a few English words for progress lines and the text table, e.g. "host not found".
std::string_view failureWords(FetchFailure failure);

// The exit status for one engine's run: ExitDone when it scored or had no text; for a stopped run,
// ExitRefused, ExitNetwork or ExitInterrupted by its reason; for a run in which no segment could be
// checked, ExitNetwork when any of its segments failed in the network, else ExitRefused.
int exitStatus(const EngineReport& engine);
// The largest of the engines' exit statuses (ExitDone for none).
int exitStatus(const CheckReport& report);

// "2026-12-13T20:30:00Z": a time in seconds since 1970, in UTC, as the JSON's "read_at" writes it.
std::string readingTime(std::int64_t seconds);

// UTF-8 form of a code page 936 text; a byte sequence that is not GBK becomes U+FFFD.
std::string toUtf8(const GbkText& text);

// The number of the engine's segments that went unchecked (the one a stopped run ended at
// included).
int uncheckedCount(const EngineReport& engine);

// One line, then a line break, with ", " and ": " between items:
// {"article_chars", "engines": [{"engine", "status", "stopped", "score", "grade", "checked",
// "unchecked", "total", "reworded_score", "segments": [{"row", "text", "state", "hits", "address",
// "failure", "sources", "reworded", "read_at", "reused", "source"}], "sources"}], "sources"}.
// "read_at" is when the segment's page was read ("2026-12-13T20:30:00Z", UTC), null for an unchecked
// segment; "reused" is true when an earlier check's reading answered the segment without a query.
// "score" (the value without "*"), "grade" and "reworded_score" (the share of checked segments
// neither copied nor reworded, written as "score") are null unless the status is "scored"; "hits" is a
// number only for the state "hits"; "address" is null for "no-highlight" (and when the address is
// not known); "failure" is a failure key (web/fetch_failure.h) for "unchecked", null otherwise.
// A segment's "sources" (checks/sources.h): [{"title", "link", "address", "displayed", "snippet"}]
// in page order, "address" being where the link leads once the engine's redirect is set aside. A
// segment's "reworded" (checks/rewording.h): {"similarity" (0..1, four decimals), "title",
// "address", "passage"}, null unless a result holds a rewording of an original segment. The
// engine's "sources" and the document's (across the engines): [{"title", "address", "site",
// "share", "chars", "rows", "engines"}] sorted by "share" (0..1, four decimals). A segment's
// "source" is its best source (rowSources in checks/sources.h: of the sources the engine found for
// it, the first of the document's "sources"): {"title", "address", "rank"}, "rank" its place in the
// document's "sources" from 1; null without one.
std::string formatJson(const CheckReport& report);
// One field of a CSV line, as every CSV file of the tool writes it: in double quotes (those inside
// doubled, as RFC 4180 says) when it holds a comma, a double quote, CR or LF; and a text that
// begins with "=", "+", "-", "@", TAB or CR prefixed with "'", so that spreadsheet programs read it
// as text and not as a formula.
std::string csvCell(std::string_view utf8);

// A header line, then one record per segment: engine,row,text,state,hits,address,failure,source,
// reworded_similarity,reworded_source,reworded_passage (every field a csvCell, CR LF line ends).
// Fields that are null in JSON are empty; "source" is the segment's best source as the JSON's
// "source" names it, as its title, a space and its address; "reworded_source" names the result
// holding the rewording the same way.
std::string formatCsv(const CheckReport& report);
// formatCsv as a file holds it: after the UTF-8 byte-order mark, without which spreadsheet programs
// do not read the file as UTF-8.
std::string formatCsvFile(const CheckReport& report);
// A readable table per engine, its value line with the coverage beside the value and a line with
// the value counting rewordings, the failures of unchecked rows, when a reused row's page was read
// and the rewordings found; then the article's first five sources across the engines.
std::string formatText(const CheckReport& report);
