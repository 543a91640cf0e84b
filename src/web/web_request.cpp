#include "web/web_request.h"

#include "web/http_transfer.h"
#include "web/url_cookie.h"

const char* const WebRequestDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; ZT9RX; .NET CLR "
                                           "2.0.50727; .NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";

namespace {

// A server that keeps answering "301" ends the chain with an empty result after this many.
constexpr int MaxFollowUps = 10;

// The values a call and its follow-ups share.
struct RequestValues {
    int method = 0;
    const GbkText* postText = nullptr;
    bool noRedirect = false;
    const GbkText* proxy = nullptr; // nullptr: not supplied
    std::string routeProxy;         // every request through it when not empty
    bool cookiesSupplied = false;
    std::stop_token stop;
};

// The caller's variables, or stand-ins for those the caller omitted. The stand-ins live for the
// whole chain of follow-ups, so a follow-up sees what the call before it wrote (the composed header
// text above all), as the caller's own variables would.
struct RequestVariables {
    GbkText* cookies;
    GbkText* newCookies;
    GbkText* headers;
    GbkText* location;
    Bytes* postBytes;
    GbkText* rawHeaders;
};

bool isSecureAddress(const GbkText& url) {
    return toLowerAscii(textLeft(url, 5)) == "https";
}

// The address curl is given: the scheme the routine decides on, host and port as the address
// helpers read them, and the path with its letter case kept. Port 0 stands for the default port.
std::string connectionAddress(const GbkText& url) {
    const bool secure = isSecureAddress(url);
    const int port = urlPort(url);
    std::string address = secure ? "https://" : "http://";
    address += urlHost(url);
    if (port != 0 && port != (secure ? 443 : 80)) {
        address += ":" + intToText(port);
    }
    address += urlPath(url);
    return address;
}

// The composed text's lines as they go out. A line holding a control byte (a bare CR or LF above
// all, which would end it early on the wire) is not sent.
std::vector<std::string> headerLines(const GbkText& composed) {
    std::vector<std::string> lines;
    for (GbkText& line : headerTextLines(composed)) {
        if (!line.empty() && !holdsControlByte(line)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// The value of the response's Location header proper (not Content-Location); the last one counts.
GbkText locationHeader(const TextList& lines) {
    GbkText value;
    for (const GbkText& line : lines) {
        if (findTextNoCase(line, "Location:") == 1) {
            value = headerValue(line);
        }
    }
    return value;
}

Bytes requestOnce(const GbkText& url, const RequestValues& values, const RequestVariables& vars, int followUps,
                  FetchedPage* page) {
    const bool post = values.method == 1;
    const GbkText agent = requestAgent(*vars.headers);
    const GbkText composed = composeRequestHeaders(*vars.headers, url, *vars.cookies);
    Bytes body;
    if (post) {
        body = vars.postBytes->empty() ? textToBytes(*values.postText) : *vars.postBytes;
    }

    HttpTransfer request;
    request.url = connectionAddress(url);
    request.method = post ? "POST" : "GET";
    request.userAgent = agent;
    request.headerLines = headerLines(composed);
    request.body = body;
    request.http10 = false;
    request.followRedirects = !values.noRedirect;
    request.useCookieStore = !values.cookiesSupplied;
    request.useSystemProxy = false;
    if (values.proxy) {
        request.httpProxy = *values.proxy;
    }
    request.proxy = values.routeProxy;
    request.stop = values.stop;

    HttpResult result = performTransfer(request);
    if (page) {
        // The first transfer is already counted; a follow-up is one more, each redirect another.
        page->requests += result.redirects + (followUps > 0 ? 1 : 0);
    }
    if (!result.ok) {
        // Nothing came back: the caller's variables keep what they hold.
        if (page) {
            page->failure = result.failure;
        }
        return {};
    }

    *vars.headers = composed;
    if (post && vars.postBytes->empty()) {
        *vars.postBytes = body;
    }
    *vars.rawHeaders = result.rawHeaders;

    const TextList lines = headerTextLines(result.rawHeaders);
    const ResponseHeaderScan scan = scanResponseHeaders(lines);
    if (scan.hasLocation) {
        *vars.location = scan.location;
    }
    *vars.newCookies = scan.newCookies;
    if (values.cookiesSupplied) {
        mergeCookies(*vars.cookies, *vars.newCookies);
    }
    if (vars.location->empty()) {
        *vars.location = result.rawHeaders;
    }

    if (textBetween(result.rawHeaders, "HTTP/1.1 ", " Moved") == "301") {
        const GbkText target = followUpAddress(url, locationHeader(lines));
        if (!target.empty()) {
            if (followUps >= MaxFollowUps) {
                if (page) {
                    page->failure = FetchFailure::ConnectFailed;
                }
                return {};
            }
            vars.location->clear();
            return requestOnce(target, values, vars, followUps + 1, page);
        }
    }

    if (page) {
        page->status = result.status;
        page->contentType = result.contentType;
        page->finalUrl = result.finalUrl;
    }
    return std::move(result.body);
}

} // namespace

GbkText requestAgent(const GbkText& headers) {
    const GbkText marker = "User-Agent:";
    const int at = findTextNoCase(headers, marker);
    if (at < 1) {
        return WebRequestDefaultAgent;
    }
    // The line ends at the next CR LF pair of bytes, even after a byte 0x80 or above.
    const std::size_t from = static_cast<std::size_t>(at - 1) + marker.size();
    const std::size_t lineEnd = headers.find("\r\n", from);
    const GbkText agent = trimSpaces(headers.substr(from, lineEnd == GbkText::npos ? GbkText::npos : lineEnd - from));
    // An agent that would not go out as one header line is not sent.
    return holdsControlByte(agent) ? GbkText(WebRequestDefaultAgent) : agent;
}

namespace {

// The address with its control bytes as %XX, as the request line carries them: a CR LF in it must
// not end the Referer line.
GbkText refererValue(const GbkText& url) {
    if (!holdsControlByte(url)) {
        return url;
    }
    static const char Hex[] = "0123456789ABCDEF";
    GbkText value;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            value += '%';
            value += Hex[byte >> 4];
            value += Hex[byte & 0x0F];
        } else {
            value += c;
        }
    }
    return value;
}

} // namespace

GbkText composeRequestHeaders(const GbkText& headers, const GbkText& url, const GbkText& cookies) {
    GbkText text = headers;
    if (findText(text, "Referer:") < 1) {
        const GbkText referer = refererValue(url);
        text += text.empty() ? "Referer: " + referer : "\r\nReferer: " + referer;
    }
    if (findText(text, "Accept:") < 1) {
        text += "\r\nAccept: */*";
    }
    if (findText(text, "Accept-Language:") < 1) {
        text += "\r\nAccept-Language: zh-cn";
    }
    if (findText(text, "Content-Type:") < 1) {
        text += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    // Entries that would break the Cookie line (a CR or LF in a caller's text) stay out of it.
    if (const GbkText sent = cookieHeaderText(cookies); !sent.empty()) {
        text += "\r\nCookie: " + sent;
    }
    return text;
}

GbkText followUpAddress(const GbkText& currentUrl, const GbkText& locationValue) {
    if (locationValue.empty()) {
        return {};
    }
    const GbkText lower = toLowerAscii(locationValue);
    if (textLeft(lower, 7) == "http://" || textLeft(lower, 8) == "https://") {
        return locationValue;
    }
    const GbkText scheme = isSecureAddress(currentUrl) ? "https:" : "http:";
    if (textLeft(locationValue, 2) == "//") {
        return scheme + locationValue;
    }
    const GbkText origin = scheme + "//" + urlHost(currentUrl, true);
    if (textLeft(locationValue, 1) == "/") {
        return origin + locationValue;
    }
    // A relative reference: beside the current document, in its folder.
    GbkText path = urlPath(currentUrl);
    const int query = findText(path, "?");
    if (query > 0) {
        path = textLeft(path, query - 1);
    }
    const int lastSlash = findLastText(path, "/");
    return origin + textLeft(path, lastSlash) + locationValue;
}

Bytes webRequest(const GbkText& url, int method, const GbkText& postText, GbkText* cookies, GbkText* newCookies,
                 GbkText* headers, GbkText* location, bool noRedirect, Bytes* postBytes, const GbkText* proxy,
                 GbkText* rawHeaders) {
    GbkText localCookies, localNewCookies, localHeaders, localLocation, localRawHeaders;
    Bytes localPostBytes;
    RequestValues values;
    values.method = method;
    values.postText = &postText;
    values.noRedirect = noRedirect;
    values.proxy = proxy;
    values.cookiesSupplied = cookies != nullptr;
    const RequestVariables vars{cookies ? cookies : &localCookies,       newCookies ? newCookies : &localNewCookies,
                                headers ? headers : &localHeaders,       location ? location : &localLocation,
                                postBytes ? postBytes : &localPostBytes, rawHeaders ? rawHeaders : &localRawHeaders};
    return requestOnce(url, values, vars, 0, nullptr);
}

FetchedPage webRequestPage(const GbkText& url, std::stop_token stop, const GbkText& userAgent,
                           const std::string& routeProxy) {
    GbkText cookies, newCookies, location, rawHeaders;
    GbkText headers = userAgent.empty() ? GbkText() : "User-Agent: " + userAgent;
    Bytes postBytes;
    const GbkText postText;
    RequestValues values;
    values.postText = &postText;
    values.stop = std::move(stop);
    values.routeProxy = routeProxy;
    const RequestVariables vars{&cookies, &newCookies, &headers, &location, &postBytes, &rawHeaders};
    FetchedPage page;
    page.body = requestOnce(url, values, vars, 0, &page);
    return page;
}
