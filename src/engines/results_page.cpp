#include "engines/results_page.h"

#include "engines/page_markup.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>

namespace {

// ---- Selectors ------------------------------------------------------------------------------

struct Selector {
    std::string tag; // lower case; empty: any
    std::string id;
    std::vector<std::string> classes;
};

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

Selector parseSelector(std::string_view text) {
    Selector selector;
    std::string* into = &selector.tag;
    for (const char c : text) {
        if (c == '#') {
            into = &selector.id;
        } else if (c == '.') {
            selector.classes.emplace_back();
            into = &selector.classes.back();
        } else {
            *into += into == &selector.tag ? lower(c) : c;
        }
    }
    return selector;
}

std::vector<Selector> parseSelectors(const std::vector<std::string>& texts) {
    std::vector<Selector> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) {
        out.push_back(parseSelector(text));
    }
    return out;
}

// What a start tag offers the selectors.
struct Element {
    std::string_view tag;
    std::string_view id;
    std::string_view classes; // the class attribute as it stands
    std::string_view href;
};

bool hasClass(std::string_view classes, std::string_view name) {
    std::size_t at = 0;
    while (at < classes.size()) {
        const auto start = classes.find_first_not_of(" \t\r\n\f", at);
        if (start == std::string_view::npos) {
            break;
        }
        auto end = classes.find_first_of(" \t\r\n\f", start);
        end = end == std::string_view::npos ? classes.size() : end;
        if (classes.substr(start, end - start) == name) {
            return true;
        }
        at = end;
    }
    return false;
}

bool matches(const Selector& selector, const Element& element) {
    if (!selector.tag.empty() && !equalNoCase(selector.tag, element.tag)) {
        return false;
    }
    if (!selector.id.empty() && selector.id != element.id) {
        return false;
    }
    return std::all_of(selector.classes.begin(), selector.classes.end(),
                       [&](const std::string& name) { return hasClass(element.classes, name); });
}

bool matchesAny(const std::vector<Selector>& selectors, const Element& element) {
    return std::any_of(selectors.begin(), selectors.end(),
                       [&](const Selector& selector) { return matches(selector, element); });
}

// ---- Reading ----------------------------------------------------------------------------------

// A text being gathered from the elements inside one element.
struct Capture {
    bool active = false;
    std::string text;
    void start() {
        active = true;
        text.clear();
    }
};

// What a start tag began, so that its end tag can close it. One bit per container candidate and
// role; a page is read against at most MaxContainers candidates.
constexpr std::size_t MaxContainers = 6;
enum Role : unsigned {
    EnterContainer,
    StartItem,
    StartTitle,
    StartAddress,
    StartSnippet,
    StartHighlight,
    StartFallback,
    OpenAnchor,
    StartFirstLink,
    RoleCount,
};
static_assert(MaxContainers * RoleCount <= 64);

struct Frame {
    std::uint64_t roles = 0;
    bool raw = false; // a script or style: its text is no element text
};

std::uint64_t bit(std::size_t container, Role role) {
    return std::uint64_t{1} << (container * RoleCount + role);
}

// One candidate container: what was read inside the elements that match it.
struct ContainerRead {
    bool found = false;
    int depth = 0; // open matching elements (the outermost one counts)
    std::vector<std::string> highlights;
    std::vector<std::string> fallbacks;
    std::vector<PageResult> results;
    std::vector<std::vector<std::string>> resultFallbacks; // per result, its fallback highlights
    // The result being read.
    bool inItem = false;
    bool titleDone = false, addressDone = false, snippetDone = false;
    Capture title, address, snippet, rest, highlight, fallback;
    std::string anchorHref; // of the <a> open inside the result
    // The result's first link and its text: its title and link when it has no title element (the
    // engines' cards).
    bool firstLinkDone = false;
    Capture firstLink;
    std::string firstLinkHref;
};

bool isInvisibleControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
}

std::string withoutControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return !isInvisibleControl(c); });
    return out;
}

std::string collapsed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool space = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            space = !out.empty();
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        out += c;
    }
    return out;
}

