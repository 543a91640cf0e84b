/*
 * Serves the library engine as a PageRoute: fetch always fails, and search looks each segment up
 * in the store and turns the hits into one results page. The store comes either ready-opened or
 * from a location opened on the first search. Each store fault is kept in error_ for lastError.
 * Whether the library is empty is cached after the first successful stats call.
 */
#include "checks/library_route.h"

#include "text/codepage.h"

LibraryRoute::LibraryRoute(OpenedLibrary library, std::string ownSource)
    : store_(std::move(library.store)), error_(std::move(library.error)), ownSource_(std::move(ownSource)) {}

LibraryRoute::LibraryRoute(std::string location, std::string ownSource)
    : location_(std::move(location)), ownSource_(std::move(ownSource)) {}

FetchedPage LibraryRoute::fetch(const EngineProfile&, const GbkText&, std::stop_token) {
    FetchedPage none;
    // The library engine has no page to fetch, so every fetch fails with FetchFailure::Library.
    none.failure = FetchFailure::Library;
    return none;
}

std::string emptyLibraryWords() {
    return "本地库为空，没有可比对的文章。请先添加文章：originality-cli library add 文件或文件夹";
}

std::string libraryFaultText(const LibraryError& error, const std::string& where) {
    // The text reads as the fault words, then the key in parentheses, then a separator and `where`
    // when it is not empty.
    std::string text = "本地库无法使用：" + std::string(libraryFaultWords(error.kind)) + " (" + std::string(libraryFaultKey(error.kind)) + ")";
    if (!where.empty()) {
        text += "：" + where;
    }
    return text;
}

PageText LibraryRoute::search(const EngineProfile&, const GbkText& segment, const GbkText&,
                              std::stop_token stop) {
    PageText page;
    // A lookup in the library makes no web request.
    page.requests = 0;
    // A stopped run returns before the store is opened or asked anything.
    if (stop.stop_requested()) {
        page.failure = FetchFailure::Stopped;
        return page;
    }
    // Each call marks the page and returns a copy of it as it stands.
    const auto fail = [&](std::string problem) {
        page.failure = FetchFailure::Library;
        page.problem = std::move(problem);
        return page;
    };
    // Resetting the location makes the opening happen once, so a failed open stays as the fault of
    // every later search.
    if (location_) {
        OpenedLibrary library = openLibrary(*location_);
        store_ = std::move(library.store);
        error_ = std::move(library.error);
        location_.reset();
    }
    if (!error_.ok() || !store_) {
        return fail(libraryFaultText(error_, {}));
    }
    // A stats fault leaves empty_ unset, so the next search asks again.
    if (!empty_) {
        LibraryResult<LibraryStats> stats = store_->stats();
        if (!stats.error.ok()) {
            error_ = stats.error;
            return fail(libraryFaultText(error_, store_->where()));
        }
        empty_ = stats.value->articles == 0;
    }
    if (*empty_) {
        return fail(emptyLibraryWords());
    }
    // ownSource_ goes to the lookup so the checked article's own entry can be told apart from its
    // sources.
    LibraryResult<std::vector<LibraryHit>> hits = store_->lookup(segment, ownSource_);
    if (!hits.error.ok()) {
        error_ = hits.error;
        return fail(libraryFaultText(error_, store_->where()));
    }
    // Hits arrive in UTF-8 and are converted to GBK. Each hit's highlights are also gathered into
    // the page's own list, in hit order.
    for (const LibraryHit& hit : *hits.value) {
        SearchResult result;
        result.title = utf8ToGbk(hit.title);
        result.link = utf8ToGbk(hit.link);
        result.displayedAddress = utf8ToGbk(hit.source);
        result.snippet = utf8ToGbk(hit.snippet);
        for (const std::string& passage : hit.highlights) {
            result.highlights.push_back(utf8ToGbk(passage));
        }
        page.highlights.insert(page.highlights.end(), result.highlights.begin(), result.highlights.end());
        page.results.push_back(std::move(result));
    }
    page.kind = page.results.empty() ? PageKind::NoResults : PageKind::Results;
    return page;
}
