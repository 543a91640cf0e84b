#pragma once
// The page-fetch seam: how a run has an engine's query addresses fetched. The front end chooses a
// route per engine and hands it to the run; the run only asks it for pages.

#include "checks/engine_profile.h"
#include "web/page_fetch.h"

#include <memory>
#include <stop_token>

class PageRoute {
public:
    virtual ~PageRoute() = default;
    // The page at `address` for the engine, or why there is none. Called from the run's thread, one
    // call at a time; ends at once with FetchFailure::Stopped when `stop` is requested.
    virtual FetchedPage fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) = 0;
};

// libcurl's simple page fetch (fetchPage).
class SimpleFetchRoute : public PageRoute {
public:
    FetchedPage fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) override;
};

// The tool's own request routine (webRequestPage).
class RequestRoutineRoute : public PageRoute {
public:
    FetchedPage fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) override;
};

// A new route of the kind the profile names as the engine's standard one.
std::unique_ptr<PageRoute> standardRoute(const EngineProfile& profile);
