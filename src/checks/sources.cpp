#include "checks/sources.h"

#include "text/query_encoder.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace {

// Title characters that name a page: enough to tell two pages of one site apart, few enough that
// engines cutting a long title at different lengths still agree.
constexpr int TitleKeyChars = 16;
// A displayed address cut short names a page only when this much of its path is shown.
constexpr std::size_t MinimumShownPath = 4;

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

char lowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether s starts with the lower-case ASCII prefix, whatever the case of s.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lowerChar(s[i]) != prefix[i])
            return false;
    }
    return true;
}

bool asciiOnly(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// %XX decoded and "+" as a space; a "%" not followed by two hex digits stays.
std::string percentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (const int byte = escapedByteAt(s, i); byte >= 0) {
            out += static_cast<char>(byte);
            i += 2;
            continue;
        }
        out += s[i] == '+' ? ' ' : s[i];
    }
    return out;
}

// The raw value of a query parameter; empty when the query lacks it.
std::string_view queryValue(std::string_view query, std::string_view name) {
    std::size_t from = 0;
    while (from <= query.size()) {
        const std::size_t end = std::min(query.find('&', from), query.size());
        const std::string_view pair = query.substr(from, end - from);
        if (pair.size() > name.size() && pair[name.size()] == '=' && startsWith(pair, name))
            return pair.substr(name.size() + 1);
        from = end + 1;
    }
    return {};
}

std::string_view withoutScheme(std::string_view address) {
    if (startsWithNoCase(address, "http://"))
        address.remove_prefix(7);
    else if (startsWithNoCase(address, "https://"))
        address.remove_prefix(8);
    return address;
}

bool isWebAddress(std::string_view address) {
    return startsWithNoCase(address, "http://") || startsWithNoCase(address, "https://");
}

std::size_t endOfHost(std::string_view rest) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '/' || rest[i] == '?' || rest[i] == '#')
            return i;
    }
    return rest.size();
}

// The address a link leads to, and whether it is still an engine's redirect.
struct Destination {
    std::string address;
    bool redirect = false;
};

Destination destination(std::string_view link) {
    std::string_view rest = link;
    if (isWebAddress(link)) {
        rest = withoutScheme(link);
        rest.remove_prefix(endOfHost(rest));
    }
    const std::size_t question = rest.find('?');
    const std::string_view path = rest.substr(0, question);
    if (question != std::string_view::npos && (path == "/url" || path == "/link" || path == "/search/jump")) {
        std::string_view query = rest.substr(question + 1);
        query = query.substr(0, query.find('#'));
        for (std::string_view name : {"q", "url"}) {
            const std::string_view raw = queryValue(query, name);
            if (startsWithNoCase(raw, "http")) {
                std::string value = percentDecoded(raw);
                if (isWebAddress(value))
                    return {std::move(value), false};
            }
        }
        return {std::string(link), true};
    }
    return {std::string(link), false};
}

std::string hostWithoutWww(std::string_view host) {
    host = host.substr(0, host.find(':'));
    if (startsWithNoCase(host, "www."))
        host.remove_prefix(4);
    std::string out(host);
    for (char& c : out)
        c = lowerChar(c);
    return out;
}