class Reader {
public:
    explicit Reader(const PageLayout& layout)
        : items_(parseSelectors(layout.items)), titles_(parseSelectors(layout.titles)),
          addresses_(parseSelectors(layout.displayedAddresses)), snippets_(parseSelectors(layout.snippets)),
          highlights_(parseSelectors(layout.highlights)), fallbacks_(parseSelectors(layout.fallbackHighlights)),
          noResults_(parseSelectors(layout.noResultsElements)) {
        const std::size_t count = std::min(layout.containers.size(), MaxContainers);
        for (std::size_t i = 0; i < count; ++i) {
            containerSelectors_.push_back(parseSelector(layout.containers[i]));
        }
        containers_.resize(count);
    }

    void start(const xmlChar* name, const xmlChar** attributes) {
        Element element;
        element.tag = name ? reinterpret_cast<const char*>(name) : "";
        for (const xmlChar** a = attributes; a && a[0]; a += 2) {
            const std::string_view key = reinterpret_cast<const char*>(a[0]);
            const std::string_view value = a[1] ? reinterpret_cast<const char*>(a[1]) : "";
            if (equalNoCase(key, "id")) {
                element.id = value;
            } else if (equalNoCase(key, "class")) {
                element.classes = value;
            } else if (equalNoCase(key, "href")) {
                element.href = value; // control bytes are dropped where the link is taken
            }
        }
        Frame frame;
        frame.raw = equalNoCase(element.tag, "script") || equalNoCase(element.tag, "style");
        if (equalNoCase(element.tag, "script")) {
            hasScript_ = true;
        }
        if (!noResultsSeen_ && matchesAny(noResults_, element)) {
            noResultsSeen_ = true;
        }
        for (std::size_t c = 0; c < containers_.size(); ++c) {
            frame.roles |= startIn(c, element);
        }
        stack_.push_back(frame);
    }

    void end() {
        if (stack_.empty()) {
            return;
        }
        const Frame frame = stack_.back();
        stack_.pop_back();
        if (frame.roles == 0) {
            return;
        }
        for (std::size_t c = 0; c < containers_.size(); ++c) {
            endIn(c, frame.roles);
        }
    }

