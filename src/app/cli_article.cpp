/*
 * Prints articles as they will be checked. Options and file names are parsed first. Then each file
 * (standard input for "-") goes through the article readers with the chosen encoding and is
 * written to `out` as UTF-8. Options count only until "--"; a bad option, a bad encoding or no
 * file ends with ExitUsage before any file is read. A file that fails is reported and skipped, and
 * the run then ends with ExitUsage.
 */
#include "app/cli_article.h"

#include "checks/article_reading.h"
#include "checks/report_format.h"
#include "text/codepage.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* Program = "originality-cli";

// Reads to the end of input in 64 KiB chunks; fread returning 0 ends the loop on end of file and
// on a read error alike.
std::string standardInput() {
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        bytes.append(buffer, n);
    }
    return bytes;
}

} // namespace

bool isArticleCommand(const std::vector<std::string>& args) {
    return !args.empty() && args.front() == "article";
}

std::string articleUsageText() {
    return "Usage: originality-cli article [--encoding auto|utf-8|gbk] FILE...\n"
           "Prints each article as it will be checked (UTF-8, title first): a text file (UTF-8, GBK,\n"
           "UTF-16 with a byte order mark), Markdown (.md), a Word document (.docx) or a PDF (.pdf).\n"
           "A file that cannot be read is named with the reason, and the next one is read.\n";
}

int runArticleCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* messages) {
    InputEncoding encoding = InputEncoding::Auto;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            std::fputs(articleUsageText().c_str(), out);
            return ExitDone;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--encoding" || arg.starts_with("--encoding="))) {
            // "--encoding" is 10 characters, so a longer argument is "--encoding=VALUE" with its
            // value from index 11 on. The bare form takes the next argument, or "" when none is
            // left, and "" is rejected below.
            std::string value = arg.size() > 10 ? arg.substr(11) : (i + 1 < args.size() ? args[++i] : "");
            if (value == "auto") {
                encoding = InputEncoding::Auto;
            } else if (value == "utf-8" || value == "utf8") {
                encoding = InputEncoding::Utf8;
            } else if (value == "gbk") {
                encoding = InputEncoding::Gbk;
            } else {
                std::fprintf(messages, "%s: article: --encoding is auto, utf-8 or gbk\n", Program);
                return ExitUsage;
            }
        } else if (!optionsEnded && arg.size() > 1 && arg.starts_with('-')) {
            std::fprintf(messages, "%s: article: unknown option '%s'\nTry '%s article --help'.\n", Program,
                         arg.c_str(), Program);
            return ExitUsage;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(messages, "%s: article: name a file\nTry '%s article --help'.\n", Program, Program);
        return ExitUsage;
    }
    int status = ExitDone;
    bool first = true;
    for (const std::string& file : files) {
        const ArticleReading reading =
            file == "-" ? readArticleBytes(standardInput(), "", encoding) : readArticleFile(file, encoding);
        if (reading.problem != ArticleProblem::None) {
            std::fprintf(messages, "%s: %s: %s\n", Program, file.c_str(),
                         articleProblemWords(reading.problem, reading.cause).c_str());
            status = ExitUsage;
            continue;
        }
        const std::string text = gbkToUtf8Replacing(reading.article, "?");
        // An empty line goes before each article but the first, and a newline is added when the
        // text lacks one, so articles never run together.
        std::fprintf(out, "%s%s%s", first ? "" : "\n", text.c_str(), text.ends_with('\n') ? "" : "\n");
        first = false;
    }
    // Flushing here surfaces a failed write of buffered output as ExitUsage with the system's
    // reason.
    if (std::fflush(out) != 0) {
        std::fprintf(messages, "%s: cannot write the article: %s\n", Program, std::strerror(errno));
        return ExitUsage;
    }
    return status;
}
