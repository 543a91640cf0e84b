#pragma once
// The page-fetch seam: how a run has an engine's query addresses fetched. The front end chooses a
// route per engine and hands it to the run; the run only asks it for pages.

#include "engines/engine_profile.h"
#include "config/network_settings.h"
#include "web/page_fetch.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

// Pages had without a refusal after which a run's back-off (and a proxy's) falls back to none.
inline constexpr int BackOffSegments = 10;

class PageRoute {
public:
    virtual ~PageRoute() = default;
    // The page at `address` for the engine, or why there is none. Called from the run's thread, one
    // call at a time; ends at once with FetchFailure::Stopped when `stop` is requested.
    virtual FetchedPage fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) = 0;
    // What the run makes of a page that fetch() gave (readFetchedPage). A route that read the page
    // to choose its way gives that reading rather than parsing the page again.
    virtual PageText read(const EngineProfile& profile, const FetchedPage& page) {
        return readFetchedPage(profile, page);
    }
    // For a profile whose fetchRoute is SegmentSearch: what the route's own search finds for the
    // segment, read as a page is (results, their highlights; NoResults when nothing), leaving out
    // what stems from the checked article itself (`article`: its prepared text, the same for every
    // segment of a run). A failure is FetchFailure::Library with the user's words for it in
    // `problem`. A web route has no such search.
    virtual PageText search(const EngineProfile& profile, const GbkText& segment, const GbkText& article,
                            std::stop_token stop);
};

// libcurl's simple page fetch (fetchPage). An empty agent: SimpleFetchAgent. A proxy (see
// config/proxy_settings.h) carries every page; empty: the system's proxy settings.
class SimpleFetchRoute : public PageRoute {
public:
    explicit SimpleFetchRoute(std::string agent = {}, std::string proxy = {})
        : agent_(std::move(agent)), proxy_(std::move(proxy)) {}
    FetchedPage fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) override;

private:
    std::string agent_;
    std::string proxy_; // empty: the system's proxy settings
};

// The tool's own request routine (webRequestPage). An empty agent: WebRequestDefaultAgent. A proxy
// carries every page; empty: a direct connection.
class RequestRoutineRoute : public PageRoute {
public:
    explicit RequestRoutineRoute(std::string agent = {}, std::string proxy = {})
        : agent_(std::move(agent)), proxy_(std::move(proxy)) {}
    FetchedPage fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) override;

private:
    std::string agent_;
    std::string proxy_; // empty: the system's proxy settings
};

// A new route of the kind the profile names as the engine's standard one.
std::unique_ptr<PageRoute> standardRoute(const EngineProfile& profile);
// The same, sending `agent` (empty: the route's own), through `proxy` when not empty.
std::unique_ptr<PageRoute> standardRouteWithAgent(const EngineProfile& profile, const std::string& agent,
                                                  const std::string& proxy = {});

// The User-Agent the engine's standard route sends: `configured` when not empty, else (and when it
// holds a control byte, as the routes do) the route's own. The built-in browser sends the same to
// the engine, so that a challenge's cookie bound to the agent holds on both sides.
std::string engineAgent(const EngineProfile& profile, const std::string& configured);

// Whether a page that came back directly can only be read after its scripts ran: a 200 page that
// holds neither the engine's results container nor its "no results" sign, and either is Google's
// shell that sends clients without script to /httpservice/retry/enablejs, or carries a script and is
// no refusal (a script redirect, or results yet to be built). A page with results is read as it came,
// whatever else it holds.
bool needsScript(const EngineProfile& profile, const FetchedPage& page);
// The same with the page read already (readPage); nullptr reads it.
bool needsScript(const EngineProfile& profile, const FetchedPage& page, const ReadPage* read);

// Direct first: each page through `direct`, until a page needs script (needsScript); that page and
// every later one of the run then go through the route `browser` makes (made once, when first
// needed). One run at a time, like every route.
class AutoRoute : public PageRoute {
public:
    AutoRoute(std::unique_ptr<PageRoute> direct, std::function<std::unique_ptr<PageRoute>()> browser)
        : direct_(std::move(direct)), makeBrowser_(std::move(browser)) {}
    FetchedPage fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) override;
    // The direct page it last gave is read once: its reading is kept from the choice.
    PageText read(const EngineProfile& profile, const FetchedPage& page) override;
    // Whether the pages now go through the browser.
    bool switched() const { return browser_ != nullptr; }

private:
    std::unique_ptr<PageRoute> direct_;
    std::optional<ReadPage> lastRead_; // of the direct page last given, whose body is lastBody_
    Bytes lastBody_;
    std::function<std::unique_ptr<PageRoute>()> makeBrowser_;
    std::unique_ptr<PageRoute> browser_;
};

// The route for a choice: Direct the standard route, Browser what `browser` makes, Auto an AutoRoute
// of both. Without a browser (an empty function) every choice is the standard route.
std::unique_ptr<PageRoute> chosenRoute(const EngineProfile& profile, RouteChoice choice, const std::string& agent,
                                       std::function<std::unique_ptr<PageRoute>()> browser);
