#pragma once
// Filling the library of articles (library/library_store.h) from files and from checked articles:
// what `library add`, a batch's adding after each check, and the window's library share. Never
// throws; what happened to each article comes back as a value for the front end to word.

#include "checks/batch_record.h"
#include "library/library_store.h"
#include "text/gbk_text.h"

#include <cstdint>
#include <memory>
#include <string>

struct LibraryAddResult {
    enum class Kind {
        Added,
        AlreadyThere,
        Skipped, // the file is unreadable, empty or not text, or holds nothing a check looks at
        Fault,   // the store failed: `error`
    };
    Kind kind = Kind::Added;
    ArticleProblem problem = ArticleProblem::None; // Skipped: why (Empty for nothing to check)
    bool nothingToCheck = false; // Skipped as Empty: text, but none that a check looks at (no Chinese)
    std::string cause; // Skipped: the system's words (Unreadable), or what the file is (articleProblemWords)
    LibraryError error;
};

// Reads the article at `path` (a text file, .md, .docx, .pdf or .html, as a batch reads it) and adds
// it, its source the file's absolute path (articleSourcePath), at `addedAt` (seconds since 1970).
LibraryAddResult addLibraryFile(LibraryStore& store, const std::string& path, std::int64_t addedAt);

// Adds an article already read (its raw text) with `source` as where it came from.
LibraryAddResult addLibraryArticle(LibraryStore& store, const GbkText& article, const std::string& source,
                                   std::int64_t addedAt);

// Whether the library at `location` holds articles, for the engines a check runs by default (the
// library engine only then). A library file that does not exist holds none and is not made; one
// that cannot be used holds none, and `problem` holds its fault (None otherwise).
bool libraryHoldsArticles(const std::string& location, LibraryError& problem);

// A batch's adding after each check: the library is opened at the first article and kept open; a
// fault of the opening is given for each article.
class BatchLibraryAdder {
public:
    explicit BatchLibraryAdder(std::string location) : location_(std::move(location)) {}
    // Adds the article read from `file` (its source: the file's absolute path).
    LibraryAddResult add(const GbkText& article, const std::string& file);
    // Tidies the index after the batch's adds (as `library add` does); its fault, or none.
    LibraryError finish();

private:
    std::string location_;
    std::unique_ptr<LibraryStore> store_;
    LibraryError error_;
    bool opened_ = false;
    bool addedAny_ = false;
};
