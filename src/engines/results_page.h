#pragma once
// Reading an engine's results page as a person sees it: the HTML is parsed once, the engine's
// results container is found, and what it shows is taken from element text alone (never from a
// script, a style, an attribute value or a comment, nor from markup a browser shows as text or never
// shows: engines/page_markup.h; entities decoded): the highlighted words, and each result with its
// title, link (without control bytes), displayed address and snippet.
//
// The parser is libxml2's HTML parser driven by events (no tree is built), with its depth limit
// off; the reader keeps its own stack and never recurses, so a page nested a million elements deep
// is read on a run thread's small stack. Thread-safe: any number of runs read pages at once.

#include <string>
#include <string_view>
#include <vector>

// Where things stand on an engine's page. Each list holds simple selectors: "tag", "#id",
// ".class", "tag.class", "tag#id.class" (class names all present, any order). Names compare without
// regard to case.
struct PageLayout {
    // The results container, in order of preference: the first that the page holds is read. Every
    // element that matches it counts (a page may hold several, as Sogou's old pages do).
    std::vector<std::string> containers;
    // One result inside the container (a result inside a result belongs to the outer one).
    std::vector<std::string> items;
    // Inside a result, the first of each: the title (its link is the <a href> around or inside it),
    // the address the page displays, the snippet. A result without a snippet element takes its text
    // outside the title and the displayed address.
    std::vector<std::string> titles;
    std::vector<std::string> displayedAddresses;
    std::vector<std::string> snippets;
    // The elements that mark the query's words, and the ones read instead when the container holds
    // none of those (Google's plain pages bold them).
    std::vector<std::string> highlights;
    std::vector<std::string> fallbackHighlights;
    // Signs that the engine found nothing: an element anywhere in the page, or a text (UTF-8) in the
    // page's element text.
    std::vector<std::string> noResultsElements;
    std::vector<std::string> noResultsTexts;
};

// One result as the page shows it. UTF-8 without control bytes other than white space; titles,
// addresses and snippets with their white space runs made single spaces and trimmed.
struct PageResult {
    std::string title;
    std::string link; // as the page has it: an engine's redirect link stays one
    std::string displayedAddress;
    std::string snippet;
    std::vector<std::string> highlights; // inside this result, in document order
};

enum class PageKind {
    Results,      // a results container holds at least one result item
    NoResults,    // no result item, and a sign that the engine found nothing (inside a container or not)
    Unrecognised, // neither: a script shell, a container still empty, a consent or error page, a page
                  // the engine changed
};

struct ReadPage {
    PageKind kind = PageKind::Unrecognised;
    // Every highlight inside the container read, in document order, as it stands (UTF-8).
    std::vector<std::string> highlights;
    std::vector<PageResult> results;
    std::string container;  // the selector of the container read (or, without results, the first
                            // container the page holds); empty when none
    bool hasScript = false; // the page carries a script element
    // Without results: the page's element text (its title's too), where the signs that the engine
    // found nothing or asks for a verification code are looked for.
    std::string text;
};

// Reads a page given as UTF-8 (whatever it declares: convert it first). Never throws; a page the
// parser cannot read at all is Unrecognised.
ReadPage readResultsPage(const PageLayout& layout, std::string_view utf8Html);

// The selectors as one CSS selector list ("#rso, #ires"), for a browser's querySelector.
std::string selectorList(const std::vector<std::string>& selectors);
