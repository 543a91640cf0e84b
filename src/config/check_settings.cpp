#include "config/check_settings.h"

#include "config/settings_file.h"

#include <algorithm>
#include <optional>

const std::array<SettingKey, 3>& settingKeys() {
    static const std::array<SettingKey, 3> keys = [] {
        const CheckSettings defaults;
        auto key = [&](const char* name, int CheckSettings::*field) {
            return SettingKey{name, intToText(defaults.*field), field};
        };
        return std::array<SettingKey, 3>{
            key("\xB6\xCE\xC2\xE4\xD7\xD6\xCA\xFD", &CheckSettings::segmentLength),              // 段落字数
            key("\xC6\xAE\xBA\xEC\xBC\xEC\xB2\xE2\xCA\xFD", &CheckSettings::highlightMinimum),   // 飘红检测数
            key("\xD7\xEE\xBA\xF3\xB6\xCE\xD7\xD6\xCA\xFD", &CheckSettings::lastSegmentMinimum), // 最后段字数
        };
    }();
    return keys;
}

CheckSettings readCheckSettings(const std::string& filePath) {
    // One read of the file, so that a save in between cannot mix old and new values.
    const std::string content = readFileBytes(filePath);
    CheckSettings settings;
    for (const SettingKey& k : settingKeys()) {
        settings.*k.field = textToInt(findProfileValue(content, settingsSection(), k.key).value_or(k.defaultValue));
    }
    return settings;
}

namespace {

// The engine keys a comma-separated value of the settings lists; nullopt when `key` is missing.
std::optional<std::vector<std::string>> readEngineList(const std::string& filePath, const GbkText& key) {
    const std::optional<GbkText> value = findProfileValue(readFileBytes(filePath), settingsSection(), key);
    if (!value) {
        return std::nullopt;
    }
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start <= value->size()) {
        std::size_t end = value->find(',', start);
        if (end == std::string::npos) {
            end = value->size();
        }
        // Blanks as a hand edit leaves them: spaces, tabs, full-width spaces (a tab is never a byte
        // of a two-byte character).
        GbkText key = value->substr(start, end - start);
        std::replace(key.begin(), key.end(), '\t', ' ');
        key = trimSpaces(key);
        if (!key.empty()) {
            keys.push_back(key);
        }
        start = end + 1;
    }
    return keys;
}

} // namespace

std::optional<std::vector<std::string>> readTickedEngines(const std::string& filePath) {
    return readEngineList(filePath, "\xB9\xB4\xD1\xA1\xD2\xFD\xC7\xE6");
}

std::optional<std::vector<std::string>> readUntickedEngines(const std::string& filePath) {
    return readEngineList(filePath, "\xCE\xB4\xB9\xB4\xD1\xA1\xD2\xFD\xC7\xE6");
}

int readReuseDays(const std::string& filePath) {
    const std::string content = readFileBytes(filePath);
    const GbkText key = "\xB8\xB4\xD3\xC3\xCC\xEC\xCA\xFD"; // 复用天数
    const std::optional<GbkText> value = findProfileValue(content, settingsSection(), key);
    return std::max(0, value ? textToInt(*value) : DefaultReuseDays);
}
