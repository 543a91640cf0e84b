/*
 * Turns an engine profile into query addresses, and a fetched page into results in code page 936.
 * engineProfiles builds the five web engines' table once, and allEngineProfiles appends the
 * library profile after them. readFetchedPage checks in order: the fetch's own failure, refusal
 * signs outside the body (final address, host, status), an empty body, and decoding to UTF-8. Only
 * then does it run the layout reader, the in-body refusal check and the unrecognised-page check.
 * Read texts go back to code page 936 in one joined conversion, and countHits and addFoundPassages
 * match them against the half-width segment.
 */
#include "engines/engine_profile.h"

#include "engines/standard_engines.h"
#include "text/codepage.h"
#include "text/shared_passages.h"
#include "text/query_encoder.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // The cast to unsigned char comes first, since std::tolower on a negative char (a byte of
        // 0x80 or more) is undefined.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The host name of an address, lower case, without user, port or path; empty when there is none.
std::string hostOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
    }
    url = url.substr(0, url.find_first_of("/?#"));
    const auto at = url.rfind('@');
    if (at != std::string_view::npos) {
        url.remove_prefix(at + 1);
    }
    // A bracketed IPv6 literal keeps its brackets and drops what follows ']', because its own
    // colons are no port. Without a ']', npos + 1 wraps to 0 and the host comes out empty.
    if (!url.empty() && url.front() == '[') {
        url = url.substr(0, url.find(']') + 1);
    } else {
        url = url.substr(0, url.find(':'));
    }
    return lowerAscii(url);
}

// The charset parameter of a Content-Type value, lower case, without quotes; empty when none.
std::string declaredCharset(std::string_view contentType) {
    const std::string lower = lowerAscii(contentType);
    const auto at = lower.find("charset=");
    if (at == std::string::npos) {
        return {};
    }
    // The 8 skips "charset=". Example: "text/html; Charset=\"GBK\"" gives "\"gbk\"" here, and
    // "gbk" once the quotes are removed.
    std::string value = lower.substr(at + 8);
    value = value.substr(0, value.find_first_of("; \t"));
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    value.erase(std::remove(value.begin(), value.end(), '\''), value.end());
    return value;
}

} // namespace

const EngineTable& engineProfiles() {
    // Built once on first use. The order fixes each profile's index as profileIndex returns it.
    static const EngineTable profiles = {baiduProfile(), googleProfile(), so360Profile(), sogouProfile(),
                                         bingProfile()};
    return profiles;
}

const EngineTable& allEngineProfiles() {
    static const EngineTable profiles = [] {
        // Copies the web engines' table, so the first five indices match engineProfiles and the
        // library profile is last.
        EngineTable table = engineProfiles();
        table.push_back(libraryProfile());
        return table;
    }();
    return profiles;
}

// The pointer points into the table and lives as long as it does. A key listed twice gives its
// first entry.
const EngineProfile* findProfile(std::string_view key, const EngineTable& table) {
    const int index = profileIndex(key, table);
    return index < 0 ? nullptr : &table[static_cast<std::size_t>(index)];
}

