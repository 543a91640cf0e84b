#pragma once
// The record of a check as one self-contained HTML page to save and share: inline CSS, no script and
// no external resource, UTF-8, in a form that XML parsers read too (XHTML-compatible). Every text
// from the article or a page is escaped.

#include "checks/check_report.h"

#include <string>

struct HtmlReportInput {
    GbkText article;        // the article as the runs read it (code page 936)
    std::string checkedAt;  // when the check started, as shown, e.g. "2026-12-12 17:05"
    int segmentLength = 38; // characters per segment, as the runs used it
};

// The page: a title with the article's first line, the time and the settings; the article's sources
// across the engines (checks/sources.h: numbered, the title linked to the page, a bar of the share
// it covers); then for each engine that ran its value, grade and coverage and the article with its
// marks (report_marks.h), each marked passage naming its best source ("[n]" and in its tooltip);
// then a table of its segments with their sources. Engines whose run never started (an empty
// article) are left out.
std::string formatHtml(const CheckReport& report, const HtmlReportInput& input);

// The text as UTF-8 escaped for HTML and XML content and attributes: & < > " ' as references, a
// CR LF or lone CR as a line feed, and a control character that XML cannot hold as U+FFFD.
std::string escapeHtml(const GbkText& text);
