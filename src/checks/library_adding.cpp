/*
 * Adds articles to the library store, either read from a file or already in hand, and reports each
 * outcome as a LibraryAddResult value. Both paths go through addEntry, which rejects text with no
 * byte at or above 0x80 before calling store.add. BatchLibraryAdder opens the library lazily at
 * its first add and then reuses that one store or that one opening fault. Its finish tidies the
 * store only after at least one article was really added.
 */
#include "checks/library_adding.h"

#include "checks/article_reading.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace {

// Whether the prepared text holds a character a check looks at: one of two bytes (Chinese, full-width
// signs). Line ends and other controls survive preparation but are no text.
bool holdsCheckableText(const GbkText& prepared) {
    // A byte at or above 0x80 is part of a two-byte character. "abc\r\n" has none and yields
    // false; any Chinese character yields true.
    return std::any_of(prepared.begin(), prepared.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

LibraryAddResult addEntry(LibraryStore& store, const LibraryEntry& entry, std::int64_t addedAt) {
    LibraryAddResult result;
    if (!holdsCheckableText(entry.prepared)) {
        // Nothing but ASCII, white space and controls (an English article): nothing a check would look at.
        result.kind = LibraryAddResult::Kind::Skipped;
        result.problem = ArticleProblem::Empty;
        result.nothingToCheck = true;
        return result;
    }
    // The add time is passed to the store as is.
    const LibraryResult<AddOutcome> added = store.add(entry, addedAt);
    if (!added.error.ok()) {
        result.kind = LibraryAddResult::Kind::Fault;
        result.error = added.error;
        return result;
    }
    // The value is read only once the error is ok.
    result.kind = *added.value == AddOutcome::Added ? LibraryAddResult::Kind::Added
                                                    : LibraryAddResult::Kind::AlreadyThere;
    return result;
}

} // namespace

LibraryAddResult addLibraryFile(LibraryStore& store, const std::string& path, std::int64_t addedAt) {
    const ArticleReading reading = readArticleFile(path);
    if (reading.problem != ArticleProblem::None) {
        LibraryAddResult result;
        result.kind = LibraryAddResult::Kind::Skipped;
        result.problem = reading.problem;
        result.cause = reading.cause;
        return result;
    }
    // An article address is kept as its own source; a plain path becomes the form
    // articleSourcePath gives.
    const std::string source = isArticleAddress(path) ? path : articleSourcePath(path);
    return addEntry(store, libraryEntry(reading.article, source), addedAt);
}

LibraryAddResult addLibraryArticle(LibraryStore& store, const GbkText& article, const std::string& source,
                                   std::int64_t addedAt) {
    return addEntry(store, libraryEntry(article, source), addedAt);
}

bool libraryHoldsArticles(const std::string& location, LibraryError& problem) {
    problem = {};
    std::error_code error;
    // Passing the error_code makes exists report failure instead of throwing. A Postgres location
    // is not looked for on disk. A missing file returns false before openLibrary, so no library is
    // created.
    if (location.empty() || (!isPostgresLocation(location) && !std::filesystem::exists(location, error))) {
        return false;
    }
    OpenedLibrary opened = openLibrary(location);
    if (!opened.error.ok()) {
        problem = opened.error;
        return false;
    }
    const LibraryResult<LibraryStats> stats = opened.store->stats();
    if (!stats.error.ok()) {
        problem = stats.error;
        return false;
    }
    return stats.value->articles > 0;
}

LibraryAddResult BatchLibraryAdder::add(const GbkText& article, const std::string& file) {
    if (!opened_) {
        // This is set before opening so a failed open is not retried; its fault is returned for
        // every later article.
        opened_ = true;
        OpenedLibrary library = openLibrary(location_);
        store_ = std::move(library.store);
        error_ = library.error;
    }
    if (!error_.ok() || !store_) {
        LibraryAddResult result;
        result.kind = LibraryAddResult::Kind::Fault;
        result.error = error_;
        return result;
    }
    LibraryAddResult result =
        addLibraryArticle(*store_, article, articleSourcePath(file), static_cast<std::int64_t>(std::time(nullptr)));
    // This flag stays true once any article is added, even if later ones are skipped or fail.
    addedAny_ = addedAny_ || result.kind == LibraryAddResult::Kind::Added;
    return result;
}

LibraryError BatchLibraryAdder::finish() {
    if (!addedAny_ || !store_) {
        return {};
    }
    // This is cleared first, so a second finish with no new adds returns no fault and does not
    // tidy again.
    addedAny_ = false;
    return store_->tidy();
}
