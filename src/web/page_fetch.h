#pragma once
// The simple page fetch: a GET with HTTP/1.0, "Accept: */*" and an old desktop browser's agent,
// redirects followed, the system's proxy settings and the shared cookie store, no cache.

#include "text/gbk_text.h"
#include "web/fetch_failure.h"

#include <stop_token>
#include <string>

struct FetchedPage {
    Bytes body;              // the whole body whatever the status; empty when nothing came back
    long status = 0;         // final status, 0 when the request failed
    std::string contentType; // declared Content-Type of the final response
    std::string finalUrl;    // address after redirects
    // Why there is no page; None when a response came back (whose body may still be empty).
    FetchFailure failure = FetchFailure::None;
    // The body is a browser engine's document after its scripts ran (UTF-8), not the bytes sent.
    bool rendered = false;
    // Requests sent to the engine's host for this page: one for a transfer; a browser's page may send
    // several (redirects, reloads, its own requests), and each counts against the engine's pace.
    int requests = 1;
};

inline constexpr const char* SimpleFetchAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// Thread-safe; any number of runs may fetch at once. A stop requested on `stop` ends the fetch at
// once with FetchFailure::Stopped. An empty userAgent, or one holding a control byte (holdsControlByte),
// sends SimpleFetchAgent. A proxy that is not empty (HttpTransfer::proxy) replaces the system's proxy
// settings.
FetchedPage fetchPage(const GbkText& address, std::stop_token stop = {}, const std::string& userAgent = {},
                      const std::string& proxy = {});
