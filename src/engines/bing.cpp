// Bing (必应), the China market at cn.bing.com: its query, pages, refusals and captions. Settings
// keys 必应间隔, 必应路线, 必应代理.
//
// Its results are the items li.b_algo of the list #b_results (an element with that id: the string
// also stands in its scripts); the list's other items are ads (li.b_ad), answers and related
// searches (li.b_ans), notices (li.b_msg, li.b_no) and the pager, whose bold words are no result's,
// so only the items' highlights count. Since 2025 Bing bolds only the titles and addresses: a
// snippet that repeats the segment carries no mark, so the passages a result shares with the
// segment are found as well, and a results page without any highlight counts (0 hits) as on 360
// Search: with the marks gone, a page without them says nothing of a copy.

#include "engines/standard_engines.h"

#include "text/codepage.h"

EngineProfile bingProfile() {
    using K = RefusalSign::Kind;
    return {
        .id = EngineId::Bing,
        .key = "bing",
        .tabText = utf8ToGbk("必应"),
        .captions = {.checkBox = "查必应",
                     .value = "必应原创度",
                     .checkBoxName = "选择框_查必应",
                     .valueCaptionName = "标签7",
                     .valueLabelName = "标签_原创值必应",
                     .gridName = "高级表格_原创度必应",
                     .batchCheckBoxName = "选择框_批量必应"},
        .scheme = "https",
        .searchHost = "cn.bing.com",
        .searchPath = "/search?q=",
        .querySuffix = "&count=20",
        .halfWidthQuery = false,
        .keepUnreserved = true,
        .asUtf8 = true,
        .pagesPerSegment = 1,
        .fetchRoute = FetchRoute::SimplePageFetch,
        .layout =
            {
                .containers = {"#b_results"},
                .items = {"li.b_algo"},
                .titles = {"h2"},
                // Since 2025 above the title, in .b_tpcn; before, in .b_attribution under it.
                .displayedAddresses = {"cite"},
                // The snippet .b_caption p: the item's first paragraph (the title and address stand
                // in headings and divisions).
                .snippets = {"p"},
                .highlights = {"strong"},
                .fallbackHighlights = {},
                .noResultsElements = {"li.b_no"},
                .noResultsTexts = {"There are no results for", "没有与此相关的结果"},
            },
        .countPageWithoutHighlight = true,
        .findsPassages = true,
        .countsResultsOnly = true,
        .blockMessage =
            engineBlockMessage("必应", "放弃本次查询，然后用IE打开必应搜素关键词，并输入验证码"),
        .blockTitle = utf8ToGbk("必应提示"),
        .openOnCancel = false,
        // The challenge box: a page without the results list that asks to prove a person is there.
        .refusalSigns = withStatuses({{K::BodyContains, "One last step"},
                                      {K::BodyContains, "cf-turnstile"},
                                      {K::BodyContains, "class=\"captcha"}}),
    };
}
