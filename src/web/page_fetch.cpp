/*
 * Builds one HTTP/1.0 GET from the caller's address, agent and proxy, runs it through
 * performTransfer, and copies the final response into a FetchedPage. A failed transfer fills only
 * the failure kind and the request count.
 */
#include "web/page_fetch.h"

#include "web/http_transfer.h"
#include "web/url_cookie.h"

FetchedPage fetchPage(const GbkText& address, std::stop_token stop, const std::string& userAgent,
                      const std::string& proxy) {
    HttpTransfer request;
    request.url = address;
    // An agent that would not go out as one header line is not sent, as with the request routine.
    request.userAgent = userAgent.empty() || holdsControlByte(userAgent) ? std::string(SimpleFetchAgent) : userAgent;
    request.headerLines = {"Accept: */*"};
    request.http10 = true;
    request.followRedirects = true;
    request.useCookieStore = true;
    request.useSystemProxy = true;
    request.proxy = proxy;
    request.stop = std::move(stop);

    HttpResult result = performTransfer(request);
    FetchedPage page;
    // Each redirect was one more request to the host, also when the transfer failed, so three
    // redirects count as four requests.
    page.requests = 1 + result.redirects;
    if (!result.ok) {
        page.failure = result.failure;
        return page;
    }
    page.body = std::move(result.body);
    page.status = result.status;
    page.contentType = std::move(result.contentType);
    page.finalUrl = std::move(result.finalUrl);
    return page;
}
