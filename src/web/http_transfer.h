#pragma once
// One HTTP exchange on libcurl, described by plain values. Every curl_easy_setopt call of the
// program lives in http_transfer.cpp behind this interface.
//
// The process-wide network root (curl's global state, and a share handle for cookies and DNS with
// its locks) is created on first use and lives until the process ends; it is safe to use from any
// number of threads at once. Its cookie store is the "system cookie store" of the tool: every
// transfer with useCookieStore reads and updates it.

#include "web/fetch_failure.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

struct HttpTransfer {
    std::string url;
    std::string method = "GET"; // "GET" or "POST"
    std::string userAgent;
    // Sent as given, in order, after Host and User-Agent. No other header is added (no Accept, no
    // Expect, no Content-Type for POST) except Content-Length for POST and cookies from the store.
    std::vector<std::string> headerLines;
    std::string body;    // sent with POST (may be empty)
    bool http10 = false; // request line "HTTP/1.0" instead of "HTTP/1.1"
    bool followRedirects = true;
    int maxRedirects = 10;
    bool useCookieStore = true; // read and update the process-wide cookie store
    bool useSystemProxy = true; // honour http_proxy/https_proxy/no_proxy
    std::string httpProxy;      // when not empty: host:port used for plain-HTTP traffic only
    // When not empty: every request through this proxy ([scheme://][user:password@]host[:port],
    // scheme http, https, socks5 or socks5h), with no bypass list; replaces the two above.
    std::string proxy;
    long connectTimeoutSeconds = 15;
    long stallTimeoutSeconds = 30; // abort when under 1 byte/s for this long
    long totalTimeoutSeconds = 120;
    std::size_t maxBodyBytes = 16u << 20; // a larger body ends the transfer as a failure
    // A stop requested here ends the transfer at once (FetchFailure::Stopped), also while it waits
    // for a connection or for data.
    std::stop_token stop;
};

struct HttpResult {
    bool ok = false;                           // a response was received in full; otherwise only failure is set
    FetchFailure failure = FetchFailure::None; // why not, when not ok
    long status = 0;                           // status code of the final response, 0 when none
    std::string rawHeaders;                    // the final response's header block, status line first, CR LF line ends
    std::string body;                          // the whole body, whatever the status; empty on failure
    std::string contentType;                   // the final response's Content-Type header value, as sent
    std::string finalUrl;                      // address of the final response after redirects
    int redirects = 0; // redirects followed: each was one more request, also when the transfer failed
};

HttpResult performTransfer(const HttpTransfer& request);

// The failure kind of a libcurl result code (CURLcode as an int); None for CURLE_OK.
FetchFailure failureOfCurlCode(int code);

// ---- The cookie store as Netscape cookie-file lines --------------------------------------------
// A line: ["#HttpOnly_"]domain TAB tailmatch TAB path TAB secure TAB expiry TAB name TAB value, where
// tailmatch is "TRUE" only for a domain starting with "." (a host-only cookie names its host without
// a dot), and expiry is seconds since the epoch, 0 for a session cookie. A line with expiry 1 removes
// the cookie it names. Any thread.

// Why a text is not a line that the store takes as one cookie. libcurl's cookie list also takes
// commands ("ALL" empties the store, "SESS" drops the session cookies, "FLUSH", "RELOAD") and
// "Set-Cookie:" header texts, and it splits a line at every run of TABs, so that an empty field or a
// TAB inside a value shifts the fields (an empty name took the value's first part as its name). So a
// line is a cookie only with exactly seven fields, the first six not empty (the value may be), and
// no control byte (below 0x20, or DEL) other than its six TABs: no header line may carry one.
enum class CookieLineFault {
    None,
    NotACookie,  // a command, a comment, a header text, too few or too many fields, an empty field
    ControlByte, // seven fields, one of them holding a control byte
};
CookieLineFault cookieLineFault(std::string_view line);
// What a fault means, for a note: "not a cookie line (seven fields separated by TABs)", "a control
// byte in the cookie"; empty for None.
std::string_view cookieLineFaultText(CookieLineFault fault);

// Adds (or replaces, or with expiry 1 removes) each line's cookie in the process-wide store. False
// when the store cannot be reached; a line that is not a cookie (cookieLineFault) is skipped, so that
// no line ever reaches libcurl as a command.
bool addToCookieStore(const std::vector<std::string>& lines);
// Every cookie of the store, session cookies included, one line each.
std::vector<std::string> cookieStoreLines();
// Empties the store.
void clearCookieStore();

// Whether the text is an entry of the resolve list: HOST:PORT:ADDRESS, with a host name of letters,
// digits, "-", "_" and ".", a port of 1 to 65535 in digits, and ADDRESS one IP address or several
// separated by commas, each IPv4 in dotted decimal or IPv6 with or without brackets. libcurl refuses
// its whole resolve list, for every transfer, when one address in it is not an IP address.
bool isResolveEntry(std::string_view entry);
// Fixed addresses for host names, "host:port:address" as curl's resolve list takes them, used by
// every later transfer instead of a lookup (a test's named hosts on 127.0.0.1). False, and the list
// left as it was, when an entry is not one (isResolveEntry). Any thread.
bool setResolveEntries(std::vector<std::string> entries);
