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

int readReuseDays(const std::string& filePath) {
    const std::string content = readFileBytes(filePath);
    const GbkText key = "\xB8\xB4\xD3\xC3\xCC\xEC\xCA\xFD"; // 复用天数
    const std::optional<GbkText> value = findProfileValue(content, settingsSection(), key);
    return std::max(0, value ? textToInt(*value) : DefaultReuseDays);
}
