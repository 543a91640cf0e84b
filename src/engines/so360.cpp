// 360 Search (360): its query (two pages per segment), pages, refusals and captions. Settings keys
// 360间隔, 360路线, 360代理. A results page without highlights counts as original here.

#include "engines/standard_engines.h"

#include "text/codepage.h"

EngineProfile so360Profile() {
    using K = RefusalSign::Kind;
    return {
        .id = EngineId::So360,
        .key = "360",
        .tabText = "360",
        .captions = {.checkBox = "查360",
                     .value = "360原创度",
                     .checkBoxName = "选择框_查360",
                     .valueCaptionName = "标签3",
                     .valueLabelName = "标签_原创值360",
                     .gridName = "高级表格_原创度360",
                     .batchCheckBoxName = "选择框_批量360"},
        .searchHost = "www.so.com",
        .searchPath = "/s?q=",
        .querySuffix = "&pn=",
        .halfWidthQuery = false,
        .keepUnreserved = true,
        .asUtf8 = true,
        .pagesPerSegment = 2,
        .fetchRoute = FetchRoute::SimplePageFetch,
        .layout =
            {
                .containers = {"ul.result"},
                .items = {"li.res-list", "li"},
                .titles = {"h3"},
                .displayedAddresses = {"cite"},
                .snippets = {".res-desc", ".res-comm-con", ".res-rich"},
                .highlights = {"em"},
                .fallbackHighlights = {},
                .noResultsElements = {"#no-result", ".no-result"},
                .noResultsTexts = {"抱歉，未找到和", "找不到该网页"},
            },
        .countPageWithoutHighlight = true,
        .blockMessage = engineBlockMessage("360", "放弃本次查询，然后用IE打开360搜素关键词，并输入验证码"),
        .blockTitle = utf8ToGbk("360提示"),
        .openOnCancel = false,
        // 2026: a distrusted client gets a 200 page at the query address that asks for a code.
        .refusalSigns = withStatuses({{K::PageShows, "访问异常页面"}, {K::PageShows, "请输入验证码以便正常访问"}}),
    };
}
