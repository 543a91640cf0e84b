#pragma once
// An engine's pages through its proxies: each page goes through the current proxy; when the engine
// refuses it there (a refusal sign, or an empty page) the route moves on to the next proxy and asks
// again, until every proxy has refused that page. Only then does the run see the refusal and ask
// the user as it would without proxies. The next page starts at the proxy that last served.

#include "engines/page_route.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Told of a move from one proxy to the next, with both as proxyForDisplay shows them (no
// credentials). Called from the run's thread.
using ProxyMoved = std::function<void(const std::string& from, const std::string& to)>;

// Whether a page counts as a refusal for the rotation: a refusal sign of the profile, or an empty
// body with a response (as the run's block message counts it).
bool refusedPage(const EngineProfile& profile, const FetchedPage& page);

// Each proxy keeps the run's back-off of its own: after a refusal through it, it is not asked again
// before a pause that doubles with each refusal (from `minimum`, at most `maximum`) and falls back
// to none after BackOffSegments pages through it without one. Moving on to the next proxy never
// waits for the one that refused.
struct ProxyBackOff {
    std::chrono::milliseconds minimum{2000};
    std::chrono::milliseconds maximum{60000};
};

class ProxyRotationRoute : public PageRoute {
public:
    // One route per proxy, in order (each the standard route through that proxy); at least one.
    ProxyRotationRoute(std::vector<std::unique_ptr<PageRoute>> routes, std::vector<std::string> proxies,
                       ProxyMoved moved = {}, ProxyBackOff backOff = {});
    FetchedPage fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) override;
    // The index of the proxy the next page goes through.
    std::size_t current() const { return current_; }

private:
    struct ProxyState {
        std::chrono::milliseconds pause{0};          // the back-off after its last refusal
        std::chrono::steady_clock::time_point until; // not asked before this
        int calm = 0;                                // pages through it since its last refusal
    };
    // Waits for the proxy's back-off; false when stopped meanwhile.
    bool awaitBackOff(const ProxyState& state, const std::stop_token& stop) const;

    std::vector<std::unique_ptr<PageRoute>> routes_;
    std::vector<std::string> proxies_;
    ProxyMoved moved_;
    ProxyBackOff backOff_;
    std::vector<ProxyState> states_;
    std::size_t current_ = 0;
};

// The route for a choice, as chosenRoute, with the direct part through the engine's proxies: none
// keeps the system's settings, one is a plain route through it, several rotate.
std::unique_ptr<PageRoute> chosenRouteWithProxies(const EngineProfile& profile, RouteChoice choice,
                                                  const std::string& agent, const std::vector<std::string>& proxies,
                                                  std::function<std::unique_ptr<PageRoute>()> browser,
                                                  ProxyMoved moved = {});
