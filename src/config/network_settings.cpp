#include "config/network_settings.h"

#include "config/settings_file.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace {

std::string trimmedLower(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

const GbkText PaceSuffix = "\xBC\xE4\xB8\xF4";                        // 间隔
const GbkText RouteSuffix = "\xC2\xB7\xCF\xDF";                       // 路线
const GbkText AgentKey = "\xE4\xAF\xC0\xC0\xC6\xF7\xB1\xEA\xCA\xB6";  // 浏览器标识
const GbkText BackOffStartKey = "\xCD\xCB\xB1\xDC\xC6\xF0\xCA\xBC";   // 退避起始
const GbkText BackOffCeilingKey = "\xCD\xCB\xB1\xDC\xC9\xCF\xCF\xDE"; // 退避上限

// A whole number of milliseconds, or nullopt when the text holds none or it is below 0.
std::optional<int> millisecondsOf(const GbkText& text) {
    const auto digit = text.find_first_of("0123456789");
    if (digit == GbkText::npos) {
        return std::nullopt;
    }
    const int value = textToInt(text);
    return value < 0 ? std::nullopt : std::optional<int>(value);
}

} // namespace

std::optional<RouteChoice> parseRouteChoice(std::string_view text) {
    const std::string word = trimmedLower(text);
    if (word == "auto") {
        return RouteChoice::Auto;
    }
    if (word == "direct") {
        return RouteChoice::Direct;
    }
    if (word == "browser") {
        return RouteChoice::Browser;
    }
    return std::nullopt;
}

std::string_view routeChoiceName(RouteChoice choice) {
    switch (choice) {
    case RouteChoice::Direct:
        return "direct";
    case RouteChoice::Browser:
        return "browser";
    case RouteChoice::Auto:
        break;
    }
    return "auto";
}

const GbkText& networkSection() {
    static const GbkText section = "\xCD\xF8\xC2\xE7"; // 网络
    return section;
}

EngineNetworkSettings readEngineNetworkSettings(const std::string& filePath, const GbkText& engineName,
                                                const EngineNetworkSettings& defaults) {
    const std::string content = readFileBytes(filePath);
    EngineNetworkSettings settings = defaults;
    if (auto pace = findProfileValue(content, networkSection(), engineName + PaceSuffix)) {
        settings.pace = std::chrono::milliseconds(std::max(0, textToInt(*pace)));
    }
    if (auto route = findProfileValue(content, networkSection(), engineName + RouteSuffix)) {
        settings.route = parseRouteChoice(*route).value_or(RouteChoice::Auto);
    }
    return settings;
}

BrowserAgentSetting browserAgentOf(const GbkText& value) {
    BrowserAgentSetting setting;
    const auto first = value.find_first_not_of(" \t");
    if (first == GbkText::npos) {
        return setting;
    }
    setting.written = value.substr(first, value.find_last_not_of(" \t") - first + 1);
    setting.refused = std::any_of(setting.written.begin(), setting.written.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    return setting;
}

BrowserAgentSetting readBrowserAgentSetting(const std::string& filePath) {
    return browserAgentOf(readProfileString(filePath, networkSection(), AgentKey, {}));
}

GbkText readBrowserAgent(const std::string& filePath) {
    return readBrowserAgentSetting(filePath).used();
}

BackOffSettings readBackOffSettings(const std::string& filePath) {
    const std::string content = readFileBytes(filePath);
    BackOffSettings settings;
    if (auto start = findProfileValue(content, networkSection(), BackOffStartKey)) {
        if (auto ms = millisecondsOf(*start)) {
            settings.minimum = std::chrono::milliseconds(*ms);
        }
    }
    if (auto ceiling = findProfileValue(content, networkSection(), BackOffCeilingKey)) {
        if (auto ms = millisecondsOf(*ceiling)) {
            settings.maximum = std::chrono::milliseconds(*ms);
        }
    }
    if (settings.maximum.count() > 0 && settings.maximum < settings.minimum) {
        settings.maximum = settings.minimum;
    }
    return settings;
}

bool writeEngineNetworkSettings(const std::string& filePath, const GbkText& engineName,
                                const EngineNetworkSettings& settings) {
    const bool pace =
        writeProfileString(filePath, networkSection(), engineName + PaceSuffix,
                           intToText(static_cast<int>(std::clamp<long long>(settings.pace.count(), 0, INT_MAX))));
    const bool route = writeProfileString(filePath, networkSection(), engineName + RouteSuffix,
                                          GbkText(routeChoiceName(settings.route)));
    return pace && route;
}

bool writeBrowserAgent(const std::string& filePath, const GbkText& agent) {
    return writeProfileString(filePath, networkSection(), AgentKey, agent);
}
