#pragma once
// Proxies per engine: the key name + "代理" of the section "网络" (e.g. 百度代理), several addresses
// separated by spaces, tried in their order. Read-only here; no other key is touched.
//
//   [网络]
//   百度代理=http://127.0.0.1:8888 socks5://user:secret@10.0.0.2:1080
//
// An address is [scheme://][user[:password]@]host[:port] with the scheme http (the default), https,
// socks5 or socks5h (names looked up by the proxy). The credentials are everything before the last
// "@" (the user up to the first ":"), so a password may hold "@", "#", "?", "/" or ":" as it is;
// "%40" and the like are read as the byte they encode, and a space is written "%20" in the settings,
// where spaces separate addresses. The host is a name, a dotted IPv4 address or an IPv6 one in
// brackets. Every reader of an address (the transfer, the browser's proxy script and its
// credentials, what is shown) goes through parseProxyAddress, so all take the same host.
// Credentials are for the transfer only: what is shown or logged goes through proxyForDisplay.

#include "text/gbk_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The addresses of a space-separated list, in order, empty items dropped.
std::vector<std::string> splitProxyList(std::string_view text);

// A proxy address taken apart: the scheme in lower case ("http" when none is given), the credentials
// as written (hasCredentials when the address holds "@"; decodedCredential gives what they mean),
// the host (an IPv6 one in its brackets) and the port in decimal (empty when none is given).
struct ProxyAddress {
    std::string scheme = "http";
    std::string user;
    std::string password;
    bool hasCredentials = false;
    std::string host;
    std::string port;
};

// The address taken apart; nullopt when it is not a proxy address as above, or when its credentials
// hold a control byte (written or as an escape).
std::optional<ProxyAddress> parseProxyAddress(std::string_view address);

// A user or password as meant: each "%" with two hex digits is the byte they give, every other byte
// stands for itself.
std::string decodedCredential(std::string_view written);

// The port the proxy is reached on: the one written, else libcurl's default for a proxy (443 for
// https, 1080 otherwise).
std::string proxyPort(const ProxyAddress& address);

// The address as it is handed to libcurl, which reads it as a URL: scheme://user:password@host:port
// with the credentials percent-encoded (so "@", "#", "?", "/" or a space in them cannot end them
// early) and the port always given. libcurl then reads the same parts as parseProxyAddress.
// Not a proxy address: returned as it is.
std::string proxyForTransfer(std::string_view address);

// Whether the text is a proxy address as above (an IPv6 host in brackets).
bool isProxyAddress(std::string_view address);

// The address without its credentials: "user:secret@" becomes "***@". Safe for reports, logs and
// the window.
std::string proxyForDisplay(std::string_view address);

// The engine's proxies from the settings file, for an engine named as on its tab (code page 936,
// e.g. 百度); items that are not proxy addresses are left out. Empty when the key is missing: the
// environment's proxy variables then apply as before.
std::vector<std::string> readEngineProxies(const std::string& filePath, const GbkText& engineName);
