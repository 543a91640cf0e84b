#pragma once
// The three tuning values a check run reads from the settings file, with their keys and defaults in
// one table.

#include "text/gbk_text.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct CheckSettings {
    int segmentLength = 38;     // 段落字数: characters per segment
    int highlightMinimum = 12;  // 飘红检测数: stored only; no step of a run uses it
    int lastSegmentMinimum = 5; // 最后段字数: stored only; no step of a run uses it
};

// One key of the settings file: its name, its default (as the file holds it) and the field it fills.
struct SettingKey {
    GbkText key;          // code page 936, e.g. "段落字数"
    GbkText defaultValue; // e.g. "38": CheckSettings' own default as text
    int CheckSettings::*field;
};

// In the order the settings window writes them: 段落字数, 飘红检测数, 最后段字数.
const std::array<SettingKey, 3>& settingKeys();

// Each value read as text (default when missing) and converted with textToInt.
CheckSettings readCheckSettings(const std::string& filePath);

// The settings file's name, "配置.ini", as a UTF-8 file-system name.
inline constexpr const char* SettingsFileName = "\xE9\x85\x8D\xE7\xBD\xAE.ini";

// The settings' 勾选引擎 (in 原创检测配置): the keys of the engines the user left ticked, as the
// window writes them ("baidu,google") or a hand edit does ("baidu, google"): blanks around each key
// ignored, empty items left out. nullopt when the key is missing (a first start, or a file of an
// earlier version, which kept 未勾选引擎 instead).
std::optional<std::vector<std::string>> readTickedEngines(const std::string& filePath);
// The same list of an earlier version's 未勾选引擎: the engines the user left unticked.
std::optional<std::vector<std::string>> readUntickedEngines(const std::string& filePath);
// 复用天数: how many days a segment's reading answers a later check of the same segment by the same
// engine without a query; 0 (or a value that is not a number) turns reuse off.
inline constexpr int DefaultReuseDays = 7;
int readReuseDays(const std::string& filePath);
