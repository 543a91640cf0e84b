/*
 * Reads and writes the cookie file. cookieFileLines splits the text into lines, skips blanks and
 * comments, and turns each line that cookieLineFault rejects into a numbered note. loadCookieFile
 * feeds the accepted lines to addToCookieStore and prefixes each note with the file's path.
 * saveCookieFile takes cookieStoreLines, drops the lines the same check rejects, and hands the
 * rest to writeCookieFile. writeCookieFile adds a header line and writes the file atomically with
 * mode 0600.
 */
#include "web/cookie_file.h"

#include "config/atomic_file.h"
#include "config/data_folder.h"
#include "web/http_transfer.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

std::string defaultCookieFilePath() {
    const std::string folder = defaultDataFolder();
    return folder.empty() ? std::string() : folder + "/cookies.txt";
}

CookieFileLines cookieFileLines(std::string_view text) {
    CookieFileLines result;
    std::size_t number = 0;
    while (!text.empty()) {
        // The counter advances for every line, including skipped blanks and comments, so a note
        // gives the line's real place in the file.
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read. A trailing newline adds no empty line,
        // because the loop stops once the text is used up.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // "#HttpOnly_" marks an HttpOnly cookie; any other "#" line is a comment.
        if (line.empty() || (line.starts_with('#') && !line.starts_with("#HttpOnly_"))) {
            continue;
        }
        const CookieLineFault fault = cookieLineFault(line);
        if (fault != CookieLineFault::None) {
            result.notes.push_back("line " + std::to_string(number) +
                                   " left out: " + std::string(cookieLineFaultText(fault)));
            continue;
        }
        result.lines.emplace_back(line);
    }
    return result;
}

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string, which yields no lines and no notes.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::vector<std::string> readCookieFile(const std::string& path) {
    return cookieFileLines(fileText(path)).lines;
}

bool writeCookieFile(const std::string& path, const std::vector<std::string>& lines) {
    std::error_code error;
    const std::filesystem::path target(path);
    // The error code from create_directories is not checked here.
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
    }
    std::string text = "# Netscape HTTP Cookie File\n";
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    // Only st_mode is filled in: owner read and write, nothing for group or others.
    struct stat ownerOnly {};
    ownerOnly.st_mode = 0600;
    return writeFileAtomically(path, text, &ownerOnly).ok();
}

CookieFileLoad loadCookieFile(const std::string& path) {
    CookieFileLoad load;
    // No path, or no file at that path, returns found as false with no notes.
    if (path.empty() || !std::filesystem::exists(path)) {
        return load;
    }
    CookieFileLines content = cookieFileLines(fileText(path));
    // found comes from addToCookieStore, which is false when the cookie store cannot be reached.
    load.found = addToCookieStore(content.lines);
    for (const std::string& note : content.notes) {
        load.notes.push_back("cookie file '" + path + "', " + note);
    }
    return load;
}

bool saveCookieFile(const std::string& path) {
    std::vector<std::string> lines = cookieStoreLines();
    // A stored cookie with a TAB in its value splits into more than seven fields and is dropped
    // here rather than written as a broken line.
    std::erase_if(lines, [](const std::string& line) { return cookieLineFault(line) != CookieLineFault::None; });
    return writeCookieFile(path, lines);
}
