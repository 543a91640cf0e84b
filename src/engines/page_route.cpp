#include "engines/page_route.h"

#include "web/url_cookie.h"
#include "web/web_request.h"

FetchedPage SimpleFetchRoute::fetch(const EngineProfile&, const GbkText& address, std::stop_token stop) {
    return fetchPage(address, std::move(stop), agent_, proxy_);
}

FetchedPage RequestRoutineRoute::fetch(const EngineProfile&, const GbkText& address, std::stop_token stop) {
    return webRequestPage(address, std::move(stop), agent_, proxy_);
}

std::unique_ptr<PageRoute> standardRoute(const EngineProfile& profile) {
    return standardRouteWithAgent(profile, {});
}

std::unique_ptr<PageRoute> standardRouteWithAgent(const EngineProfile& profile, const std::string& agent,
                                                  const std::string& proxy) {
    switch (profile.fetchRoute) {
    case FetchRoute::WebRequest:
        return std::make_unique<RequestRoutineRoute>(agent, proxy);
    case FetchRoute::SimplePageFetch:
        break;
    }
    return std::make_unique<SimpleFetchRoute>(agent, proxy);
}

std::string engineAgent(const EngineProfile& profile, const std::string& configured) {
    if (!configured.empty() && !holdsControlByte(configured)) {
        return configured;
    }
    return profile.fetchRoute == FetchRoute::WebRequest ? WebRequestDefaultAgent : SimpleFetchAgent;
}

bool needsScript(const EngineProfile& profile, const FetchedPage& page) {
    if (page.failure != FetchFailure::None || page.rendered || page.status != 200 || page.body.empty()) {
        return false;
    }
    const ReadPage read = readPage(profile, page);
    if (read.kind != PageKind::Unrecognised) {
        return false; // results, or the engine's "no results": read as it came
    }
    // Google's shell for clients without script is one of its refusal signs: a browser gets past it.
    if (page.body.find("/httpservice/retry/enablejs") != std::string::npos) {
        return true;
    }
    return read.hasScript && !showsRefusal(profile, page);
}

FetchedPage AutoRoute::fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) {
    if (!browser_) {
        FetchedPage page = direct_->fetch(profile, address, stop);
        if (!needsScript(profile, page) || !makeBrowser_) {
            return page;
        }
        browser_ = makeBrowser_();
        if (!browser_) {
            return page;
        }
    }
    return browser_->fetch(profile, address, std::move(stop));
}

std::unique_ptr<PageRoute> chosenRoute(const EngineProfile& profile, RouteChoice choice, const std::string& agent,
                                       std::function<std::unique_ptr<PageRoute>()> browser) {
    if (browser && choice == RouteChoice::Browser) {
        if (auto route = browser()) {
            return route;
        }
    }
    if (browser && choice == RouteChoice::Auto) {
        return std::make_unique<AutoRoute>(standardRouteWithAgent(profile, agent), std::move(browser));
    }
    return standardRouteWithAgent(profile, agent);
}
