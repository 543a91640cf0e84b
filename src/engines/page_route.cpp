#include "engines/page_route.h"

#include "web/url_cookie.h"
#include "web/web_request.h"

FetchedPage SimpleFetchRoute::fetch(const EngineProfile&, const GbkText& address, std::stop_token stop) {
    return fetchPage(address, std::move(stop), agent_, proxy_);
}

FetchedPage RequestRoutineRoute::fetch(const EngineProfile&, const GbkText& address, std::stop_token stop) {
    return webRequestPage(address, std::move(stop), agent_, proxy_);
}

PageText PageRoute::search(const EngineProfile&, const GbkText&, const GbkText&, std::stop_token) {
    PageText none;
    none.failure = FetchFailure::Library;
    none.problem = "本地库无法使用：没有打开本地库";
    return none;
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
    case FetchRoute::SegmentSearch: // no library here: its searches fail (PageRoute::search)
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
    return needsScript(profile, page, nullptr);
}

bool needsScript(const EngineProfile& profile, const FetchedPage& page, const ReadPage* given) {
    if (page.failure != FetchFailure::None || page.rendered || page.status != 200 || page.body.empty()) {
        return false;
    }
    const ReadPage read = given ? ReadPage{} : readPage(profile, page);
    const ReadPage& reading = given ? *given : read;
    if (reading.kind != PageKind::Unrecognised) {
        return false; // results, or the engine's "no results": read as it came
    }
    // Google's shell for clients without script is one of its refusal signs: a browser gets past it.
    if (page.body.find("/httpservice/retry/enablejs") != std::string::npos) {
        return true;
    }
    return reading.hasScript && !showsRefusal(profile, page, reading);
}

FetchedPage AutoRoute::fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) {
    lastRead_.reset();
    lastBody_.clear();
    if (!browser_) {
        FetchedPage page = direct_->fetch(profile, address, stop);
        if (page.failure == FetchFailure::None && !page.rendered && page.status == 200 && !page.body.empty()) {
            lastRead_ = readPage(profile, page);
        }
        if (!needsScript(profile, page, lastRead_ ? &*lastRead_ : nullptr) || !makeBrowser_) {
            if (lastRead_) {
                lastBody_ = page.body;
            }
            return page;
        }
        lastRead_.reset();
        browser_ = makeBrowser_();
        if (!browser_) {
            return page;
        }
        FetchedPage rendered = browser_->fetch(profile, address, std::move(stop));
        rendered.requests += page.requests; // the direct fetch asked the engine too
        return rendered;
    }
    return browser_->fetch(profile, address, std::move(stop));
}

PageText AutoRoute::read(const EngineProfile& profile, const FetchedPage& page) {
    if (lastRead_ && !page.rendered && page.body == lastBody_) {
        ReadPage read = std::move(*lastRead_);
        lastRead_.reset();
        lastBody_.clear();
        return readFetchedPage(profile, page, std::move(read));
    }
    return browser_ ? browser_->read(profile, page) : direct_->read(profile, page);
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
