#pragma once
// The tool's cookie file: the cookies of the process-wide store in Netscape cookie-file format,
// session cookies included, shared by the window program and the command-line checker. Both load it
// at start-up and save it when they end (the window also when its browser's cookies change), so a
// challenge passed in the window's browser also frees the command-line checker.

#include <string>
#include <vector>

// The tool's data folder: $XDG_DATA_HOME/originality, or ~/.local/share/originality (where Qt's
// application data location of a program named "originality" lies). Empty when neither is set.
std::string defaultDataFolder();
// "cookies.txt" in the data folder; empty when there is no data folder.
std::string defaultCookieFilePath();

// The cookie lines of the file (comments and empty lines left out); empty when it is missing or
// unreadable.
std::vector<std::string> readCookieFile(const std::string& path);
// Writes the lines as the whole file, readable and writable by the owner only (0600), through a
// temporary file beside it renamed over it, so that a reader sees the old or the new file, never a
// part. Creates the folder when missing. False (and the old file intact) when it fails.
bool writeCookieFile(const std::string& path, const std::vector<std::string>& lines);

// The file's cookies into the process-wide store; false when there was no file to read.
bool loadCookieFile(const std::string& path);
// The process-wide store's cookies into the file.
bool saveCookieFile(const std::string& path);
