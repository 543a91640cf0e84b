/*
 * Decides what a command-line operand stands for and reads an article's bytes into text. A folder
 * is expanded through listBatchArticles into its article files. So is a readable file whose every
 * non-blank, non-"#" line names an existing regular file. Anything else stands for itself and is
 * read later. File bytes are loaded whole from a descriptor and decoded to code page 936: as UTF-8
 * when asked, or under Auto when valid, and as GBK otherwise.
 */
#include "checks/article_files.h"

#include "checks/batch_folder.h"
#include "text/codepage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

GbkText articleFromBytes(std::string_view bytes, InputEncoding encoding) {
    // The cut comes before the UTF-8 test, so bytes after a zero neither affect validity nor reach
    // the text; with no zero, find gives npos and everything is kept.
    bytes = bytes.substr(0, bytes.find('\0'));
    const bool utf8 = encoding == InputEncoding::Utf8 || (encoding == InputEncoding::Auto && isValidUtf8(bytes));
    if (!utf8) {
        return textFromCodePage936(bytes);
    }
    // The byte order mark is dropped only on the UTF-8 path; GBK text never loses its first three
    // bytes.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    return bytesToText(utf8ToGbk(bytes));
}

std::optional<std::string> readFileBytes(const std::string& path, std::string* cause) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Directories, devices and pipes are refused after opening; fstat examines the opened
    // descriptor, so the file checked is the one read.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (cause) {
            *cause = fd < 0 ? std::strerror(errno) : "not a regular file";
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried; zero bytes read means end of file.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            if (cause) {
                *cause = std::strerror(errno);
            }
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::string articleSourcePath(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    // If absolute fails, the path is normalised as given, e.g. "a/./b/../c.txt" becomes "a/c.txt".
    return (error ? fs::path(path) : absolute).lexically_normal().string();
}

namespace {

// A file is a list of articles when each of its lines (blank lines and "#" lines aside) names a
// file that exists; an article is never that.
bool isArticleList(const std::string& path, const std::string& bytes) {
    // A zero byte or more than 4 MiB marks an article, and spares checking every line against the
    // disk.
    if (bytes.find('\0') != std::string::npos || bytes.size() > 4 * 1024 * 1024) {
        return false;
    }
    const fs::path base = fs::path(path).parent_path();
    std::size_t start = 0;
    bool any = false;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        std::error_code error;
        // Relative names are taken from the list's own folder, not the working directory.
        const fs::path named = fs::path(line).is_absolute() ? fs::path(line) : base / line;
        if (!fs::is_regular_file(named, error)) {
            return false;
        }
        any = true;
    }
    // A file holding only blank and "#" lines is not a list, because `any` stays false.
    return any;
}

std::vector<std::string> listedFiles(const std::string& folderOrList, std::string& error) {
    const ArticleListing listing = listBatchArticles(folderOrList);
    error = listing.error;
    std::vector<std::string> files;
    for (const BatchArticle& article : listing.articles) {
        files.push_back(article.path);
    }
    return files;
}

} // namespace

std::vector<std::string> articleFilesOf(const std::string& operand, std::string& error) {
    error.clear();
    std::error_code fsError;
    // fsError is ignored: a path that cannot be examined is treated as not a folder.
    if (fs::is_directory(operand, fsError)) {
        return listedFiles(operand, error);
    }
    // An unreadable file falls through and stands for itself, so reading it later reports why.
    if (const auto bytes = readFileBytes(operand); bytes && isArticleList(operand, *bytes)) {
        return listedFiles(operand, error);
    }
    return {operand};
}