// An address of a scheme of its own (an article of a store rather than a web page, "SCHEME:ID"): no host, port or path to
// normalise, so it names its page as it stands.
bool ownSchemeAddress(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == 0 || colon == std::string_view::npos || isWebAddress(address))
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// host/path?query without scheme, "www.", fragment and final "/"; the host in lower case.
std::string normalizedAddress(std::string_view address) {
    if (ownSchemeAddress(address))
        return std::string(address);
    std::string_view rest = withoutScheme(address);
    rest = rest.substr(0, rest.find('#'));
    const std::size_t host = endOfHost(rest);
    std::string out = hostWithoutWww(rest.substr(0, host));
    out.append(rest.substr(host));
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

// What the page displays as its address, up to the first space (some engines add a date, others a
// path of "›" crumbs).
std::string_view shownAddress(std::string_view displayed) {
    const std::size_t start = displayed.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return {};
    displayed.remove_prefix(start);
    return displayed.substr(0, displayed.find(' '));
}

std::size_t ellipsisAt(std::string_view shown) {
    return std::min(shown.find("..."), shown.find("\xA1\xAD"));
}

bool cutShort(std::string_view shown) {
    return ellipsisAt(shown) != std::string_view::npos;
}

// The host of a displayed address when it shows one ("www.example.com/a/..." or with a scheme).
std::string shownHost(std::string_view shown) {
    shown = withoutScheme(shown);
    const std::string_view host = shown.substr(0, endOfHost(shown));
    if (host.empty() || host.find('.') == std::string_view::npos || !asciiOnly(host) || cutShort(host) ||
        host.back() == '.')
        return {};
    return hostWithoutWww(host);
}

// The length of a separator before a site's name at i (" - ", " -", "_", "|" and their full-width
// forms), 0 for none.
std::size_t separatorAt(std::string_view t, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    const unsigned char next = i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0;
    if (c == '_' || c == '|')
        return 1;
    if (c == ' ' && next == '-')
        return i + 2 < t.size() && t[i + 2] == ' ' ? 3 : 2;
    if ((c == 0xA3 && (next == 0xDF || next == 0xFC || next == 0xAD)) || (c == 0xA8 && next == 0x43))
        return 2;
    return 0;
}

// The title without the site's name after its last separator (" - ", "_", "|", also full width),
// without spaces and what follows an ellipsis, ASCII in lower case, cut to TitleKeyChars characters.
std::string titleKey(std::string_view title) {
    // The last separator that follows some text, at a character start.
    std::size_t end = title.size();
    for (std::size_t i = 0; i < title.size();) {
        if (i > 0 && separatorAt(title, i) > 0)
            end = i;
        i += static_cast<unsigned char>(title[i]) >= 0x80 && i + 1 < title.size() ? 2 : 1;
    }
    std::string out;
    out.reserve(TitleKeyChars * 2);
    int chars = 0;
    for (std::size_t i = 0; i < end && chars < TitleKeyChars;) {
        const bool wide = static_cast<unsigned char>(title[i]) >= 0x80 && i + 1 < end;
        const unsigned char c = static_cast<unsigned char>(title[i]);
        const unsigned char next = i + 1 < end ? static_cast<unsigned char>(title[i + 1]) : 0;
        if ((c == '.' && title.compare(i, 3, "...") == 0) || (c == 0xA1 && next == 0xAD))
            break;
        if (c == ' ' || (c == 0xA1 && next == 0xA1)) {
            i += wide ? 2 : 1;
            continue;
        }
        if (wide) {
            const unsigned char second = static_cast<unsigned char>(title[i + 1]);
            if (static_cast<unsigned char>(title[i]) == 0xA3 && second >= 0xA1 && second <= 0xFE)
                out += lowerChar(static_cast<char>(second - 0x80)); // a full-width ASCII form
            else
                out.append(title.substr(i, 2));
            i += 2;
        } else {
            out += lowerChar(title[i]);
            ++i;
        }
        ++chars;
    }
    return out;
}

// What the grouping needs of a result, worked out once.
struct ResultFacts {
    Destination to;
    std::string_view shown; // into the result's displayed address
    std::string shownHost;
    std::string site;
};

ResultFacts factsOf(const SearchResult& result) {
    ResultFacts facts;
    facts.to = destination(result.link);
    facts.shown = shownAddress(result.displayedAddress);
    facts.shownHost = shownHost(facts.shown);
    if (!facts.to.redirect && isWebAddress(facts.to.address)) {
        std::string_view rest = withoutScheme(facts.to.address);
        facts.site = hostWithoutWww(rest.substr(0, endOfHost(rest)));
    }
    if (facts.site.empty())
        facts.site = facts.shownHost;
    if (facts.site.empty())
        facts.site = trimSpaces(result.displayedAddress);
    return facts;
}

// A displayed address shown whole, with a path: it names the page.
bool shownWhole(const ResultFacts& facts) {
    if (facts.shownHost.empty() || cutShort(facts.shown))
        return false;
    const std::string_view rest = withoutScheme(facts.shown);
    const std::string_view path = rest.substr(endOfHost(rest));
    return !path.empty() && path != "/";
}

std::vector<std::string> keysOf(const SearchResult& result, const ResultFacts& facts) {
    std::vector<std::string> keys;
    keys.reserve(4);
    if (!facts.to.address.empty())
        keys.push_back(facts.to.redirect ? "link:" + facts.to.address : "page:" + normalizedAddress(facts.to.address));
    if (shownWhole(facts)) {
        keys.push_back("page:" + normalizedAddress(facts.shown));
    } else if (!facts.shownHost.empty()) {
        const std::string_view rest = withoutScheme(facts.shown);
        const std::string_view path = rest.substr(endOfHost(rest));
        const std::size_t cut = ellipsisAt(path);
        if (cut != std::string_view::npos && cut > MinimumShownPath)
            keys.push_back("shown:" + normalizedAddress(facts.shown));
    }
    std::string title = titleKey(result.title);
    if (!facts.site.empty() && title.size() >= 4)
        keys.push_back("title:" + facts.site + "\n" + title);
    if (keys.empty() && !result.displayedAddress.empty())
        keys.push_back("shown:" + result.displayedAddress);
    if (keys.size() > 1 && keys[0] == keys[1])
        keys.erase(keys.begin() + 1);
    return keys;
}

int findRoot(std::vector<int>& parent, int i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
        parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        i = parent[static_cast<std::size_t>(i)];
    }
    return i;
}

} // namespace

