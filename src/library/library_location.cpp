#include "library/library_location.h"

#include "config/settings_file.h"
#include "text/codepage.h"

std::string defaultLibraryPath(const std::string& dataFolder) {
    return dataFolder.empty() ? std::string() : dataFolder + "/library.sqlite";
}

std::string configuredLibraryLocation(const std::string& settingsPath) {
    const GbkText value = trimSpaces(readProfileString(settingsPath, utf8ToGbk("本地库"), utf8ToGbk("数据库"), ""));
    return value.empty() ? std::string() : gbkToUtf8Replacing(value, "?");
}

std::string chosenLibraryLocation(const std::string& given, const std::string& settingsPath,
                                  const std::string& dataFolder) {
    if (!given.empty()) {
        return given;
    }
    const std::string configured = configuredLibraryLocation(settingsPath);
    return configured.empty() ? defaultLibraryPath(dataFolder) : configured;
}
