#pragma once
// The four engines differ only in the values of their EngineProfile: one table of constants,
// read-only and shared by every run. The operations below are what a check run does with a profile.

#include "text/gbk_text.h"
#include "web/page_fetch.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

enum class EngineId { Baidu, Google, So360, Sogou };

// How an engine's results pages are fetched as standard; the front end builds the route
// (checks/page_route.h).
enum class FetchRoute {
    SimplePageFetch, // fetchPage
    WebRequest,      // the tool's own request routine (webRequestPage)
};

// One sign that a fetch shows an engine's refusal (a challenge, a rate limit) instead of results.
struct RefusalSign {
    enum class Kind {
        FinalAddressContains, // the address after redirects contains text (e.g. "/antispider/")
        FinalHostIs,          // the host of the address after redirects is text (e.g. "wappass.baidu.com")
        Status,               // the final status equals status
        BodyContains,         // the body (as received, UTF-8) contains text
    };
    Kind kind;
    std::string text;
    long status = 0;
};

struct EngineProfile {
    EngineId id = EngineId::Baidu;
    std::string key;        // "baidu", "google", "360", "sogou": command line and JSON
    GbkText tabText;        // the engine's name in the window, e.g. 百度
    std::string searchHost; // host[:port]
    GbkText searchPath;     // e.g. "/s?wd="
    GbkText querySuffix;    // for 360 Search the page number follows it
    bool halfWidthQuery = false;
    bool keepUnreserved = false;
    bool asUtf8 = false;
    int pagesPerSegment = 1;
    FetchRoute fetchRoute = FetchRoute::SimplePageFetch;
    GbkText highlightPattern; // Perl syntax; group 1 is the fragment
    // The pattern for a page taken from a browser engine's document after its scripts ran; empty:
    // the same as highlightPattern.
    GbkText renderedHighlightPattern;
    // A CSS selector for the element that holds the results once a script has built them.
    std::string resultsContainer;
    bool countPageWithoutHighlight = false;
    GbkText blockMessage;
    GbkText blockTitle;
    bool openOnCancel = false;
    std::vector<RefusalSign> refusalSigns;
};

// Baidu, Google, 360 Search, Sogou: the order in which runs start and results are listed.
const std::array<EngineProfile, 4>& engineProfiles();
// The profile with this key, or nullptr.
const EngineProfile* findProfile(std::string_view key);

// "http://" + host + path + encoded query + suffix (360 Search: suffix + page number).
GbkText buildQueryAddress(const EngineProfile& profile, const GbkText& segment, int page);

// Whether a fetched page shows one of the profile's refusal signs. Address and status signs hold on
// their own; a body sign holds only when the body has no highlight in the engine's markup, so that a
// results page quoting the challenge's words (because the article holds them) is still a results
// page. A challenge page never highlights the query.
bool showsRefusal(const EngineProfile& profile, const FetchedPage& page);

// The page's body as code page 936 text (through GB18030). A body whose Content-Type declares
// GB2312, GBK or GB18030 is read as GB18030; any other is read as UTF-8. Empty when the body is not
// valid in its encoding.
GbkText convertPage(const FetchedPage& page);

// What a fetched page gives a run: its text, or why there is none.
struct PageText {
    GbkText text;                              // empty when failure is set
    FetchFailure failure = FetchFailure::None; // the fetch's own failure, Refused (a refusal sign),
                                               // EmptyPage (no body) or Undecodable
    std::string finalAddress;                  // where the fetch ended after redirects
    bool rendered = false;                     // taken from a browser engine's document
};
PageText readFetchedPage(const EngineProfile& profile, const FetchedPage& page);

// Every non-overlapping match of the profile's highlight pattern, group 1, in page order. Linear in
// the page's size on any page; never throws. A rendered page is read with the rendered pattern.
TextList extractFragments(const EngineProfile& profile, const GbkText& pageText, bool rendered = false);
// The same for any pattern. The linear bound holds when the text after the pattern's last group is a
// plain closing marker, as in "<em>(.*?)</em>". An invalid pattern gives no fragment.
TextList extractFragments(const GbkText& pattern, const GbkText& pageText);

// Fragments of at least this many bytes can be hits.
inline constexpr int MinimumHitBytes = 12;
// The number of fragments (each occurrence on its own) of at least MinimumHitBytes bytes that occur
// in the half-width form of the segment; the fragments are compared as they stand.
int countHits(const GbkText& segment, const TextList& fragments);
