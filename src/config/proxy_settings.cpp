#include "config/proxy_settings.h"

#include "config/network_settings.h"
#include "config/settings_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

const GbkText ProxySuffix = "\xB4\xFA\xC0\xED"; // 代理

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool validPort(std::string_view port) {
    int value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    return !port.empty() && error == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

bool validHostPort(std::string_view hostPort) {
    std::string_view host = hostPort;
    std::string_view port;
    if (hostPort.starts_with('[')) {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos || close < 2) {
            return false;
        }
        host = hostPort.substr(1, close - 1);
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty() && (!rest.starts_with(':') || !validPort(rest.substr(1)))) {
            return false;
        }
        return std::all_of(host.begin(), host.end(),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    }
    const auto colon = hostPort.find(':');
    if (colon != std::string_view::npos) {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
        if (!validPort(port)) {
            return false;
        }
    }
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

// Where the host part starts: after "scheme://" and after the last "@" of the authority.
std::size_t authorityStart(std::string_view address) {
    const auto scheme = address.find("://");
    return scheme == std::string_view::npos ? 0 : scheme + 3;
}

} // namespace

std::vector<std::string> splitProxyList(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        if (end > at) {
            out.emplace_back(text.substr(at, end - at));
        }
        at = end;
    }
    return out;
}

std::optional<ProxyAddress> parseProxyAddress(std::string_view address) {
    ProxyAddress parts;
    const auto scheme = address.find("://");
    if (scheme != std::string_view::npos) {
        parts.scheme = lower(address.substr(0, scheme));
        if (parts.scheme != "http" && parts.scheme != "https" && parts.scheme != "socks5" &&
            parts.scheme != "socks5h") {
            return std::nullopt;
        }
    }
    std::string_view rest = address.substr(authorityStart(address));
    if (rest.ends_with('/')) {
        rest.remove_suffix(1);
    }
    const auto at = rest.rfind('@');
    if (at != std::string_view::npos) {
        if (at == 0) {
            return std::nullopt;
        }
        const std::string_view credentials = rest.substr(0, at);
        const auto colon = credentials.find(':');
        parts.user.assign(credentials.substr(0, colon));
        if (colon != std::string_view::npos) {
            parts.password.assign(credentials.substr(colon + 1));
        }
        parts.hasCredentials = true;
        rest = rest.substr(at + 1);
    }
    if (!validHostPort(rest)) {
        return std::nullopt;
    }
    const auto close = rest.find(']');
    const auto colon = rest.find(':', close == std::string_view::npos ? 0 : close);
    parts.host.assign(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
        parts.port.assign(rest.substr(colon + 1));
    }
    return parts;
}

bool isProxyAddress(std::string_view address) {
    return parseProxyAddress(address).has_value();
}

std::string proxyForDisplay(std::string_view address) {
    const std::size_t start = authorityStart(address);
    const auto at = address.rfind('@');
    if (at == std::string_view::npos || at < start) {
        return std::string(address);
    }
    return std::string(address.substr(0, start)) + "***" + std::string(address.substr(at));
}

std::vector<std::string> readEngineProxies(const std::string& filePath, const GbkText& engineName) {
    const std::string content = readFileBytes(filePath);
    std::vector<std::string> proxies;
    if (auto value = findProfileValue(content, networkSection(), engineName + ProxySuffix)) {
        for (std::string& address : splitProxyList(*value)) {
            if (isProxyAddress(address)) {
                proxies.push_back(std::move(address));
            }
        }
    }
    return proxies;
}
