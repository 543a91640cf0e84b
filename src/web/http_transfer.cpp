#include "web/http_transfer.h"

#include "config/proxy_settings.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ShareDeleter {
    void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// setResolveEntries' list as libcurl takes it; null when empty. A list is never changed once made:
// a new one replaces it. Each handle holds the list it was last given until it is given the next one
// (see TransferHandle): libcurl 7.88 keeps a list that it failed to load and reads it again at the
// handle's next transfer, so a list freed when its own transfer ended was read after it was freed.
using ResolveList = std::shared_ptr<const curl_slist>;
std::mutex resolveMutex;
ResolveList resolveList;

// curl's global state and the share handle that holds the cookie store and the DNS cache. Created
// once, on first use, and never destroyed: run threads may still be inside a transfer while the
// process ends, and a share handle must outlive every easy handle attached to it.
class NetworkRoot {
public:
    NetworkRoot() {
        globalOk_ = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!globalOk_) {
            return;
        }
        share_.reset(curl_share_init());
        if (!share_) {
            return;
        }
        bool ok = curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &NetworkRoot::lock) == CURLSHE_OK &&
                  curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &NetworkRoot::unlock) == CURLSHE_OK &&
                  curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                  curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK &&
                  curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
        if (!ok) {
            share_.reset();
        }
    }

    bool ready() const { return globalOk_; }
    CURLSH* share() const { return share_.get(); }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<NetworkRoot*>(user)->mutexFor(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<NetworkRoot*>(user)->mutexFor(data).unlock();
    }

    std::mutex& mutexFor(curl_lock_data data) {
        auto index = static_cast<std::size_t>(data);
        return locks_[index < locks_.size() ? index : 0];
    }

    bool globalOk_ = false;
    ShareHandle share_;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

NetworkRoot& networkRoot() {
    static NetworkRoot* root = new NetworkRoot; // intentionally never freed, see NetworkRoot
    return *root;
}

// ---- Typed option setters: the only place where curl_easy_setopt is called --------------------

using WriteCallback = size_t (*)(char*, size_t, size_t, void*);

bool setLong(CURL* h, CURLoption option, long value) {
    return curl_easy_setopt(h, option, value) == CURLE_OK;
}
bool setText(CURL* h, CURLoption option, const char* value) {
    return curl_easy_setopt(h, option, value) == CURLE_OK;
}
bool setList(CURL* h, CURLoption option, curl_slist* value) {
    return curl_easy_setopt(h, option, value) == CURLE_OK;
}
bool setShare(CURL* h, CURLSH* share) {
    return curl_easy_setopt(h, CURLOPT_SHARE, share) == CURLE_OK;
}
bool setWriter(CURL* h, CURLoption function, CURLoption data, WriteCallback callback, void* target) {
    return curl_easy_setopt(h, function, callback) == CURLE_OK && curl_easy_setopt(h, data, target) == CURLE_OK;
}
// The body pointer must stay valid until the transfer ends.
bool setPostBody(CURL* h, const std::string& body) {
    return curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
           curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK &&
           curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK;
}

// The process-wide resolve list, also when empty (null), so that no handle keeps an older list it was
// given; `held` keeps the list alive for as long as the handle may read it.
bool setResolve(CURL* h, ResolveList& held) {
    {
        std::lock_guard lock(resolveMutex);
        held = resolveList;
    }
    // libcurl only reads the list; its parameter is not const.
    return curl_easy_setopt(h, CURLOPT_RESOLVE, const_cast<curl_slist*>(held.get())) == CURLE_OK;
}

// ---- Callbacks --------------------------------------------------------------------------------

