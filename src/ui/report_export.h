#pragma once
// Saving the record of a check as a file: the three file types of the export dialog, their
// content, and what the user is told when the file cannot be written.

#include "checks/check_report.h"
#include "checks/report_html.h"
#include "config/atomic_file.h"

#include <QString>
#include <QStringList>

#include <string>

enum class ReportFileType { Html, Json, Csv };

// The save dialog's name filters, in the order HTML, JSON, CSV.
QStringList reportFileFilters();
// The type a filter of reportFileFilters() stands for (HTML for any other text).
ReportFileType reportTypeOfFilter(const QString& filter);
// The path with the type's suffix added when its file name has no suffix.
QString withReportSuffix(const QString& path, ReportFileType type);

// The file's bytes: the HTML page, or the command-line checker's JSON or CSV.
std::string reportFileContent(ReportFileType type, const CheckReport& report, const HtmlReportInput& input);

// Writes the file in one step (config/atomic_file.h).
FileWriteResult writeReportFile(const QString& path, const std::string& content);
// What the user is told about a failed write: the file and the cause in plain words.
QString reportWriteFailureText(const QString& path, const FileWriteResult& result);

// Opens a report the tool wrote, given as a file: address, with the desktop's application for it (a
// browser for the HTML page); a web address opens in the browser; anything else is ignored.
void openReportFile(const QString& address);
