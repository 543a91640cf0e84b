#pragma once
// Which library a program uses: the one named on its command line, else the settings file's
// [本地库] 数据库= (a PostgreSQL address or a file), else library.sqlite in the data folder.

#include <string>

// "library.sqlite" in the data folder; empty when there is no data folder.
std::string defaultLibraryPath(const std::string& dataFolder);

// The settings file's [本地库] 数据库= as UTF-8; empty when it is not set.
std::string configuredLibraryLocation(const std::string& settingsPath);

// `given` when not empty, else the settings file's, else the default path.
std::string chosenLibraryLocation(const std::string& given, const std::string& settingsPath,
                                  const std::string& dataFolder);
