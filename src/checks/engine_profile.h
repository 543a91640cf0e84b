#pragma once
// The four engines differ only in the values of their EngineProfile: one table of constants,
// read-only and shared by every run. The operations below are what a check run does with a profile.

#include "checks/results_page.h"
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
        PageShows,            // a page without results or "no results" sign shows text (element text)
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
    // Where the results, their parts and the highlights stand on the engine's pages, and how its
    // "no results" page looks; the same on a page as sent and on a browser's document.
    PageLayout layout;
    // Whether a results page whose results carry no highlight counts (0 hits: original).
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

// The page's body as UTF-8. A body whose Content-Type declares GB2312, GBK or GB18030 is read as
// GB18030; any other is read as UTF-8. Empty when the body is not valid in its encoding.
std::string pageUtf8(const FetchedPage& page);

// The page as a person sees it (results_page.h), read with the engine's layout; Unrecognised when
// the body is not valid in its encoding.
ReadPage readPage(const EngineProfile& profile, const FetchedPage& page);

// The signs of a challenge that every engine's pages share: a page that asks for a verification
// code (PageShows signs), whatever its status.
const std::vector<RefusalSign>& challengeSigns();

// Whether a fetched page shows one of the profile's refusal signs or a challenge sign. Address and
// status signs hold on their own; a body sign holds only when the page holds no result, so that a
// results page quoting the challenge's words (because the article holds them), or carrying them in a
// block for clients without script above its results (Google's enablejs notice), is still a results
// page; a PageShows sign holds only on a page that is neither results nor the engine's "no results"
// (which may quote the segment).
bool showsRefusal(const EngineProfile& profile, const FetchedPage& page);
// The same with the page read already (readPage).
bool showsRefusal(const EngineProfile& profile, const FetchedPage& page, const ReadPage& read);

// One result of a results page, in code page 936 as every text of a run.
struct SearchResult {
    GbkText title;
    GbkText link; // as the page has it: an engine's redirect link stays one
    GbkText displayedAddress;
    GbkText snippet;
    TextList highlights;
};

// What a fetched page gives a run: what it shows, or why there is nothing to count.
struct PageText {
    FetchFailure failure = FetchFailure::None; // the fetch's own failure, Refused (a refusal sign),
                                               // EmptyPage (no body), Undecodable or Unrecognised
    PageKind kind = PageKind::Unrecognised;    // Results or NoResults when failure is None
    TextList highlights;                       // inside the results container, in page order
    std::vector<SearchResult> results;
    std::string finalAddress; // where the fetch ended after redirects
    bool rendered = false;    // taken from a browser engine's document
    int requests = 1;         // sent to the engine's host for the page (FetchedPage::requests)
    Bytes body;               // the page as received, kept only when it was not recognised
};
PageText readFetchedPage(const EngineProfile& profile, const FetchedPage& page);
// The same with the page read already (readPage).
PageText readFetchedPage(const EngineProfile& profile, const FetchedPage& page, ReadPage read);

// Fragments of at least this many bytes can be hits.
inline constexpr int MinimumHitBytes = 12;
// The number of fragments (each occurrence on its own) of at least MinimumHitBytes bytes that occur
// in the half-width form of the segment; the fragments are compared as they stand.
int countHits(const GbkText& segment, const TextList& fragments);
