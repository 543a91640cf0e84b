#include "config/proxy_settings.h"

#include "config/network_settings.h"
#include "config/settings_file.h"

#include <arpa/inet.h>
#include <netinet/in.h>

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

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Whether a label is a number as an address reader takes it: decimal digits, or 0x and hex digits.
bool numericLabel(std::string_view label) {
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
        return std::all_of(label.begin() + 2, label.end(), isHexDigit);
    }
    return !label.empty() && std::all_of(label.begin(), label.end(), isDigit);
}

// Four decimal numbers 0-255 without leading zeros, as every reader writes an IPv4 address.
bool dottedQuad(std::string_view host) {
    int parts = 0;
    std::size_t at = 0;
    while (at <= host.size()) {
        const std::size_t dot = std::min(host.find('.', at), host.size());
        const std::string_view part = host.substr(at, dot - at);
        int value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') || error != std::errc() ||
            end != part.data() + part.size() || value > 255 || ++parts > 4) {
            return false;
        }
        at = dot + 1;
    }
    return parts == 4;
}

// A host name of letters, digits, "-" and "_" in labels between dots, none empty. A name ending in
// a number is an IPv4 address to libcurl and to the web engine, which both read "127.1" or
// "0x7f000001" as 127.0.0.1 (each in its own way): only the plain dotted form is taken.
bool validHostName(std::string_view host) {
    std::size_t at = 0;
    std::string_view last;
    while (at <= host.size()) {
        const std::size_t dot = std::min(host.find('.', at), host.size());
        last = host.substr(at, dot - at);
        if (last.empty() || !std::all_of(last.begin(), last.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
            })) {
            return false;
        }
        at = dot + 1;
    }
    return !numericLabel(last) || dottedQuad(host);
}

bool validHostPort(std::string_view hostPort) {
    std::string_view host = hostPort;
    std::string_view port;
    if (hostPort.starts_with('[')) {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos || close < 2) {
            return false;
        }
        const std::string inside(hostPort.substr(1, close - 1));
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty() && (!rest.starts_with(':') || !validPort(rest.substr(1)))) {
            return false;
        }
        in6_addr address{};
        return std::all_of(inside.begin(), inside.end(),
                           [](char c) { return isHexDigit(c) || c == ':' || c == '.'; }) &&
               ::inet_pton(AF_INET6, inside.c_str(), &address) == 1;
    }
    const auto colon = hostPort.find(':');
    if (colon != std::string_view::npos) {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
        if (!validPort(port)) {
            return false;
        }
    }
    return validHostName(host);
}

// An IPv6 host in the one form every reader writes ("[0:0::1]" is "[::1]"); a name as it is.
std::string canonicalHost(std::string_view host) {
    if (!host.starts_with('[')) {
        return std::string(host);
    }
    const std::string inside(host.substr(1, host.size() - 2));
    in6_addr address{};
    char text[INET6_ADDRSTRLEN] = {};
    if (::inet_pton(AF_INET6, inside.c_str(), &address) != 1 || !::inet_ntop(AF_INET6, &address, text, sizeof text)) {
        return std::string(host);
    }
    return '[' + std::string(text) + ']';
}

int hexValue(char c) {
    return isDigit(c) ? c - '0' : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

bool escapeAt(std::string_view text, std::size_t at) {
    return text[at] == '%' && at + 2 < text.size() && isHexDigit(text[at + 1]) && isHexDigit(text[at + 2]);
}

// Credentials that libcurl and the web engine can both hand on: no control byte, written or escaped
// (libcurl refuses a proxy whose decoded credentials hold one).
bool validCredential(std::string_view written) {
    const std::string meant = decodedCredential(written);
    return std::none_of(meant.begin(), meant.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// The credential percent-encoded wherever a byte is not a letter, digit, "-", ".", "_" or "~", an
// escape already written kept as it is: read back, it decodes to decodedCredential(written).
std::string encodedCredential(std::string_view written) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t at = 0; at < written.size(); ++at) {
        const char c = written[at];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else if (escapeAt(written, at)) {
            out.append(written.substr(at, 3));
            at += 2;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        }
    }
    return out;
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
        if ((parts.user.empty() && parts.password.empty()) || !validCredential(parts.user) ||
            !validCredential(parts.password)) {
            return std::nullopt;
        }
        rest = rest.substr(at + 1);
    }
    if (!validHostPort(rest)) {
        return std::nullopt;
    }
    const auto close = rest.find(']');
    const auto colon = rest.find(':', close == std::string_view::npos ? 0 : close);
    parts.host = canonicalHost(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
        int port = 0;
        const std::string_view digits = rest.substr(colon + 1);
        std::from_chars(digits.data(), digits.data() + digits.size(), port);
        parts.port = std::to_string(port); // "080" is port 80 to every reader
    }
    return parts;
}

std::string decodedCredential(std::string_view written) {
    std::string out;
    for (std::size_t at = 0; at < written.size(); ++at) {
        if (escapeAt(written, at)) {
            out += static_cast<char>(hexValue(written[at + 1]) * 16 + hexValue(written[at + 2]));
            at += 2;
        } else {
            out += written[at];
        }
    }
    return out;
}

std::string proxyPort(const ProxyAddress& address) {
    if (!address.port.empty()) {
        return address.port;
    }
    return address.scheme == "https" ? "443" : "1080";
}

std::string proxyForTransfer(std::string_view address) {
    const std::optional<ProxyAddress> parts = parseProxyAddress(address);
    if (!parts) {
        return std::string(address);
    }
    std::string out = parts->scheme + "://";
    if (parts->hasCredentials) {
        out += encodedCredential(parts->user);
        if (!parts->password.empty()) {
            out += ':' + encodedCredential(parts->password);
        }
        out += '@';
    }
    return out + parts->host + ':' + proxyPort(*parts);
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
