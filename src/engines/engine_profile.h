#pragma once
// The engines differ only in the values of their EngineProfile: one table of constants, read-only
// and shared by every run, each engine's profile whole in a file of its own (baidu.cpp, google.cpp,
// so360.cpp, sogou.cpp, bing.cpp; the user's library of articles in library_engine.cpp). Nothing outside this folder names an engine: the windows, the
// settings, the command line, the reports and the batches loop over a table. The operations below
// are what a check run does with a profile.

#include "engines/results_page.h"
#include "text/gbk_text.h"
#include "web/page_fetch.h"

#include <string>
#include <string_view>
#include <vector>

// The standard table's engines, in its order (a table's index of an engine is what the windows and
// runs go by; the id only tells the standard engines apart where a test or the browser needs to).
enum class EngineId { Baidu, Google, So360, Sogou, Bing, Library };

// How an engine's results pages are fetched as standard; the front end builds the route
// (checks/page_route.h).
enum class FetchRoute {
    SimplePageFetch, // fetchPage
    WebRequest,      // the tool's own request routine (webRequestPage)
    // No page at all: the front end's route looks the segment up itself (PageRoute::search), as the
    // library of articles does. Never a network request, so no pace, no retry and no refusals.
    SegmentSearch,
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

// What the windows show of an engine and the names of its controls (UTF-8).
struct EngineCaptions {
    std::string checkBox;          // the tick, e.g. 查百度
    std::string value;             // beside its value, e.g. 百度原创度
    std::string checkBoxName;      // objectName of the tick, e.g. 选择框_查百度
    std::string valueCaptionName;  // objectName of the caption beside the value, e.g. 标签5
    std::string valueLabelName;    // objectName of the value label, e.g. 标签_原创值
    std::string gridName;          // objectName of the result grid, e.g. 高级表格_原创度
    std::string batchCheckBoxName; // objectName of the batch window's tick, e.g. 选择框_批量百度
    // What the settings window says beside the segment length of the limit the engine sets on a
    // query's length, e.g. 百度的查询限制在36个汉字以内; empty for an engine without one.
    std::string queryLengthNote = {};
};

struct EngineProfile {
    EngineId id = EngineId::Baidu;
    std::string key; // "baidu", "google", "360", "sogou", "bing": command line, JSON, batch records
    // The engine's name in the window, e.g. 百度; also the stem of its settings keys in the section
    // 网络 (百度间隔, 百度路线, 百度代理).
    GbkText tabText;
    EngineCaptions captions;
    std::string scheme = "http"; // of the query address
    std::string searchHost;      // host[:port]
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
    // Passages found: a result's highlights are its marked fragments plus the passages its title or
    // snippet shares with the segment (addFoundPassages), for an engine that no longer marks what
    // repeats the query. Only what stands inside the result items counts then.
    bool findsPassages = false;
    // Only the highlights inside result items count: the container's other boxes (answers, related
    // searches, notices, ads) mark words that are no result's.
    bool countsResultsOnly = false;
    GbkText blockMessage;
    GbkText blockTitle;
    bool openOnCancel = false;
    std::vector<RefusalSign> refusalSigns;
};

// A table of engines: the order in which runs start, ticks and tabs stand and results are listed.
using EngineTable = std::vector<EngineProfile>;
// The standard table: Baidu, Google, 360 Search, Sogou, Bing (EngineId's order).
const EngineTable& engineProfiles();
// The standard table followed by the engines that search no web: the library of articles (本地库),
// whose route the front end makes over the user's library. The command line's, batches' and
// summaries' table.
const EngineTable& allEngineProfiles();
// The profile with this key in the table, or nullptr.
const EngineProfile* findProfile(std::string_view key, const EngineTable& table = engineProfiles());
// The index of the profile with this key in the table, or -1.
int profileIndex(std::string_view key, const EngineTable& table = engineProfiles());

// scheme + "://" + host + path + encoded query + suffix (360 Search: suffix + page number). Empty
// for a SegmentSearch profile, which has no address.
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
    std::string problem;      // a segment search's failure in the user's words (UTF-8), e.g. 本地库为空
};
PageText readFetchedPage(const EngineProfile& profile, const FetchedPage& page);
// The same with the page read already (readPage).
PageText readFetchedPage(const EngineProfile& profile, const FetchedPage& page, ReadPage read);

// Fragments of at least this many bytes can be hits.
inline constexpr int MinimumHitBytes = 12;
// The number of fragments (each occurrence on its own) of at least MinimumHitBytes bytes that occur
// in the half-width form of the segment; the fragments are compared as they stand.
int countHits(const GbkText& segment, const TextList& fragments);

// Where page and segment meet, for a profile that finds passages: each result's highlights become
// its marked fragments plus the passages of at least MinimumHitBytes bytes that its title or snippet
// shares with the segment (sharedPassages), each maximal run once (a found passage that a marked
// one holds adds nothing; one that holds marked ones stands once in place of them all); `highlights`
// becomes the results' highlights joined. Nothing changes for a profile that does not.
void addFoundPassages(const EngineProfile& profile, const GbkText& segment, std::vector<SearchResult>& results,
                      TextList& highlights);