struct BodySink {
    std::string body;
    std::size_t limit = 0;
    bool overLimit = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t n = size * count;
    if (sink->body.size() + n > sink->limit) {
        sink->overLimit = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    sink->body.append(data, n);
    return n;
}

// curl reports the header lines of every response it reads (redirects, 100 Continue, a proxy's
// CONNECT answer); a status line starts a new block, so the last block is the final response's.
size_t writeHeader(char* data, size_t size, size_t count, void* user) {
    auto* block = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        block->clear();
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    block->append(line);
    block->append("\r\n");
    return n;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        char b = prefix[i];
        if (a >= 'A' && a <= 'Z') {
            a = static_cast<char>(a - 'A' + 'a');
        }
        if (b >= 'A' && b <= 'Z') {
            b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

// Bytes that no request line may carry (controls, spaces, anything above ASCII, such as the GBK
// bytes of an unencoded query) as %XX; everything else as given, so that the address goes out as the
// caller wrote it instead of being refused.
std::string escapeAddress(const std::string& url) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(url.size());
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            escaped += '%';
            escaped += Hex[byte >> 4];
            escaped += Hex[byte & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool appendLine(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) {
        return false;
    }
    list.release();
    list.reset(grown);
    return true;
}

// cookieEngineOn: the handle's cookie engine is already switched on (it survives curl_easy_reset).
bool configure(CURL* h, const HttpTransfer& request, const std::string& url, HeaderList& headers, BodySink& sink,
               std::string& rawHeaders, bool cookieEngineOn, ResolveList& resolve) {
    const bool plainHttp = !startsWithNoCase(url, "https:");
    // Every exchange on a connection of its own, as each request opens and closes its own handles;
    // a kept connection that the server has meanwhile closed would otherwise fail a later request.
    bool ok = setText(h, CURLOPT_URL, url.c_str()) && setLong(h, CURLOPT_NOSIGNAL, 1L) &&
              setLong(h, CURLOPT_FORBID_REUSE, 1L) && setLong(h, CURLOPT_PATH_AS_IS, 1L) &&
              setLong(h, CURLOPT_HTTP_VERSION, request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1) &&
              setText(h, CURLOPT_PROTOCOLS_STR, "http,https") &&
              setText(h, CURLOPT_USERAGENT, request.userAgent.c_str());

    ok = ok && setLong(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L) &&
         setLong(h, CURLOPT_MAXREDIRS, request.maxRedirects) && setText(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    ok = ok && setLong(h, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds) &&
         setLong(h, CURLOPT_LOW_SPEED_LIMIT, 1L) && setLong(h, CURLOPT_LOW_SPEED_TIME, request.stallTimeoutSeconds) &&
         setLong(h, CURLOPT_TIMEOUT, request.totalTimeoutSeconds);

    // Proxy: by default libcurl reads http_proxy/https_proxy/no_proxy itself. A given proxy serves
    // plain HTTP only, with an empty bypass list (libcurl would still read no_proxy otherwise);
    // otherwise the connection is direct.
    if (!request.proxy.empty()) {
        // In the form libcurl reads as the settings do (credentials holding "@" or "/" encoded).
        const std::string proxy = proxyForTransfer(request.proxy);
        ok = ok && setText(h, CURLOPT_PROXY, proxy.c_str()) && setText(h, CURLOPT_NOPROXY, "");
    } else if (!request.httpProxy.empty()) {
        ok = ok && setText(h, CURLOPT_PROXY, plainHttp ? request.httpProxy.c_str() : "") &&
             setText(h, CURLOPT_NOPROXY, "");
    } else if (!request.useSystemProxy) {
        ok = ok && setText(h, CURLOPT_PROXY, "");
    }

    // The share handle holds the process-wide cookie store; a handle only reads and writes it with
    // its cookie engine on. A transfer without the store gets neither. The engine is switched on once
    // per handle: this libcurl keeps every CURLOPT_COOKIEFILE name across curl_easy_reset and adds
    // each new one to its list, so setting it for every transfer on a reused handle grew the heap by
    // one list entry per request.
    if (request.useCookieStore) {
        CURLSH* share = networkRoot().share();
        ok = ok && (!share || setShare(h, share)) && (cookieEngineOn || setText(h, CURLOPT_COOKIEFILE, ""));
    }

    // The caller's lines go out as given and in order. curl's own Accept, and for POST its
    // Content-Type and Expect, are switched off ("Name:" with nothing after it removes a header
    // curl would add and is itself never sent), so only what the caller lists is sent.
    for (const std::string& line : request.headerLines) {
        ok = ok && appendLine(headers, line);
    }
    ok = ok && appendLine(headers, "Accept:") && appendLine(headers, "Expect:");
    if (request.method == "POST") {
        ok = ok && appendLine(headers, "Content-Type:") && setPostBody(h, request.body);
    } else {
        ok = ok && setLong(h, CURLOPT_HTTPGET, 1L);
    }
    ok = ok && setList(h, CURLOPT_HTTPHEADER, headers.get());
    ok = ok && setResolve(h, resolve);

    ok = ok && setWriter(h, CURLOPT_WRITEFUNCTION, CURLOPT_WRITEDATA, &writeBody, &sink) &&
         setWriter(h, CURLOPT_HEADERFUNCTION, CURLOPT_HEADERDATA, &writeHeader, &rawHeaders);
    return ok;
}

// Transfers with the cookie store reuse one handle per thread (reset before each use): creating a
// handle, and curl's internal transfer set with it, costs a measurable share of a fast request.
// A transfer without the store gets a fresh handle, so that no cookie state can leak into it.
class TransferHandle {
public:
    explicit TransferHandle(bool useCookieStore) {
        if (useCookieStore) {
            // The list goes after the handle (thread-local objects end in reverse order).
            thread_local ResolveList reusedResolve;
            thread_local EasyHandle reused(curl_easy_init());
            thread_local bool reusedEngineOn = false;
            if (reused) {
                curl_easy_reset(reused.get());
            }
            handle_ = reused.get();
            engineOn_ = &reusedEngineOn;
            resolve_ = &reusedResolve;
        } else {
            fresh_.reset(curl_easy_init());
            handle_ = fresh_.get();
            engineOn_ = &freshEngineOn_;
            resolve_ = &freshResolve_;
        }
    }
    CURL* get() const { return handle_; }
    // Where the resolve list the handle was given is held while the handle may read it.
    ResolveList& resolveList() { return *resolve_; }
    // Whether the handle's cookie engine was switched on by an earlier transfer.
    bool cookieEngineOn() const { return *engineOn_; }
    // Records that a transfer has switched the handle's cookie engine on.
    void setCookieEngineOn() { *engineOn_ = true; }

private:
    ResolveList freshResolve_; // declared before fresh_, so that it outlives it
    EasyHandle fresh_;
    CURL* handle_ = nullptr;
    bool freshEngineOn_ = false;
    bool* engineOn_ = nullptr;
    ResolveList* resolve_ = nullptr;
};

// Runs one easy handle to its end on this thread's multi handle, so that a stop from another thread
// wakes the wait at once (curl_multi_wakeup) instead of at the next progress call, which may be a
// second away while a server is silent.
CURLcode performStoppable(CURL* easy, const std::stop_token& stop, bool& stopped) {
    thread_local MultiHandle multi(curl_multi_init());
    if (!multi) {
        return curl_easy_perform(easy);
    }
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    CURLcode code = CURLE_OK;
    {
        std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
        int running = 1;
        while (running > 0) {
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
            if (running > 0 && curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                code = message->data.result;
            }
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return code;
}

HttpResult failed(FetchFailure failure) {
    HttpResult result;
    result.failure = failure;
    return result;
}

} // namespace

FetchFailure failureOfCurlCode(int code) {
    switch (static_cast<CURLcode>(code)) {
    case CURLE_OK:
        return FetchFailure::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return FetchFailure::HostNotFound;
    case CURLE_OPERATION_TIMEDOUT:
        return FetchFailure::TimedOut;
    case CURLE_FILESIZE_EXCEEDED:
        return FetchFailure::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
        return FetchFailure::Stopped;
    case CURLE_BAD_CONTENT_ENCODING:
        return FetchFailure::Undecodable;
    default:
        // Refused or broken connections, protocol errors, redirect loops: the exchange failed on
        // the way, whatever the engine would have said.
        return FetchFailure::ConnectFailed;
    }
}

HttpResult performTransfer(const HttpTransfer& request) {
    if (request.stop.stop_requested()) {
        return failed(FetchFailure::Stopped);
    }
    if (!networkRoot().ready()) {
        return failed(FetchFailure::ConnectFailed);
    }
    TransferHandle handle(request.useCookieStore);
    if (!handle.get()) {
        return failed(FetchFailure::ConnectFailed);
    }
    HeaderList headers;
    BodySink sink;
    sink.limit = request.maxBodyBytes;
    std::string rawHeaders;
    const std::string url = escapeAddress(request.url);
    if (!configure(handle.get(), request, url, headers, sink, rawHeaders, handle.cookieEngineOn(),
                   handle.resolveList())) {
        return failed(FetchFailure::ConnectFailed);
    }
    if (request.useCookieStore) {
        handle.setCookieEngineOn();
    }

    bool stopped = false;
    const CURLcode code = performStoppable(handle.get(), request.stop, stopped);
    long redirects = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_REDIRECT_COUNT, &redirects);
    const auto failedAfterRedirects = [redirects](FetchFailure failure) {
        HttpResult result = failed(failure);
        result.redirects = static_cast<int>(redirects);
        return result;
    };
    if (stopped) {
        return failedAfterRedirects(FetchFailure::Stopped);
    }
    if (sink.overLimit) {
        return failedAfterRedirects(FetchFailure::TooLarge);
    }
    if (code != CURLE_OK) {
        return failedAfterRedirects(failureOfCurlCode(code));
    }

    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    char* contentType = nullptr;
    curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_TYPE, &contentType);
    char* finalUrl = nullptr;
    curl_easy_getinfo(handle.get(), CURLINFO_EFFECTIVE_URL, &finalUrl);

    HttpResult result;
    result.ok = true;
    result.status = status;
    result.rawHeaders = std::move(rawHeaders);
    result.body = std::move(sink.body);
    result.contentType = contentType ? contentType : "";
    result.finalUrl = finalUrl ? finalUrl : url;
    result.redirects = static_cast<int>(redirects);
    return result;
}

namespace {

// A fresh handle attached to the share with its cookie engine on: what CURLOPT_COOKIELIST and
// CURLINFO_COOKIELIST act on. The share keeps the cookies after the handle is gone.
EasyHandle cookieHandle() {
    if (!networkRoot().ready() || !networkRoot().share()) {
        return {};
    }
    EasyHandle h(curl_easy_init());
    if (h && !(setShare(h.get(), networkRoot().share()) && setText(h.get(), CURLOPT_COOKIEFILE, ""))) {
        h.reset();
    }
    return h;
}

} // namespace

CookieLineFault cookieLineFault(std::string_view line) {
    constexpr std::string_view HttpOnlyPrefix = "#HttpOnly_";
    if (line.starts_with(HttpOnlyPrefix)) {
        line.remove_prefix(HttpOnlyPrefix.size());
    }
    if (line.starts_with('#') || startsWithNoCase(line, "Set-Cookie:")) {
        return CookieLineFault::NotACookie;
    }
    std::size_t fields = 1;
    std::size_t fieldStart = 0;
    bool control = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == '\t') {
            if (i == fieldStart) {
                return CookieLineFault::NotACookie; // an empty field among the first six
            }
            ++fields;
            fieldStart = i + 1;
        } else if (byte < 0x20 || byte == 0x7F) {
            control = true;
        }
    }
    if (fields != 7) {
        return CookieLineFault::NotACookie;
    }
    return control ? CookieLineFault::ControlByte : CookieLineFault::None;
}

std::string_view cookieLineFaultText(CookieLineFault fault) {
    switch (fault) {
    case CookieLineFault::NotACookie:
        return "not a cookie line (seven fields separated by TABs)";
    case CookieLineFault::ControlByte:
        return "a control byte in the cookie";
    case CookieLineFault::None:
        break;
    }
    return {};
}

bool addToCookieStore(const std::vector<std::string>& lines) {
    EasyHandle h = cookieHandle();
    if (!h) {
        return false;
    }
    for (const std::string& line : lines) {
        if (cookieLineFault(line) == CookieLineFault::None) {
            setText(h.get(), CURLOPT_COOKIELIST, line.c_str());
        }
    }
    return true;
}

std::vector<std::string> cookieStoreLines() {
    std::vector<std::string> lines;
    EasyHandle h = cookieHandle();
    curl_slist* list = nullptr;
    if (!h || curl_easy_getinfo(h.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) {
        return lines;
    }
    HeaderList owned(list);
    // A removed cookie stays in the list, expired, until curl next clears out expired ones.
    const long long now = static_cast<long long>(std::time(nullptr));
    for (curl_slist* item = list; item; item = item->next) {
        std::string_view line(item->data);
        std::size_t field = 0;
        for (int tabs = 0; tabs < 4 && field != std::string_view::npos; ++tabs) {
            field = line.find('\t', field == 0 ? 0 : field + 1);
        }
        long long expiry = 0;
        if (field != std::string_view::npos) {
            std::from_chars(line.data() + field + 1, line.data() + line.size(), expiry);
        }
        if (expiry == 0 || expiry > now) {
            lines.emplace_back(line);
        }
    }
    return lines;
}

void clearCookieStore() {
    if (EasyHandle h = cookieHandle()) {
        setText(h.get(), CURLOPT_COOKIELIST, "ALL");
    }
}

namespace {

bool isIpAddress(std::string_view text, int family) {
    // Only the characters of an address: inet_pton would read up to a zero byte and take the rest
    // for nothing.
    const bool addressCharacters = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN || !addressCharacters) {
        return false;
    }
    const std::string address(text);
    unsigned char bytes[sizeof(in6_addr)];
    return inet_pton(family, address.c_str(), bytes) == 1;
}

} // namespace

bool isResolveEntry(std::string_view entry) {
    const auto firstColon = entry.find(':');
    const auto secondColon = firstColon == std::string_view::npos ? firstColon : entry.find(':', firstColon + 1);
    if (secondColon == std::string_view::npos) {
        return false;
    }
    const std::string_view host = entry.substr(0, firstColon);
    const std::string_view port = entry.substr(firstColon + 1, secondColon - firstColon - 1);
    std::string_view addresses = entry.substr(secondColon + 1);
    const bool hostOk = !host.empty() && host.size() < 256 && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
    int portNumber = 0;
    const auto [portEnd, portError] = std::from_chars(port.data(), port.data() + port.size(), portNumber);
    const bool portOk = !port.empty() && port.size() <= 5 && port.front() != '-' && portError == std::errc() &&
                        portEnd == port.data() + port.size() && portNumber >= 1 && portNumber <= 65535;
    if (!hostOk || !portOk) {
        return false;
    }
    while (true) {
        const auto comma = addresses.find(',');
        const std::string_view address = addresses.substr(0, comma);
        const bool ok = address.starts_with('[') ? address.size() > 2 && address.ends_with(']') &&
                                                       isIpAddress(address.substr(1, address.size() - 2), AF_INET6)
                                                 : isIpAddress(address, AF_INET) || isIpAddress(address, AF_INET6);
        if (!ok) {
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        addresses.remove_prefix(comma + 1);
    }
}

bool setResolveEntries(std::vector<std::string> entries) {
    if (!std::all_of(entries.begin(), entries.end(), [](const std::string& e) { return isResolveEntry(e); })) {
        return false;
    }
    HeaderList list;
    for (const std::string& entry : entries) {
        if (!appendLine(list, entry)) {
            return false;
        }
    }
    ResolveList made(list.release(), ListDeleter());
    std::lock_guard lock(resolveMutex);
    resolveList = std::move(made);
    return true;
}
