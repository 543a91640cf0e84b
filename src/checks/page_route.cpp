/*
 * Picks and runs the way an engine's query pages are fetched. Two direct routes wrap the libcurl
 * fetch and the request routine. AutoRoute starts with a direct route and switches to a
 * browser-made route once a page looks as if scripts build its results. standardRouteWithAgent
 * picks the direct route from the profile's fetchRoute, and chosenRoute adds the user's choice and
 * an optional browser factory on top. needsScript makes the switch decision from the page's
 * status, a retry marker, the refusal test, and whether the results container appears in the
 * markup outside script elements.
 */
#include "checks/page_route.h"

#include "web/web_request.h"

#include <boost/regex.hpp>

FetchedPage SimpleFetchRoute::fetch(const EngineProfile&, const GbkText& address, std::stop_token stop) {
    return fetchPage(address, std::move(stop), agent_, proxy_);
}

FetchedPage RequestRoutineRoute::fetch(const EngineProfile&, const GbkText& address, std::stop_token stop) {
    return webRequestPage(address, std::move(stop), agent_, proxy_);
}

// Same as standardRouteWithAgent, with an empty agent string handed on to the route as it stands.
std::unique_ptr<PageRoute> standardRoute(const EngineProfile& profile) {
    return standardRouteWithAgent(profile, {});
}

std::unique_ptr<PageRoute> standardRouteWithAgent(const EngineProfile& profile, const std::string& agent,
                                                  const std::string& proxy) {
    // WebRequest gets the request routine. SimplePageFetch, and any value outside these two cases,
    // falls through to the libcurl route.
    switch (profile.fetchRoute) {
    case FetchRoute::WebRequest:
        return std::make_unique<RequestRoutineRoute>(agent, proxy);
    case FetchRoute::SimplePageFetch:
        break;
    }
    return std::make_unique<SimpleFetchRoute>(agent, proxy);
}

// A configured agent always wins over the route's default. Only an empty one picks the default for
// the profile's route.
std::string engineAgent(const EngineProfile& profile, const std::string& configured) {
    if (!configured.empty()) {
        return configured;
    }
    return profile.fetchRoute == FetchRoute::WebRequest ? WebRequestDefaultAgent : SimpleFetchAgent;
}

namespace {

// The pattern is compiled on every call. A pattern that fails to compile, or a search that throws,
// counts as no match, so callers read an error as absence.
bool searchNoCase(std::string_view text, const std::string& pattern) {
    try {
        const boost::regex expression(pattern, boost::regex::perl | boost::regex::icase);
        return boost::regex_search(text.begin(), text.end(), expression);
    } catch (...) {
        return false;
    }
}

// Puts a backslash before each regex metacharacter so a selector name matches literally: "a.b"
// becomes "a\.b".
std::string quoted(std::string_view literal) {
    std::string out;
    for (const char c : literal) {
        if (std::string_view("\\.^$|?*+()[]{}").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

} // namespace

// Only the last compound of the selector, after its final space or '>', is judged: "div .list >
// li.item" is checked as li.item. An id becomes a search for that id attribute. A tag.class or
// .class becomes a search for that tag (any tag when the dot leads) with the class in its class
// list. The trailing (?![\w-]) keeps "item" from matching "items" or "item-x".
bool holdsResultsContainer(std::string_view html, std::string_view selector) {
    const auto space = selector.find_last_of(" >");
    const std::string_view last = space == std::string_view::npos ? selector : selector.substr(space + 1);
    if (last.starts_with('#')) {
        return searchNoCase(html, "\\bid\\s*=\\s*[\"']?" + quoted(last.substr(1)) + "(?![\\w-])");
    }
    const auto dot = last.find('.');
    // With no class, or with an attribute, pseudo-class or id after the class, the shape is not
    // one these patterns cover, so the container is taken as present.
    if (dot == std::string_view::npos || last.find_first_of("[:#", dot) != std::string_view::npos) {
        return true;
    }
    const std::string tag = dot == 0 ? "[a-z0-9]+" : quoted(last.substr(0, dot));
    return searchNoCase(html, "<" + tag + "\\b[^>]*\\bclass\\s*=\\s*[\"']?(?:[^\"'>]*\\s)?" +
                                  quoted(last.substr(dot + 1)) + "(?![\\w-])");
}

namespace {

// The HTML without the contents of its script elements, whose literals often hold the very markup
// the scripts build.
std::string withoutScripts(std::string_view html) {
    try {
        static const boost::regex script("<script\\b[^>]*>.*?</script\\s*>", boost::regex::perl | boost::regex::icase);
        return boost::regex_replace(std::string(html), script, "<script></script>");
    } catch (...) {
        return std::string(html);
    }
}

} // namespace

// The order matters. A failed, already rendered, non-200 or empty page never asks for a script.
// The retry marker then wins over everything else. A profile without a container, a refusal page,
// or a page whose markup outside scripts holds the container needs none. Otherwise any script
// element is taken as the sign that scripts build the results.
bool needsScript(const EngineProfile& profile, const FetchedPage& page) {
    if (page.failure != FetchFailure::None || page.rendered || page.status != 200 || page.body.empty()) {
        return false;
    }
    if (page.body.find("/httpservice/retry/enablejs") != std::string::npos) {
        return true;
    }
    if (profile.resultsContainer.empty() || showsRefusal(profile, page) ||
        holdsResultsContainer(withoutScripts(page.body), profile.resultsContainer)) {
        return false;
    }
    return searchNoCase(page.body, "<script\\b");
}

FetchedPage AutoRoute::fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) {
    // Once a browser route exists, every later fetch goes to it and the direct route is not asked
    // again.
    if (!browser_) {
        FetchedPage page = direct_->fetch(profile, address, stop);
        if (!needsScript(profile, page) || !makeBrowser_) {
            return page;
        }
        browser_ = makeBrowser_();
        // A factory that yields nothing leaves browser_ empty. The next call therefore fetches
        // directly again and may try the factory once more.
        if (!browser_) {
            return page;
        }
    }
    return browser_->fetch(profile, address, std::move(stop));
}

std::unique_ptr<PageRoute> chosenRoute(const EngineProfile& profile, RouteChoice choice, const std::string& agent,
                                       std::function<std::unique_ptr<PageRoute>()> browser) {
    // A Browser choice whose factory yields nothing, or that has no factory, ends with the
    // standard route. So does Auto without a factory.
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