std::vector<SearchResult> segmentSources(const GbkText& segment, const std::vector<SearchResult>& results, int limit) {
    std::vector<SearchResult> sources;
    if (limit <= 0)
        return sources;
    const GbkText halfWidth = toHalfWidth(segment);
    for (const SearchResult& result : results) {
        TextList counted;
        for (const GbkText& highlight : result.highlights) {
            if (textLength(highlight) >= MinimumHitBytes && findText(halfWidth, highlight) != -1)
                counted.push_back(highlight);
        }
        if (counted.empty())
            continue;
        SearchResult source = result;
        source.highlights = std::move(counted);
        sources.push_back(std::move(source));
        if (static_cast<int>(sources.size()) >= limit)
            break;
    }
    return sources;
}

GbkText resultAddress(const SearchResult& result) {
    return destination(result.link).address;
}

GbkText openableAddress(const SearchResult& result, std::string_view pageAddress) {
    GbkText address = resultAddress(result);
    if (address.empty() || address[0] != '/' || !isWebAddress(pageAddress))
        return address;
    if (address.rfind("//", 0) == 0) // the page's scheme, another host
        return std::string(pageAddress.substr(0, pageAddress.find(':') + 1)) + address;
    const std::string_view rest = withoutScheme(pageAddress);
    const std::size_t origin = pageAddress.size() - rest.size() + endOfHost(rest);
    return std::string(pageAddress.substr(0, origin)) + address;
}

GbkText resultSite(const SearchResult& result) {
    return factsOf(result).site;
}

std::vector<std::string> sourceKeys(const SearchResult& result) {
    return keysOf(result, factsOf(result));
}

SourceGrouping::SourceGrouping(bool settledOnly) : settledOnly_(settledOnly) {}

bool SourceGrouping::holdsLaterState(const std::vector<const EngineReport*>& engines, int articleChars) const {
    if (engines != engines_ || articleChars != articleChars_)
        return false;
    for (std::size_t e = 0; e < engines.size(); ++e) {
        const std::vector<SegmentResult>& segments = engines[e]->segments;
        const Taken& taken = taken_[e];
        if (segments.size() < taken.segments ||
            (taken.segments > 0 && segments[taken.segments - 1].row != taken.lastRow))
            return false;
    }
    return true;
}

