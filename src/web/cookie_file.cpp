#include "web/cookie_file.h"

#include "web/http_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string defaultDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') {
        return std::string(dataHome) + "/originality";
    }
    const char* home = std::getenv("HOME");
    if (home && *home) {
        return std::string(home) + "/.local/share/originality";
    }
    return {};
}

std::string defaultCookieFilePath() {
    const std::string folder = defaultDataFolder();
    return folder.empty() ? std::string() : folder + "/cookies.txt";
}

std::vector<std::string> readCookieFile(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // "#HttpOnly_" marks an HttpOnly cookie; any other "#" line is a comment.
        if (line.empty() || (line.front() == '#' && !line.starts_with("#HttpOnly_"))) {
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

bool writeCookieFile(const std::string& path, const std::vector<std::string>& lines) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    const std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
    }
    std::string text = "# Netscape HTTP Cookie File\n";
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data()); // created with mode 0600
    if (fd < 0) {
        return false;
    }
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool loadCookieFile(const std::string& path) {
    if (path.empty() || !std::filesystem::exists(path)) {
        return false;
    }
    return addToCookieStore(readCookieFile(path));
}

bool saveCookieFile(const std::string& path) {
    return writeCookieFile(path, cookieStoreLines());
}
