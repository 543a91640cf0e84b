#include "checks/page_route.h"

#include "web/web_request.h"

FetchedPage SimpleFetchRoute::fetch(const EngineProfile&, const GbkText& address, std::stop_token stop) {
    return fetchPage(address, std::move(stop));
}

FetchedPage RequestRoutineRoute::fetch(const EngineProfile&, const GbkText& address, std::stop_token stop) {
    return webRequestPage(address, std::move(stop));
}

std::unique_ptr<PageRoute> standardRoute(const EngineProfile& profile) {
    switch (profile.fetchRoute) {
    case FetchRoute::WebRequest:
        return std::make_unique<RequestRoutineRoute>();
    case FetchRoute::SimplePageFetch:
        break;
    }
    return std::make_unique<SimpleFetchRoute>();
}