    void text(const xmlChar* bytes, int length) {
        if (length <= 0 || (!stack_.empty() && stack_.back().raw)) {
            return;
        }
        std::string_view chunk(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        // Control bytes other than white space are nothing a person sees; the texts never hold one.
        std::string visible;
        if (std::any_of(chunk.begin(), chunk.end(), isInvisibleControl)) {
            visible.reserve(chunk.size());
            std::copy_if(chunk.begin(), chunk.end(), std::back_inserter(visible),
                         [](char c) { return !isInvisibleControl(c); });
            chunk = visible;
        }
        if (!itemSeen_) {
            pageText_.append(chunk); // only a page without results is searched for "no results" words
        }
        for (ContainerRead& read : containers_) {
            if (read.depth == 0) {
                continue;
            }
            for (Capture* capture : {&read.highlight, &read.fallback, &read.title, &read.address, &read.firstLink}) {
                if (capture->active) {
                    capture->text.append(chunk);
                }
            }
            if (read.address.active) {
                continue; // the snippet and the rest of the result leave the displayed address out
            }
            if (read.snippet.active) {
                read.snippet.text.append(chunk);
            }
            if (read.inItem && !read.title.active) {
                read.rest.text.append(chunk);
            }
        }
    }

    ReadPage finish(const PageLayout& layout) {
        ReadPage page;
        page.hasScript = hasScript_;
        // A container is results once it holds a result: an empty one is a page still being built
        // (its script fills it later) or one the engine changed, and says nothing about the segment.
        for (std::size_t c = 0; c < containers_.size(); ++c) {
            if (containers_[c].found && page.container.empty()) {
                page.container = layout.containers[c];
            }
        }
        for (std::size_t c = 0; c < containers_.size(); ++c) {
            ContainerRead& read = containers_[c];
            if (!read.found || read.results.empty()) {
                continue;
            }
            page.kind = PageKind::Results;
            page.container = layout.containers[c];
            const bool useFallback = read.highlights.empty() && !read.fallbacks.empty();
            page.highlights = std::move(useFallback ? read.fallbacks : read.highlights);
            page.results = std::move(read.results);
            if (useFallback) {
                for (std::size_t r = 0; r < page.results.size(); ++r) {
                    page.results[r].highlights = std::move(read.resultFallbacks[r]);
                }
            }
            return page;
        }
        page.text = std::move(pageText_);
        if (noResultsSeen_ ||
            std::any_of(layout.noResultsTexts.begin(), layout.noResultsTexts.end(), [&](const std::string& sign) {
                return !sign.empty() && page.text.find(sign) != std::string::npos;
            })) {
            page.kind = PageKind::NoResults;
        }
        return page;
    }

private:
    std::uint64_t startIn(std::size_t c, const Element& element) {
        ContainerRead& read = containers_[c];
        std::uint64_t roles = 0;
        if (matches(containerSelectors_[c], element)) {
            read.found = true;
            ++read.depth;
            roles |= bit(c, EnterContainer);
            if (read.depth > 1) {
                return roles; // a container inside one: its content belongs to the outer one
            }
        }
        if (read.depth == 0) {
            return roles;
        }
        if (!read.inItem && matchesAny(items_, element)) {
            if (!itemSeen_) {
                itemSeen_ = true;
                pageText_.clear();
                pageText_.shrink_to_fit();
            }
            read.inItem = true;
            read.titleDone = read.addressDone = read.snippetDone = read.firstLinkDone = false;
            read.firstLink.active = false;
            read.rest.start();
            read.anchorHref.clear();
            read.results.emplace_back();
            read.resultFallbacks.emplace_back();
            roles |= bit(c, StartItem);
        }
        if (read.inItem) {
            PageResult& result = read.results.back();
            if (equalNoCase(element.tag, "a") && !element.href.empty()) {
                read.anchorHref = withoutControls(element.href);
                roles |= bit(c, OpenAnchor);
                if (read.title.active && result.link.empty()) {
                    result.link = read.anchorHref;
                }
                if (!read.firstLinkDone && !read.firstLink.active) {
                    read.firstLink.start();
                    read.firstLinkHref = read.anchorHref;
                    roles |= bit(c, StartFirstLink);
                }
            }
            if (!read.titleDone && !read.title.active && matchesAny(titles_, element)) {
                read.title.start();
                result.link = read.anchorHref; // a title inside its link
                roles |= bit(c, StartTitle);
            }
            if (!read.addressDone && !read.address.active && !read.title.active && matchesAny(addresses_, element)) {
                read.address.start();
                roles |= bit(c, StartAddress);
            }
            if (!read.snippetDone && !read.snippet.active && matchesAny(snippets_, element)) {
                read.snippet.start();
                roles |= bit(c, StartSnippet);
            }
        }
        if (!read.highlight.active && matchesAny(highlights_, element)) {
            read.highlight.start();
            roles |= bit(c, StartHighlight);
        }
        if (!read.fallback.active && matchesAny(fallbacks_, element)) {
            read.fallback.start();
            roles |= bit(c, StartFallback);
        }
        return roles;
    }

    void endIn(std::size_t c, std::uint64_t roles) {
        ContainerRead& read = containers_[c];
        auto has = [&](Role role) {
            return (roles & bit(c, role)) != 0;
        };
        if (has(StartHighlight)) {
            read.highlight.active = false;
            if (read.inItem) {
                read.results.back().highlights.push_back(read.highlight.text);
            }
            read.highlights.push_back(std::move(read.highlight.text));
        }
        if (has(StartFallback)) {
            read.fallback.active = false;
            if (read.inItem) {
                read.resultFallbacks.back().push_back(read.fallback.text);
            }
            read.fallbacks.push_back(std::move(read.fallback.text));
        }
        if (has(OpenAnchor)) {
            read.anchorHref.clear();
        }
        if (has(StartFirstLink)) {
            read.firstLink.active = false;
            read.firstLinkDone = true;
        }
        if (has(StartTitle)) {
            read.title.active = false;
            read.titleDone = true;
            read.results.back().title = collapsed(read.title.text);
        }
        if (has(StartAddress)) {
            read.address.active = false;
            read.addressDone = true;
            read.results.back().displayedAddress = collapsed(read.address.text);
        }
        if (has(StartSnippet)) {
            read.snippet.active = false;
            read.snippetDone = true;
            read.results.back().snippet = collapsed(read.snippet.text);
        }
        if (has(StartItem)) {
            PageResult& result = read.results.back();
            if (!read.snippetDone) {
                result.snippet = collapsed(read.rest.text);
            }
            if (result.title.empty() && read.firstLinkDone) {
                result.title = collapsed(read.firstLink.text);
                result.link = read.firstLinkHref;
            }
            read.inItem = false;
            read.title.active = read.address.active = read.snippet.active = read.firstLink.active = false;
            read.rest.active = false;
        }
        if (has(EnterContainer)) {
            --read.depth;
        }
    }

    std::vector<Selector> containerSelectors_;
    std::vector<Selector> items_, titles_, addresses_, snippets_, highlights_, fallbacks_, noResults_;
    std::vector<ContainerRead> containers_;
    std::vector<Frame> stack_;
    std::string pageText_;
    bool hasScript_ = false;
    bool noResultsSeen_ = false;
    bool itemSeen_ = false; // a result item inside a container
};

Reader& readerOf(void* context) {
    auto* parser = static_cast<htmlParserCtxtPtr>(context);
    return *static_cast<Reader*>(parser->_private);
}

void onStart(void* context, const xmlChar* name, const xmlChar** attributes) {
    readerOf(context).start(name, attributes);
}
void onEnd(void* context, const xmlChar*) {
    readerOf(context).end();
}
void onText(void* context, const xmlChar* text, int length) {
    readerOf(context).text(text, length);
}
void onIgnored(void*, const xmlChar*, int) {}
void onMessage(void*, const char*, ...) {}
void onStructuredError(void*, xmlErrorPtr) {}

// The page handed to the parser in pieces.
struct PageSource {
    std::string_view rest;
};

int readPiece(void* context, char* into, int length) {
    auto* source = static_cast<PageSource*>(context);
    const std::size_t n = std::min(source->rest.size(), static_cast<std::size_t>(std::max(length, 0)));
    std::memcpy(into, source->rest.data(), n);
    source->rest.remove_prefix(n);
    return static_cast<int>(n);
}

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace

ReadPage readResultsPage(const PageLayout& layout, std::string_view utf8Html) {
    initialiseOnce();
    Reader reader(layout);
    if (utf8Html.empty() || utf8Html.size() > static_cast<std::size_t>(INT32_MAX)) {
        return reader.finish(layout);
    }
    // The parser reads the page piece by piece: given the whole page at once, it would copy it and
    // then move what is left down its buffer as it goes, which costs time quadratic in the page.
    const std::string markup = browserVisibleMarkup(utf8Html);
    htmlParserCtxtPtr parser = htmlNewParserCtxt();
    if (!parser) {
        return ReadPage{};
    }
    PageSource source{markup};
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateIO(readPiece, nullptr, &source, XML_CHAR_ENCODING_UTF8);
    xmlParserInputPtr input = buffer ? xmlNewIOInputStream(parser, buffer, XML_CHAR_ENCODING_NONE) : nullptr;
    if (!input) {
        if (buffer) {
            xmlFreeParserInputBuffer(buffer);
        }
        htmlFreeParserCtxt(parser);
        return ReadPage{};
    }
    inputPush(parser, input);
    // UTF-8 as it stands (no converter); the page's own charset declaration is ignored
    // (HTML_PARSE_IGNORE_ENC below): it has been converted to UTF-8 already.
    xmlSwitchEncoding(parser, XML_CHAR_ENCODING_UTF8);
    // Events only: no tree, no message on standard error. The depth limit is off (a page deeper
    // than 256 elements would otherwise end there in silence).
    xmlSAXHandler* sax = parser->sax;
    std::memset(sax, 0, sizeof(*sax));
    sax->initialized = XML_SAX2_MAGIC;
    sax->startElement = onStart;
    sax->endElement = onEnd;
    sax->characters = onText;
    sax->cdataBlock = onIgnored;
    sax->ignorableWhitespace = onText;
    sax->warning = onMessage;
    sax->error = onMessage;
    sax->fatalError = onMessage;
    sax->serror = onStructuredError;
    parser->_private = &reader;
    parser->userData = parser;
    htmlCtxtUseOptions(parser, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                   HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD | XML_PARSE_HUGE);
    htmlParseDocument(parser);
    htmlFreeParserCtxt(parser);
    return reader.finish(layout);
}

std::string selectorList(const std::vector<std::string>& selectors) {
    std::string out;
    for (const std::string& selector : selectors) {
        out += out.empty() ? "" : ", ";
        out += selector;
    }
    return out;
}
