#include "web/cookie_file.h"

#include "config/atomic_file.h"
#include "web/http_transfer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
    struct stat ownerOnly {};
    ownerOnly.st_mode = 0600;
    return writeFileAtomically(path, text, &ownerOnly).ok();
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
