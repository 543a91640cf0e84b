// Sogou (搜狗): its query, pages, refusals and captions. Settings keys 搜狗间隔, 搜狗路线, 搜狗代理.
// Its pages of 2012 hold several ".results" and no "#main"; a cancelled refusal opens the query.

#include "engines/standard_engines.h"

#include "text/codepage.h"

// Builds Sogou's profile afresh on each call. The query asks for twenty results on one page per
// segment (&num=20 with pagesPerSegment 1), and a page without highlights is not counted as
// original, unlike 360's.
EngineProfile sogouProfile() {
    using K = RefusalSign::Kind;
    // Every ".results" element counts as a container, so a page holding several is read whole. A
    // refusal shows as a redirect to /antispider/, a body asking for a verification code or saying
    // access is too frequent, or a 403, 429 or 503 status. Cancelling it opens the query in the
    // built-in browser.
    return {
        .id = EngineId::Sogou,
        .key = "sogou",
        .tabText = utf8ToGbk("搜狗"),
        .captions = {.checkBox = "查搜狗",
                     .value = "搜狗原创度",
                     .checkBoxName = "选择框_查搜狗",
                     .valueCaptionName = "标签4",
                     .valueLabelName = "标签_原创值搜狗",
                     .gridName = "高级表格_原创度搜狗",
                     .batchCheckBoxName = "选择框_批量搜狗"},
        .searchHost = "www.sogou.com",
        .searchPath = "/web?query=",
        .querySuffix = "&num=20",
        .halfWidthQuery = false,
        .keepUnreserved = true,
        .asUtf8 = true,
        .pagesPerSegment = 1,
        .fetchRoute = FetchRoute::SimplePageFetch,
        .layout =
            {
                .containers = {".results"},
                .items = {".vrwrap", ".rb", ".vrResult"},
                .titles = {"h3"},
                .displayedAddresses = {"cite"},
                .snippets = {".ft", ".str_info", ".str-text-info", ".space-txt", ".text-layout"},
                .highlights = {"em"},
                .fallbackHighlights = {},
                .noResultsElements = {"#noresult_part1_container", "#noresult_part2_container", ".no-result"},
                .noResultsTexts = {"抱歉，没有找到与", "没有找到与"},
            },
        .countPageWithoutHighlight = false,
        .blockMessage = engineBlockMessage("搜狗", "放弃本次查询，并在内置浏览器中打开搜狗"),
        .blockTitle = utf8ToGbk("搜狗提示"),
        .openOnCancel = true,
        .refusalSigns = withStatuses({{K::FinalAddressContains, "/antispider/"},
                                      {K::BodyContains, "请输入验证码"},
                                      {K::BodyContains, "访问过于频繁"}}),
    };
}
