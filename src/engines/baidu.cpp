// Baidu (百度): its query, pages, refusals and captions. Settings keys 百度间隔, 百度路线, 百度代理.

#include "engines/standard_engines.h"

#include "text/codepage.h"

// Baidu's profile in the engine table. The query is made half-width before encoding. Since
// pagesPerSegment is 1, buildQueryAddress appends no page number, and the address ends with
// querySuffix.
EngineProfile baiduProfile() {
    using K = RefusalSign::Kind;
    // A results page without any highlight does not count here. countsResultsOnly and
    // findsPassages are left unset, so the page-wide highlights stand and addFoundPassages adds
    // nothing. A refusal is a fetch ending on the wappass host, or a body holding the
    // security-check title, besides the statuses withStatuses adds. The body sign is looked for
    // only when the page is not read as results.
    return {
        .id = EngineId::Baidu,
        .key = "baidu",
        .tabText = utf8ToGbk("百度"),
        .captions = {.checkBox = "查百度",
                     .value = "百度原创度",
                     .checkBoxName = "选择框_查百度",
                     .valueCaptionName = "标签5",
                     .valueLabelName = "标签_原创值",
                     .gridName = "高级表格_原创度",
                     .batchCheckBoxName = "选择框_批量百度",
                     .queryLengthNote = "百度的查询限制在36个汉字以内"},
        .searchHost = "www.baidu.com",
        .searchPath = "/s?wd=",
        .querySuffix = "&rn=20&lm=0",
        .halfWidthQuery = true,
        .keepUnreserved = false,
        .asUtf8 = false,
        .pagesPerSegment = 1,
        .fetchRoute = FetchRoute::SimplePageFetch,
        .layout =
            {
                .containers = {"#content_left"},
                .items = {".result", ".c-container", ".result-op"},
                .titles = {"h3"},
                .displayedAddresses = {".c-showurl", ".c-color-gray", "cite"},
                .snippets = {".c-abstract", ".content-right_8Zs40", ".c-span-last"},
                .highlights = {"em"},
                .fallbackHighlights = {},
                .noResultsElements = {".nors", "#noresult"},
                .noResultsTexts = {"抱歉没有找到与", "很抱歉，没有找到与"},
            },
        .countPageWithoutHighlight = false,
        .blockMessage = engineBlockMessage("百度", "放弃本次查询，然后用IE打开百度搜素关键词，并输入验证码"),
        .blockTitle = utf8ToGbk("百度提示"),
        .openOnCancel = false,
        .refusalSigns =
            withStatuses({{K::FinalHostIs, "wappass.baidu.com"}, {K::BodyContains, "<title>百度安全验证</title>"}}),
    };
}
