#pragma once
// Proxies per engine: the key name + "代理" of the section "网络" (e.g. 百度代理), several addresses
// separated by spaces, tried in their order. Read-only here; no other key is touched.
//
//   [网络]
//   百度代理=http://127.0.0.1:8888 socks5://user:secret@10.0.0.2:1080
//
// An address is [scheme://][user[:password]@]host[:port] with the scheme http (the default), https,
// socks5 or socks5h (names looked up by the proxy). Credentials are for the transfer only: what is
// shown or logged goes through proxyForDisplay.

#include "text/gbk_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The addresses of a space-separated list, in order, empty items dropped.
std::vector<std::string> splitProxyList(std::string_view text);

// A proxy address taken apart: the scheme in lower case ("http" when none is given), the credentials
// as written (percent-encoded; hasCredentials when the address holds "@"), the host (an IPv6 one
// in its brackets) and the port (empty when none is given).
struct ProxyAddress {
    std::string scheme = "http";
    std::string user;
    std::string password;
    bool hasCredentials = false;
    std::string host;
    std::string port;
};

// The address taken apart; nullopt when it is not a proxy address as above.
std::optional<ProxyAddress> parseProxyAddress(std::string_view address);

// Whether the text is a proxy address as above (an IPv6 host in brackets).
bool isProxyAddress(std::string_view address);

// The address without its credentials: "user:secret@" becomes "***@". Safe for reports, logs and
// the window.
std::string proxyForDisplay(std::string_view address);

// The engine's proxies from the settings file, for an engine named as on its tab (code page 936,
// e.g. 百度); items that are not proxy addresses are left out. Empty when the key is missing: the
// environment's proxy variables then apply as before.
std::vector<std::string> readEngineProxies(const std::string& filePath, const GbkText& engineName);
