#include "library/library_location.h"

#include "config/settings_file.h"
#include "text/codepage.h"

std::string defaultLibraryPath(const std::string& dataFolder) {
    return dataFolder.empty() ? std::string() : dataFolder + "/library.sqlite";
}

std::string configuredLibraryLocation(const std::string& settingsPath) {
    // Read as UTF-8 from a UTF-8 file: a path may hold characters that code page 936 lacks.
    std::string value =
        findProfileValueUtf8(readFileBytes(settingsPath), utf8ToGbk("本地库"), utf8ToGbk("数据库")).value_or("");
    // Full-width spaces around the value count as blanks, as for every other setting.
    constexpr std::string_view WideSpace = "\xE3\x80\x80";
    while (value.starts_with(WideSpace) || value.starts_with(' ')) {
        value.erase(0, value.starts_with(' ') ? 1 : WideSpace.size());
    }
    while (value.ends_with(WideSpace) || value.ends_with(' ')) {
        value.resize(value.size() - (value.ends_with(' ') ? 1 : WideSpace.size()));
    }
    return value;
}

std::string chosenLibraryLocation(const std::string& given, const std::string& settingsPath,
                                  const std::string& dataFolder) {
    if (!given.empty()) {
        return given;
    }
    const std::string configured = configuredLibraryLocation(settingsPath);
    return configured.empty() ? defaultLibraryPath(dataFolder) : configured;
}
