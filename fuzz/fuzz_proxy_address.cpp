// A proxy address on any text, read by us and by libcurl: when the settings take an address, the
// form handed to libcurl (proxyForTransfer) must be read by libcurl's own URL parser, with the flags
// libcurl uses for a proxy, as the same scheme, user, password, host and port; read again by us it
// gives the same parts; and what is shown of it (proxyForDisplay) names the same host and port and
// none of the credentials.

#include "config/proxy_settings.h"
#include "fuzz_support.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A part as libcurl reads it; `absent` when libcurl says the address has none.
std::string curlPart(CURLU* url, CURLUPart part, unsigned int flags, CURLUcode absent) {
    char* text = nullptr;
    const CURLUcode code = curl_url_get(url, part, &text, flags);
    if (code == absent) {
        return {};
    }
    FUZZ_CHECK(code == CURLUE_OK);
    std::string out(text);
    curl_free(text);
    return out;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Two hosts are the same host: names without regard to case, IPv6 addresses by their bytes.
bool sameHost(const std::string& ours, const std::string& theirs) {
    if (ours.starts_with('[') && theirs.starts_with('[')) {
        in6_addr a{}, b{};
        const std::string aText = ours.substr(1, ours.size() - 2), bText = theirs.substr(1, theirs.size() - 2);
        return ::inet_pton(AF_INET6, aText.c_str(), &a) == 1 && ::inet_pton(AF_INET6, bText.c_str(), &b) == 1 &&
               std::memcmp(&a, &b, sizeof a) == 0;
    }
    return lowerAscii(ours) == lowerAscii(theirs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string address(reinterpret_cast<const char*>(data), size);
    const std::optional<ProxyAddress> ours = parseProxyAddress(address);
    if (!ours) {
        return 0;
    }
    const std::string user = decodedCredential(ours->user);
    const std::string password = decodedCredential(ours->password);
    const std::string transfer = proxyForTransfer(address);

    // libcurl's reading of the address it is handed, as it reads CURLOPT_PROXY.
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    FUZZ_CHECK(url != nullptr);
    if (curl_url_set(url.get(), CURLUPART_URL, transfer.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) !=
        CURLUE_OK) {
        std::fprintf(stderr, "libcurl refuses %s\n", fuzz::shown(transfer).c_str());
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(curlPart(url.get(), CURLUPART_SCHEME, 0, CURLUE_NO_SCHEME) == ours->scheme);
    FUZZ_CHECK(curlPart(url.get(), CURLUPART_USER, CURLU_URLDECODE, CURLUE_NO_USER) == user);
    FUZZ_CHECK(curlPart(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE, CURLUE_NO_PASSWORD) == password);
    FUZZ_CHECK(sameHost(ours->host, curlPart(url.get(), CURLUPART_HOST, CURLU_URLDECODE, CURLUE_NO_HOST)));
    FUZZ_CHECK(curlPart(url.get(), CURLUPART_PORT, 0, CURLUE_NO_PORT) == proxyPort(*ours));
    const std::string path = curlPart(url.get(), CURLUPART_PATH, 0, CURLUE_UNKNOWN_PART);
    FUZZ_CHECK(path.empty() || path == "/");
    FUZZ_CHECK(curlPart(url.get(), CURLUPART_QUERY, 0, CURLUE_NO_QUERY).empty());
    FUZZ_CHECK(curlPart(url.get(), CURLUPART_FRAGMENT, 0, CURLUE_NO_FRAGMENT).empty());

    // Our reading of the transfer form: the same parts.
    const std::optional<ProxyAddress> again = parseProxyAddress(transfer);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->scheme == ours->scheme && again->host == ours->host && proxyPort(*again) == proxyPort(*ours));
    FUZZ_CHECK(again->hasCredentials == ours->hasCredentials);
    FUZZ_CHECK(decodedCredential(again->user) == user && decodedCredential(again->password) == password);

    // What is shown: the same proxy, the credentials replaced.
    const std::string shown = proxyForDisplay(address);
    const std::optional<ProxyAddress> seen = parseProxyAddress(shown);
    FUZZ_CHECK(seen.has_value());
    FUZZ_CHECK(seen->scheme == ours->scheme && seen->host == ours->host && seen->port == ours->port);
    FUZZ_CHECK(seen->hasCredentials == ours->hasCredentials);
    FUZZ_CHECK(!seen->hasCredentials || (seen->user == "***" && seen->password.empty()));
    return 0;
}
