#pragma once
// The tool's cookie file: the cookies of the process-wide store in Netscape cookie-file format,
// session cookies included, shared by the window program and the command-line checker. Both load it
// at start-up and save it when they end (the window also when its browser's cookies change), so a
// challenge passed in the window's browser also frees the command-line checker.

#include <string>
#include <string_view>
#include <vector>

// "cookies.txt" in the data folder (config/data_folder.h); empty when there is no data folder.
std::string defaultCookieFilePath();

// The cookies of a cookie file's text, in its order, and a note for each line left out because the
// store would not take it as one cookie (cookieLineFault: a command such as "ALL", a damaged line, a
// control byte), e.g. "line 3 left out: a control byte in the cookie". Comments and empty lines are
// left out without a note; a CR before a line's LF is dropped.
struct CookieFileLines {
    std::vector<std::string> lines;
    std::vector<std::string> notes;
};
CookieFileLines cookieFileLines(std::string_view text);

// The cookie lines of the file (cookieFileLines' lines); empty when it is missing or unreadable.
std::vector<std::string> readCookieFile(const std::string& path);
// Writes the lines as the whole file, readable and writable by the owner only (0600), through a
// temporary file beside it renamed over it, so that a reader sees the old or the new file, never a
// part. Creates the folder when missing. False (and the old file intact) when it fails.
bool writeCookieFile(const std::string& path, const std::vector<std::string>& lines);

// The file's cookies into the process-wide store. Never silent about a line it leaves out: each gets
// a note for standard error or the log, "cookie file 'PATH', line 3 left out: ...".
struct CookieFileLoad {
    bool found = false; // false when there was no file to read (or no store to read it into)
    std::vector<std::string> notes;
};
CookieFileLoad loadCookieFile(const std::string& path);
// The process-wide store's cookies into the file. A cookie that the store got from a server with a
// TAB in its value has no line of seven fields and is not written.
bool saveCookieFile(const std::string& path);
