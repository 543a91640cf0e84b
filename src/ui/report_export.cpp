/*
 * Turns the save dialog's chosen filter into a file type, completes the path's suffix, renders the
 * report in that type, writes it in one step and, on failure, builds the message the user sees.
 * reportTypeOfFilter matches filters by their position in reportFileFilters, so the order of that
 * list decides which type each filter stands for. openReportFile opens a written report.
 */
#include "ui/report_export.h"

#include "checks/report_format.h"
#include "ui/qt_text.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

QStringList reportFileFilters() {
    return {QStringLiteral("HTML 报告 (*.html)"), QStringLiteral("JSON 数据 (*.json)"),
            QStringLiteral("CSV 表格 (*.csv)")};
}

ReportFileType reportTypeOfFilter(const QString& filter) {
    const QStringList filters = reportFileFilters();
    // Matched by exact text; an empty or unknown filter falls through to HTML.
    if (filter == filters[1])
        return ReportFileType::Json;
    if (filter == filters[2])
        return ReportFileType::Csv;
    return ReportFileType::Html;
}

QString withReportSuffix(const QString& path, ReportFileType type) {
    // A path that already has a suffix is kept as given: "a.txt" saved as JSON stays "a.txt",
    // while "report" becomes "report.json".
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    switch (type) {
    case ReportFileType::Html:
        return path + QStringLiteral(".html");
    case ReportFileType::Json:
        return path + QStringLiteral(".json");
    case ReportFileType::Csv:
        return path + QStringLiteral(".csv");
    }
    return path;
}

std::string reportFileContent(ReportFileType type, const CheckReport& report, const HtmlReportInput& input) {
    switch (type) {
    case ReportFileType::Html:
        return formatHtml(report, input);
    case ReportFileType::Json:
        return formatJson(report);
    case ReportFileType::Csv:
        return formatCsvFile(report);
    }
    return formatHtml(report, input);
}

FileWriteResult writeReportFile(const QString& path, const std::string& content) {
    // The path goes to the writer in the local file-name encoding.
    return writeFileAtomically(QFile::encodeName(path).toStdString(), content);
}

namespace {

// Codes not listed here get the general text; the cause from fileWriteCause follows it in
// parentheses.
QString causeInWords(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有在这个位置写入文件的权限");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一级不是文件夹");
    case EISDIR:
        return QStringLiteral("已有同名的文件夹");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    default:
        return QStringLiteral("写入文件失败");
    }
}

} // namespace

QString reportWriteFailureText(const QString& path, const FileWriteResult& result) {
    return QStringLiteral("报告没有保存：\n%1\n\n原因：%2（%3）")
        .arg(QDir::toNativeSeparators(path), causeInWords(result.error), fromUtf8View(fileWriteCause(result)));
}

void openReportFile(const QString& address) {
    const QUrl url(address);
    // A file: address is opened only when it names an existing regular file, so a folder or a
    // missing file is ignored.
    const bool localFile = url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile();
    if (localFile || url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https"))
        QDesktopServices::openUrl(url);
}
