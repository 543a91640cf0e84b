/*
 * Gathers what a check sets aside from the settings file: three switches in the tool's section
 * and, only when phrases are set aside, the phrase list read from its file in the same directory.
 */
#include "config/set_aside_settings.h"

#include "config/settings_file.h"
#include "text/codepage.h"

#include <filesystem>

GbkText setAsideQuotationsKey() {
    return utf8ToGbk("引文不计");
}

GbkText setAsideReferencesKey() {
    return utf8ToGbk("参考文献不计");
}

GbkText setAsidePhrasesKey() {
    return utf8ToGbk("常用语不计");
}

std::string phraseListPath(const std::string& settingsPath) {
    return (std::filesystem::path(settingsPath).parent_path() / "常用语.txt").string();
}

SetAsideRules readSetAsideRules(const std::string& settingsPath) {
    const std::string content = readFileBytes(settingsPath);
    const auto on = [&](const GbkText& key) {
        // A missing key reads as "1", so a switch is off only when its value reads as zero.
        return textToInt(findProfileValue(content, settingsSection(), key).value_or("1")) != 0;
    };
    SetAsideRules rules;
    rules.quotations = on(setAsideQuotationsKey());
    rules.references = on(setAsideReferencesKey());
    rules.phrases = on(setAsidePhrasesKey());
    if (rules.phrases) {
        rules.phraseList = phraseListFromBytes(readFileBytes(phraseListPath(settingsPath)));
    }
    return rules;
}
