// The cookie and URL helpers and the pure parts of the request routine: the header scan of a raw
// response, the merge into the caller's cookie text and the header text a request sends. Whatever
// the response holds, no line that goes out may hold a control byte, and the merged cookie text
// never holds one.

#include "fuzz_support.h"
#include "web/url_cookie.h"
#include "web/web_request.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const GbkText address = fuzz::text(input, 80);
    const GbkText marker1 = fuzz::text(input, 12);
    const GbkText marker2 = fuzz::text(input, 12);
    const int start = input.ConsumeIntegralInRange<int>(-2, 100);
    GbkText kept = fuzz::text(input, 120);
    const GbkText callerHeaders = fuzz::text(input, 120);
    const GbkText rawHeaders = input.ConsumeRemainingBytesAsString();

    // Searches and cuts.
    const int at = findTextNoCase(rawHeaders, marker1, start);
    FUZZ_CHECK(at == -1 || (at >= 1 && static_cast<std::size_t>(at - 1) + marker1.size() <= rawHeaders.size()));
    if (toLowerAscii(marker1) == marker1 && toLowerAscii(rawHeaders) == rawHeaders) {
        FUZZ_CHECK(at == findText(rawHeaders, marker1, start));
    }
    for (const bool caseSensitive : {false, true}) {
        const GbkText between = textBetween(rawHeaders, marker1, marker2, start, caseSensitive);
        FUZZ_CHECK(between.empty() || rawHeaders.find(between) != GbkText::npos);
    }
    (void)headerValue(rawHeaders);

    // Address parts.
    const GbkText host = urlHost(address);
    const GbkText hostAndPort = urlHost(address, true);
    FUZZ_CHECK(hostAndPort.rfind(host, 0) == 0);
    FUZZ_CHECK(toLowerAscii(host) == host);
    (void)urlPort(address);
    FUZZ_CHECK(urlPath(address).rfind("/", 0) == 0);
    (void)followUpAddress(address, marker1);

    // The header scan of a response and the merge of its cookies.
    const TextList lines = headerTextLines(rawHeaders);
    for (const GbkText& line : lines) {
        FUZZ_CHECK(line.find("\r\n") == GbkText::npos);
    }
    const ResponseHeaderScan scan = scanResponseHeaders(lines);
    GbkText fresh = scan.newCookies;
    const GbkText merged = mergeCookies(kept, fresh);
    FUZZ_CHECK(merged == kept);
    FUZZ_CHECK(!holdsControlByte(merged));
    FUZZ_CHECK(!holdsControlByte(fresh));
    FUZZ_CHECK(cookieHeaderText(merged) == merged);
    // Merging nothing new keeps the text as it is.
    GbkText again = merged;
    GbkText none;
    FUZZ_CHECK(mergeCookies(again, none) == merged);
    (void)dedupeItems(rawHeaders, marker1);

    // What the next request sends: its lines carry no control byte unless the caller wrote one.
    const GbkText composed =
        composeRequestHeaders(holdsControlByte(callerHeaders) ? GbkText() : callerHeaders, address, merged);
    for (const GbkText& line : headerTextLines(composed)) {
        FUZZ_CHECK(!holdsControlByte(line));
    }
    const GbkText agent = requestAgent(callerHeaders + "\r\n" + rawHeaders);
    FUZZ_CHECK(!holdsControlByte(agent));
    return 0;
}
