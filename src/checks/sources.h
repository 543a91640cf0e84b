#pragma once
// Where the copy comes from: the results that repeat a segment (its sources), and the pages behind
// them ranked for the whole article, per engine and across the engines. Pure functions over the
// run's record; safe on any thread.

#include "checks/check_report.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A segment keeps at most this many sources per engine.
inline constexpr int MaxSegmentSources = 5;

// The results whose highlights count as hits for the segment (the rule of countHits: a highlight of
// at least MinimumHitBytes bytes found in the segment's half-width form), in page order, at most
// `limit`. Each keeps only the highlights that counted.
std::vector<SearchResult> segmentSources(const GbkText& segment, const std::vector<SearchResult>& results,
                                         int limit = MaxSegmentSources);

// The address a result leads to once the engine's redirect form is set aside: a "/url", "/link" or
// "/search/jump" whose "q" or "url" parameter holds a web address (percent-decoded). A redirect that hides the
// address (a token in "/link?url=", "/link?m=") stays as it is. Empty when the result has no link.
GbkText resultAddress(const SearchResult& result);

// The address a click on the result should open: resultAddress, with a link relative to the engine
// ("/link?url=...", "//host/...") made whole from the address of the page that listed it.
GbkText openableAddress(const SearchResult& result, std::string_view pageAddress);

// The site a result belongs to: the host of its address (without "www."), else the host of its
// displayed address, else the displayed text itself (an engine may show a site's name instead).
GbkText resultSite(const SearchResult& result);

// The keys under which results count as one page; two results that share any key are the same
// source. "page:" the address without scheme, "www.", fragment and final "/" (from the link when
// it leads somewhere known, and from a displayed address shown whole); "link:" an engine's opaque
// redirect link; "shown:" a displayed address with a path, even when cut short; "title:" the site
// and the title's first characters (without the site's name after " - ", "_" or "|"). Never empty
// for a result that has a link, a displayed address or a title.
std::vector<std::string> sourceKeys(const SearchResult& result);

// An engine's result that belongs to a source: the engine's key, the segment's row, and the
// result's index in that segment's sources.
struct SourceFind {
    std::string engine;
    int row = 0;
    int result = 0;
};

// One page that repeats parts of the article.
struct ArticleSource {
    SearchResult result;              // the first result found for it (in engine, then row order)
    GbkText address;                  // where it leads: the first of its results' links that is not
                                      // an engine's redirect (resultAddress), else a displayed address
                                      // shown whole, else the first redirect link
    GbkText site;                     // resultSite
    std::vector<int> rows;            // the segments it repeats, ascending
    int chars = 0;                    // the article characters those segments hold
    double share = 0;                 // chars of the article's characters, 0..1
    std::vector<std::string> engines; // the keys of the engines that found it, in engine order
    // Each engine's segment that it repeats, by its first result there, in engine then row order.
    std::vector<SourceFind> found;
};

// The sources of one engine's run, or of several engines together (one page found by two engines
// is one source), grouped by sourceKeys and sorted by share (then by first row). `articleChars` is
// the article's character count; a segment's characters are its text's bytes halved.
std::vector<ArticleSource> articleSources(const std::vector<const EngineReport*>& engines, int articleChars);
std::vector<ArticleSource> articleSources(const EngineReport& engine, int articleChars);
std::vector<ArticleSource> articleSources(const CheckReport& report);

// articleSources for a window that ranks the sources again and again while its runs go on: each
// segment's results are read and keyed once, the first time a ranking sees them; a ranking then
// costs little more than adding up the groups. Between two rankings the same reports may only grow
// (their runs go on); other reports or another article length start the grouping afresh (a new
// check of the same reports must be given a new grouping). With
// settledOnly, the last segment of a run that has not finished is left for a later ranking, as it
// may still change.
class SourceGrouping {
public:
    explicit SourceGrouping(bool settledOnly = true);
    std::vector<ArticleSource> ranked(const std::vector<const EngineReport*>& engines, int articleChars);

private:
    struct Item {
        int id;      // in parent_
        int engine;  // index in engines_
        int segment; // index in the engine's segments
        int source;  // index in the segment's sources
        int row;
        int chars;
        GbkText site;
        GbkText address;        // the best address this result gives for its page
        int addressQuality = 0; // 2 the page's own, 1 a displayed address shown whole, 0 a redirect
    };
    struct Taken {
        std::size_t segments = 0; // of the engine's segments, the first ones are grouped
        int lastRow = 0;          // the row of the last of them, to tell a new check
    };
    bool holdsLaterState(const std::vector<const EngineReport*>& engines, int articleChars) const;
    void take(int engine, int segment, const SegmentResult& result);

    bool settledOnly_;
    std::vector<const EngineReport*> engines_;
    int articleChars_ = 0;
    std::vector<Taken> taken_;
    std::vector<std::vector<Item>> items_; // per engine, in row order
    std::vector<int> parent_;              // union-find over the items' ids
    // Keys by their 64-bit hash: two different keys meeting by chance among a few hundred thousand
    // is far less likely than any misreading of a page, and the table stays small and quick.
    std::unordered_map<std::size_t, int> owner_;
};

// For each row (the index; index 0 unused), the index in `sources` of the first source that the
// engine `engineKey` found for that row (any engine's segment of the row when empty). -1 for a row
// without one.
//
// A segment's best source, the one answer of the window's 来源 cell, the HTML report, the CSV and
// the JSON: rowSources(articleSources(report), engine key), i.e. of the sources the engine found for
// the segment, the one with the largest share of the article across the engines. The window ranks
// as its runs go on, so a cell may change until the last run has ended.
std::vector<int> rowSources(const std::vector<ArticleSource>& sources, const std::string& engineKey = {});

// The share as the report shows it, e.g. "12.5%" (one decimal).
std::string shareText(double share);
