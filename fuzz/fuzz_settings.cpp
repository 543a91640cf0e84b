// The settings file on any content: reading any key, and writing one. A write that is accepted must
// read back as the value (blanks around it dropped, at most 10239 bytes), must leave every other
// key reading as before, and writing the same value again must change nothing. The section 网络's
// agent and route as they are read: the agent sent never holds a control byte.

#include "config/network_settings.h"
#include "config/settings_file.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>

namespace {

std::string trimmedBlanks(std::string s) {
    const char* blanks = " \t\r\v\f";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Whether two names are the same name in the file (ASCII letters without regard to case, after
// trimming).
bool sameName(const GbkText& a, const GbkText& b) {
    return toLowerAscii(trimmedBlanks(a)) == toLowerAscii(trimmedBlanks(b));
}

const GbkText ToolSection = "\xD4\xAD\xB4\xB4\xBC\xEC\xB2\xE2\xC5\xE4\xD6\xC3"; // 原创检测配置
const GbkText ToolKey = "\xB6\xCE\xC2\xE4\xD7\xD6\xCA\xFD";                     // 段落字数
const GbkText AgentKey = "\xE4\xAF\xC0\xC0\xC6\xF7\xB1\xEA\xCA\xB6";            // 浏览器标识
const GbkText RouteKey = "\xB0\xD9\xB6\xC8\xC2\xB7\xCF\xDF";                    // 百度路线

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool toolSection = input.ConsumeBool();
    const GbkText section = toolSection ? ToolSection : fuzz::text(input, 16);
    const GbkText key = input.ConsumeBool() ? ToolKey : fuzz::text(input, 16);
    const GbkText value = fuzz::text(input, 32);
    // A second key, read before and after the write.
    const GbkText otherSection = input.ConsumeBool() ? ToolSection : fuzz::text(input, 16);
    const GbkText otherKey = input.ConsumeBool() ? ToolKey : fuzz::text(input, 16);
    const std::string content = input.ConsumeRemainingBytesAsString();

    // The section 网络: the agent that is sent holds no control byte (a bare CR stands inside a value
    // of a file with LF line ends) and no blank at either end; a route reads as one of the three.
    const GbkText agentValue = findProfileValue(content, networkSection(), AgentKey).value_or(GbkText());
    const BrowserAgentSetting agent = browserAgentOf(agentValue);
    const GbkText sent = agent.used();
    FUZZ_CHECK(std::none_of(sent.begin(), sent.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    }));
    FUZZ_CHECK(sent.empty() || (sent.front() != ' ' && sent.back() != ' '));
    FUZZ_CHECK(agent.refused || agent.used() == agent.written);
    if (const auto route = parseRouteChoice(findProfileValue(content, networkSection(), RouteKey).value_or(""))) {
        FUZZ_CHECK(parseRouteChoice(routeChoiceName(*route)) == route);
    }

    const auto otherBefore = findProfileValue(content, otherSection, otherKey);
    (void)findProfileValue(content, section, key);
    const auto written = setProfileValue(content, section, key, value);
    if (!written) {
        return 0;
    }
    const auto readBack = findProfileValue(*written, section, key);
    FUZZ_CHECK(readBack.has_value());
    const GbkText stored = trimmedBlanks(value);
    if (stored.size() <= 10239) {
        FUZZ_CHECK(*readBack == stored);
    }
    if (!(sameName(section, otherSection) && sameName(key, otherKey))) {
        FUZZ_CHECK(findProfileValue(*written, otherSection, otherKey) == otherBefore);
    }
    FUZZ_CHECK(setProfileValue(*written, section, key, value) == written);
    return 0;
}
