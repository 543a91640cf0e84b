#include "engines/proxy_route.h"

#include "config/proxy_settings.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

bool refusedPage(const EngineProfile& profile, const FetchedPage& page) {
    if (page.failure != FetchFailure::None) {
        return false;
    }
    return page.body.empty() || showsRefusal(profile, page);
}

ProxyRotationRoute::ProxyRotationRoute(std::vector<std::unique_ptr<PageRoute>> routes, std::vector<std::string> proxies,
                                       ProxyMoved moved, ProxyBackOff backOff)
    : routes_(std::move(routes)), proxies_(std::move(proxies)), moved_(std::move(moved)), backOff_(backOff),
      states_(routes_.size()) {}

bool ProxyRotationRoute::awaitBackOff(const ProxyState& state, const std::stop_token& stop) const {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    return !woken.wait_until(lock, stop, state.until, [] { return false; }) && !stop.stop_requested();
}

FetchedPage ProxyRotationRoute::fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) {
    FetchedPage page;
    for (std::size_t tried = 0; tried < routes_.size(); ++tried) {
        ProxyState& state = states_[current_];
        if (!awaitBackOff(state, stop)) {
            page = FetchedPage{};
            page.failure = FetchFailure::Stopped;
            return page;
        }
        page = routes_[current_]->fetch(profile, address, stop);
        if (!refusedPage(profile, page)) {
            if (++state.calm >= BackOffSegments) {
                state.pause = std::chrono::milliseconds(0);
            }
            return page;
        }
        state.calm = 0;
        state.pause = std::clamp(state.pause * 2, backOff_.minimum, backOff_.maximum);
        state.until = std::chrono::steady_clock::now() + state.pause;
        if (tried + 1 == routes_.size()) {
            return page;
        }
        const std::size_t next = (current_ + 1) % routes_.size();
        if (moved_) {
            moved_(proxyForDisplay(proxies_[current_]), proxyForDisplay(proxies_[next]));
        }
        current_ = next;
    }
    return page;
}

namespace {

std::unique_ptr<PageRoute> directRoute(const EngineProfile& profile, const std::string& agent,
                                       const std::vector<std::string>& proxies, ProxyMoved moved) {
    if (proxies.size() <= 1) {
        return standardRouteWithAgent(profile, agent, proxies.empty() ? std::string() : proxies.front());
    }
    std::vector<std::unique_ptr<PageRoute>> routes;
    for (const std::string& proxy : proxies) {
        routes.push_back(standardRouteWithAgent(profile, agent, proxy));
    }
    return std::make_unique<ProxyRotationRoute>(std::move(routes), proxies, std::move(moved));
}

} // namespace

std::unique_ptr<PageRoute> chosenRouteWithProxies(const EngineProfile& profile, RouteChoice choice,
                                                  const std::string& agent, const std::vector<std::string>& proxies,
                                                  std::function<std::unique_ptr<PageRoute>()> browser,
                                                  ProxyMoved moved) {
    if (browser && choice == RouteChoice::Browser) {
        if (auto route = browser()) {
            return route;
        }
    }
    if (browser && choice == RouteChoice::Auto) {
        return std::make_unique<AutoRoute>(directRoute(profile, agent, proxies, std::move(moved)), std::move(browser));
    }
    return directRoute(profile, agent, proxies, std::move(moved));
}