void SourceGrouping::take(int engine, int segment, const SegmentResult& result) {
    const int chars = textLength(result.text) / 2;
    const std::hash<std::string> hashOf;
    for (std::size_t j = 0; j < result.sources.size(); ++j) {
        const SearchResult& source = result.sources[j];
        const ResultFacts facts = factsOf(source);
        const int id = static_cast<int>(parent_.size());
        Item item{id, engine, segment, static_cast<int>(j), result.row, chars, facts.site, {}, -1};
        // The page's own address when a link leads there, else a displayed address shown whole,
        // else the engine's redirect (which still opens the page in a browser).
        if (!facts.to.redirect && isWebAddress(facts.to.address)) {
            item.address = facts.to.address;
            item.addressQuality = 2;
        } else if (shownWhole(facts)) {
            item.address = isWebAddress(facts.shown) ? std::string(facts.shown) : "http://" + std::string(facts.shown);
            item.addressQuality = 1;
        } else {
            item.address = facts.to.address;
            item.addressQuality = 0;
        }
        parent_.push_back(id);
        for (const std::string& key : keysOf(source, facts)) {
            const auto [at, inserted] = owner_.try_emplace(hashOf(key), id);
            if (!inserted) {
                const int a = findRoot(parent_, id);
                const int b = findRoot(parent_, at->second);
                if (a != b)
                    parent_[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
            }
        }
        items_[static_cast<std::size_t>(engine)].push_back(std::move(item));
    }
}

std::vector<ArticleSource> SourceGrouping::ranked(const std::vector<const EngineReport*>& engines, int articleChars) {
    if (!holdsLaterState(engines, articleChars)) {
        *this = SourceGrouping(settledOnly_);
        engines_ = engines;
        articleChars_ = articleChars;
        taken_.assign(engines.size(), Taken{});
        items_.assign(engines.size(), {});
    }
    for (std::size_t e = 0; e < engines.size(); ++e) {
        const std::vector<SegmentResult>& segments = engines[e]->segments;
        // The last segment of a run still going may yet be finished (or finished again).
        const std::size_t settled =
            settledOnly_ && !engines[e]->finished && !segments.empty() ? segments.size() - 1 : segments.size();
        Taken& taken = taken_[e];
        for (; taken.segments < settled; ++taken.segments) {
            take(static_cast<int>(e), static_cast<int>(taken.segments), segments[taken.segments]);
            taken.lastRow = segments[taken.segments].row;
        }
    }

    // Engine by engine, row by row: a group's first result is its face, and sources tie in the
    // order they first appear.
    std::vector<ArticleSource> sources;
    std::vector<int> sourceOf(parent_.size(), -1);
    std::vector<unsigned> engineSets;
    std::vector<int> addressQuality;
    std::unordered_map<int, int> rowChars;
    for (const std::vector<Item>& engineItems : items_) {
        for (const Item& item : engineItems) {
            const int root = findRoot(parent_, item.id);
            int& index = sourceOf[static_cast<std::size_t>(root)];
            if (index < 0) {
                index = static_cast<int>(sources.size());
                ArticleSource source;
                source.result = engines[static_cast<std::size_t>(item.engine)]
                                    ->segments[static_cast<std::size_t>(item.segment)]
                                    .sources[static_cast<std::size_t>(item.source)];
                source.site = item.site;
                sources.push_back(std::move(source));
                engineSets.push_back(0);
                addressQuality.push_back(-1);
            }
            ArticleSource& source = sources[static_cast<std::size_t>(index)];
            int& quality = addressQuality[static_cast<std::size_t>(index)];
            if (item.addressQuality > quality) {
                source.address = item.address;
                quality = item.addressQuality;
            }
            source.rows.push_back(item.row);
            const std::string& key = engines[static_cast<std::size_t>(item.engine)]->key;
            if (source.found.empty() || source.found.back().engine != key || source.found.back().row != item.row)
                source.found.push_back({key, item.row, item.source});
            engineSets[static_cast<std::size_t>(index)] |= 1u << item.engine;
            // A row counts once however many results of it (and engines) the source has.
            int& chars = rowChars[item.row];
            chars = std::max(chars, item.chars);
        }
    }
    for (std::size_t s = 0; s < sources.size(); ++s) {
        ArticleSource& source = sources[s];
        std::sort(source.rows.begin(), source.rows.end());
        source.rows.erase(std::unique(source.rows.begin(), source.rows.end()), source.rows.end());
        source.chars = 0;
        for (const int row : source.rows)
            source.chars += rowChars[row];
        source.share = articleChars > 0 ? std::min(1.0, static_cast<double>(source.chars) / articleChars) : 0.0;
        for (std::size_t e = 0; e < engines.size(); ++e) {
            if (engineSets[s] & (1u << e))
                source.engines.push_back(engines[e]->key);
        }
    }
    std::stable_sort(sources.begin(), sources.end(), [](const ArticleSource& a, const ArticleSource& b) {
        if (a.chars != b.chars)
            return a.chars > b.chars;
        return a.rows.front() < b.rows.front();
    });
    return sources;
}

std::vector<ArticleSource> articleSources(const std::vector<const EngineReport*>& engines, int articleChars) {
    SourceGrouping grouping(false);
    return grouping.ranked(engines, articleChars);
}

std::vector<ArticleSource> articleSources(const EngineReport& engine, int articleChars) {
    return articleSources(std::vector<const EngineReport*>{&engine}, articleChars);
}

std::vector<ArticleSource> articleSources(const CheckReport& report) {
    std::vector<const EngineReport*> engines;
    for (const EngineReport& engine : report.engines) {
        if (engine.started)
            engines.push_back(&engine);
    }
    return articleSources(engines, report.articleChars);
}

std::vector<int> rowSources(const std::vector<ArticleSource>& sources, const std::string& engineKey) {
    std::vector<int> best;
    auto offer = [&best](int row, std::size_t source) {
        if (row < 0)
            return;
        if (static_cast<std::size_t>(row) >= best.size())
            best.resize(static_cast<std::size_t>(row) + 1, -1);
        int& at = best[static_cast<std::size_t>(row)];
        if (at < 0)
            at = static_cast<int>(source);
    };
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const ArticleSource& source = sources[i];
        if (engineKey.empty()) {
            for (const int row : source.rows)
                offer(row, i);
            continue;
        }
        // Only the rows this engine found it for: another engine's find of the page on a row is
        // not this engine's source for it.
        for (const SourceFind& find : source.found) {
            if (find.engine == engineKey)
                offer(find.row, i);
        }
    }
    return best;
}

std::string shareText(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", share * 100.0);
    return text;
}
