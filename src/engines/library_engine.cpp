// The user's library of articles (本地库) as an engine: the front end's route looks each segment up
// in the library (checks/library_route.h) instead of fetching a page. A "result" is a library
// article that shares a passage of at least MinimumHitBytes bytes with the segment, and its
// highlights are those passages, found as Bing's snippets' passages are, so a hit means the same as
// on every engine. There is no query address, no pace and no refusal.

#include "engines/standard_engines.h"

#include "text/codepage.h"

EngineProfile libraryProfile() {
    return {
        .id = EngineId::Library,
        .key = "library",
        .tabText = utf8ToGbk("本地库"),
        .captions = {.checkBox = "查本地库",
                     .value = "本地库原创度",
                     .checkBoxName = "选择框_查本地库",
                     .valueCaptionName = "标签8",
                     .valueLabelName = "标签_原创值本地库",
                     .gridName = "高级表格_原创度本地库",
                     .batchCheckBoxName = "选择框_批量本地库"},
        .scheme = "library",
        .searchHost = "",
        .searchPath = "",
        .querySuffix = "",
        .halfWidthQuery = false,
        .keepUnreserved = true,
        .asUtf8 = true,
        .pagesPerSegment = 1,
        .fetchRoute = FetchRoute::SegmentSearch,
        .layout = {},
        // A segment that shares no passage with any article is original: no result, no highlight.
        .countPageWithoutHighlight = true,
        // The passages are the highlights already: nothing is left to find.
        .findsPassages = false,
        .countsResultsOnly = true,
        .blockMessage = {},
        .blockTitle = utf8ToGbk("本地库"),
        .openOnCancel = false,
        .refusalSigns = {},
    };
}