int profileIndex(std::string_view key, const EngineTable& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

GbkText buildQueryAddress(const EngineProfile& profile, const GbkText& segment, int page) {
    // A segment-search route looks the segment up itself, so the empty address means nothing is
    // fetched.
    if (profile.fetchRoute == FetchRoute::SegmentSearch) {
        return {}; // looked up by the route itself: nothing is fetched
    }
    const GbkText query = profile.halfWidthQuery ? toHalfWidth(segment) : segment;
    GbkText address = profile.scheme + "://" + profile.searchHost + profile.searchPath +
                      encodeQuery(query, profile.keepUnreserved, profile.asUtf8) + profile.querySuffix;
    if (profile.pagesPerSegment > 1) {
        // The page number is written straight after querySuffix, and only for profiles with
        // several pages per segment.
        address += intToText(page);
    }
    return address;
}

namespace {

bool declaresGb(const FetchedPage& page) {
    const std::string charset = declaredCharset(page.contentType);
    // Only these three names count as GB. Any other charset, or none, means the body must already
    // be valid UTF-8.
    return charset == "gb2312" || charset == "gbk" || charset == "gb18030";
}

// The page as UTF-8 without a copy where it is UTF-8 already: the body itself, or its conversion
// kept in `converted`. Empty when the body is empty or not valid in its encoding.
std::string_view utf8Of(const FetchedPage& page, std::string& converted) {
    if (page.body.empty()) {
        return {};
    }
    if (!declaresGb(page)) {
        return isValidUtf8(page.body) ? std::string_view(page.body) : std::string_view();
    }
    // All three names are decoded as GB18030, which covers GB2312 and GBK byte sequences.
    converted = convertStrict(page.body, "GB18030", "UTF-8");
    return converted;
}

} // namespace

std::string pageUtf8(const FetchedPage& page) {
    std::string converted;
    return std::string(utf8Of(page, converted));
}

ReadPage readPage(const EngineProfile& profile, const FetchedPage& page) {
    std::string converted;
    const std::string_view utf8 = utf8Of(page, converted);
    // An empty or undecodable page gives a default-built ReadPage without running the layout
    // reader.
    return utf8.empty() ? ReadPage{} : readResultsPage(profile.layout, utf8);
}

namespace {

// The refusal signs that hold whatever the page holds: where the fetch ended, its status.
bool showsRefusalOutsideBody(const EngineProfile& profile, const FetchedPage& page) {
    // BodyContains and PageShows signs are skipped here and left to showsRefusalInBody, which
    // needs the body and the read page.
    for (const RefusalSign& sign : profile.refusalSigns) {
        switch (sign.kind) {
        case RefusalSign::Kind::FinalAddressContains:
            // An empty sign is skipped, since find("") matches any address at 0.
            if (!sign.text.empty() && page.finalUrl.find(sign.text) != std::string::npos) {
                return true;
            }
            break;
        case RefusalSign::Kind::FinalHostIs:
            // The whole host must match, both sides lowered. A final address on
            // "wappass.baidu.com" matches that sign, but a subdomain of it does not.
            if (!page.finalUrl.empty() && hostOf(page.finalUrl) == lowerAscii(sign.text)) {
                return true;
            }
            break;
        case RefusalSign::Kind::Status:
            if (page.status == sign.status) {
                return true;
            }
            break;
        case RefusalSign::Kind::BodyContains:
        case RefusalSign::Kind::PageShows:
            break;
        }
    }
    return false;
}

bool showsRefusalInBody(const EngineProfile& profile, const FetchedPage& page, const ReadPage& read) {
    // A page read as results is never a refusal by its body, so a snippet quoting "验证码" does not
    // count.
    if (read.kind == PageKind::Results) {
        return false;
    }
    const auto holds = [&](const RefusalSign& sign) {
        if (sign.text.empty()) {
            return false;
        }
        if (sign.kind == RefusalSign::Kind::BodyContains) {
            return page.body.find(sign.text) != std::string::npos;
        }
        // PageShows signs look only at the visible text of an unrecognised page, while
        // BodyContains looks at the raw body bytes.
        return sign.kind == RefusalSign::Kind::PageShows && read.kind == PageKind::Unrecognised &&
               read.text.find(sign.text) != std::string::npos;
    };
    // The profile's signs are tried before the shared challenge signs.
    return std::any_of(profile.refusalSigns.begin(), profile.refusalSigns.end(), holds) ||
           std::any_of(challengeSigns().begin(), challengeSigns().end(), holds);
}

// The UTF-8 texts in code page 936 (a character it cannot hold becomes "?"), converted in one
// piece: the reader's texts never hold a control byte such as the one that stands between them.
TextList toGbk(const std::vector<const std::string*>& texts) {
    constexpr char Between = '\x01';
    // A text holding the separator itself would split wrongly, so each text is then converted on
    // its own.
    if (std::any_of(texts.begin(), texts.end(),
                    [](const std::string* text) { return text->find(Between) != std::string::npos; })) {
        TextList out; // a text holding the byte itself: one conversion each, nothing shifts
        for (const std::string* text : texts) {
            out.push_back(utf8ToGbk(*text));
        }
        return out;
    }
    // Every text is followed by a separator, so n texts give n separators.
    std::string joined;
    for (const std::string* text : texts) {
        joined += *text;
        joined += Between;
    }
    const GbkText converted = utf8ToGbk(joined);
    TextList out;
    out.reserve(texts.size());
    std::size_t at = 0;
    // Example: "a", "" and "b" join as "a\x01\x01b\x01". The separators fall at 1, 2 and 4, giving
    // "a", "" and "b" back in order.
    while (out.size() < texts.size() && at <= converted.size()) {
        const auto between = converted.find(Between, at); // never a byte of a two-byte character
        const auto end = between == std::string::npos ? converted.size() : between;
        out.push_back(converted.substr(at, end - at));
        at = end + 1;
    }
    // Pads with empty texts when fewer parts came back, so takeRead never reads past the end.
    out.resize(texts.size());
    return out;
}

// What a read page gives a run, in the run's code page.
void takeRead(ReadPage& read, PageText& into) {
    // The order pushed here is the order taken back below. That order is the page highlights
    // first, then for each result its title, link, displayed address, snippet and highlights.
    std::vector<const std::string*> texts;
    for (const std::string& h : read.highlights) {
        texts.push_back(&h);
    }
    for (const PageResult& r : read.results) {
        texts.insert(texts.end(), {&r.title, &r.link, &r.displayedAddress, &r.snippet});
        for (const std::string& h : r.highlights) {
            texts.push_back(&h);
        }
    }
    TextList gbk = toGbk(texts);
    auto next = gbk.begin();
    into.highlights.assign(std::make_move_iterator(next), std::make_move_iterator(next + read.highlights.size()));
    next += static_cast<std::ptrdiff_t>(read.highlights.size());
    into.results.reserve(read.results.size());
    for (const PageResult& r : read.results) {
        SearchResult result;
        result.title = std::move(*next++);
        result.link = std::move(*next++);
        result.displayedAddress = std::move(*next++);
        result.snippet = std::move(*next++);
        result.highlights.assign(std::make_move_iterator(next),
                                 std::make_move_iterator(next + static_cast<std::ptrdiff_t>(r.highlights.size())));
        next += static_cast<std::ptrdiff_t>(r.highlights.size());
        into.results.push_back(std::move(result));
    }
    into.kind = read.kind;
}

// The results' highlights joined, in page order.
TextList resultsHighlights(const std::vector<SearchResult>& results) {
    TextList joined;
    for (const SearchResult& result : results) {
        // Duplicates are kept: a word marked in two results appears twice.
        joined.insert(joined.end(), result.highlights.begin(), result.highlights.end());
    }
    return joined;
}

} // namespace

// All shared signs are PageShows, so they are checked only on unrecognised pages. Both spellings
// of captcha are listed because find is case-sensitive.
const std::vector<RefusalSign>& challengeSigns() {
    using K = RefusalSign::Kind;
    // What a challenge asks of a person, in the engines' languages.
    static const std::vector<RefusalSign> signs = {
        {K::PageShows, "验证码"},          {K::PageShows, "安全验证"},       {K::PageShows, "访问异常"},
        {K::PageShows, "unusual traffic"}, {K::PageShows, "One last step"}, {K::PageShows, "captcha"},
        {K::PageShows, "CAPTCHA"},
    };
    return signs;
}

bool showsRefusal(const EngineProfile& profile, const FetchedPage& page) {
    // Reads the page with the profile's layout. The three-argument form takes a page read already.
    return showsRefusalOutsideBody(profile, page) || showsRefusal(profile, page, readPage(profile, page));
}

bool showsRefusal(const EngineProfile& profile, const FetchedPage& page, const ReadPage& read) {
    return showsRefusalOutsideBody(profile, page) || showsRefusalInBody(profile, page, read);
}

namespace {

// `given`: the page read already, or nullptr.
PageText readFetched(const EngineProfile& profile, const FetchedPage& page, ReadPage* given) {
    PageText result;
    // Final address, rendered flag and requests are copied before any failure return, so a failed
    // result still carries them.
    result.finalAddress = page.finalUrl;
    result.rendered = page.rendered;
    result.requests = page.requests;
    if (page.failure != FetchFailure::None) {
        result.failure = page.failure;
        return result;
    }
    // This comes before the empty check, so a fetch that ends on a refusal host with an empty body
    // reports Refused, not EmptyPage.
    if (showsRefusalOutsideBody(profile, page)) {
        result.failure = FetchFailure::Refused;
        return result;
    }
    if (page.body.empty()) {
        result.failure = FetchFailure::EmptyPage;
        return result;
    }
    std::string converted;
    const std::string_view utf8 = utf8Of(page, converted);
    if (utf8.empty()) {
        result.failure = FetchFailure::Undecodable;
        return result;
    }
    // A page read already is moved from, so the caller's copy is left unspecified.
    ReadPage read = given ? std::move(*given) : readResultsPage(profile.layout, utf8);
    if (showsRefusalInBody(profile, page, read)) {
        result.failure = FetchFailure::Refused;
    } else if (read.kind == PageKind::Unrecognised) {
        result.failure = FetchFailure::Unrecognised;
        // Only an unrecognised page keeps its raw body in the result.
        result.body = page.body;
    } else {
        takeRead(read, result);
        if (profile.countsResultsOnly) {
            // Replaces the page-wide highlights with the results' own, so bold words in ads,
            // answers or the pager do not count.
            result.highlights = resultsHighlights(result.results);
        }
    }
    return result;
}

} // namespace

PageText readFetchedPage(const EngineProfile& profile, const FetchedPage& page) {
    return readFetched(profile, page, nullptr);
}

PageText readFetchedPage(const EngineProfile& profile, const FetchedPage& page, ReadPage read) {
    return readFetched(profile, page, &read);
}

// Each fragment of at least MinimumHitBytes found in the half-width segment adds one, and a
// fragment listed twice counts twice.
int countHits(const GbkText& segment, const TextList& fragments) {
    const GbkText halfWidth = toHalfWidth(segment);
    int hits = 0;
    for (const GbkText& fragment : fragments) {
        if (textLength(fragment) >= MinimumHitBytes && findText(halfWidth, fragment) != -1) {
            ++hits;
        }
    }
    return hits;
}

void addFoundPassages(const EngineProfile& profile, const GbkText& segment, std::vector<SearchResult>& results,
                      TextList& highlights) {
    // Only profiles whose snippets carry no marks look for shared passages themselves.
    if (!profile.findsPassages) {
        return;
    }
    const GbkText halfWidth = toHalfWidth(segment);
    auto counts = [&](const GbkText& fragment) {
        return textLength(fragment) >= MinimumHitBytes && findText(halfWidth, fragment) != -1;
    };
    auto holds = [](const GbkText& outer, const GbkText& inner) {
        return findText(outer, inner) != -1;
    };
    for (SearchResult& result : results) {
        // Passages come from the original segment, while the marks below are tested against its
        // half-width form.
        TextList found = sharedPassages(segment, result.title, MinimumHitBytes);
        const TextList inSnippet = sharedPassages(segment, result.snippet, MinimumHitBytes);
        found.insert(found.end(), inSnippet.begin(), inSnippet.end());
        for (const GbkText& passage : found) {
            TextList& marks = result.highlights;
            // A passage already inside a counting mark adds nothing.
            if (std::any_of(marks.begin(), marks.end(),
                            [&](const GbkText& mark) { return counts(mark) && holds(mark, passage); })) {
                continue;
            }
            // The marked parts of a longer shared run (one mark or several) give way to the run,
            // which stands once where the first of them stood.
            const auto heldByPassage = [&](const GbkText& mark) { return counts(mark) && holds(passage, mark); };
            // Example: with marks "AB" and "CD" and the passage "ABxCD", "AB" becomes "ABxCD" and
            // "CD" is erased.
            const auto first = std::find_if(marks.begin(), marks.end(), heldByPassage);
            if (first == marks.end()) {
                marks.push_back(passage);
                continue;
            }
            *first = passage;
            marks.erase(std::remove_if(first + 1, marks.end(), heldByPassage), marks.end());
        }
    }
    // The page highlights are rebuilt from the results, so the added passages count.
    highlights = resultsHighlights(results);
}
