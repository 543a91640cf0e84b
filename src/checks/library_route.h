#pragma once
// The route of the library engine (本地库): each segment looked up in the user's library of articles
// (library/library_store.h) rather than fetched from the web. The front end opens the library and
// hands it over; the run asks only for segments (PageRoute::search).

#include "engines/page_route.h"
#include "library/library_store.h"

#include <memory>
#include <optional>
#include <string>

class LibraryRoute : public PageRoute {
public:
    // The library as opened (openLibrary): a store, or the fault that every search reports.
    // `ownSource`: the checked article's file as the library names it (articleSourcePath), whose
    // entry is the article's own copy and never its source; empty for an article that is no file.
    explicit LibraryRoute(OpenedLibrary library, std::string ownSource = {});
    // The library at `location` (openLibrary), opened at the first search on the run's thread, so
    // that a server slow to answer holds the run and not the front end that made the route.
    explicit LibraryRoute(std::string location, std::string ownSource = {});

    // Never a page: the library engine has no address.
    FetchedPage fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) override;
    // The articles sharing passages with the segment as the results of a page: title, link
    // "library:ID", the article's source as its displayed address, a snippet, and the passages as
    // highlights; NoResults when none does. An empty library fails (本地库为空 and how to fill it),
    // as does a fault of the store (its words and key).
    PageText search(const EngineProfile& profile, const GbkText& segment, const GbkText& article,
                    std::stop_token stop) override;

    // The fault that ended a search; None while every search went well.
    const LibraryError& lastError() const { return error_; }

private:
    std::optional<std::string> location_; // still to be opened
    std::unique_ptr<LibraryStore> store_;
    LibraryError error_;
    std::optional<bool> empty_; // asked once, at the first search
    std::string ownSource_;
};

// The words for an empty library: it gives no value, and how to fill it (UTF-8).
std::string emptyLibraryWords();
// The words for a library's fault: 本地库无法使用, its words, its key and where the store is (UTF-8).
std::string libraryFaultText(const LibraryError& error, const std::string& where);
