// Google (谷歌): its query, pages, refusals and captions. Settings keys 谷歌间隔, 谷歌路线, 谷歌代理.
// Its pages are built by script (results in "#rso"); its plain pages put them in "#ires", "#res" or
// "#main" and bold the query's words instead of marking them.

#include "engines/standard_engines.h"

#include "text/codepage.h"

EngineProfile googleProfile() {
    using K = RefusalSign::Kind;
    return {
        .id = EngineId::Google,
        .key = "google",
        .tabText = utf8ToGbk("谷歌"),
        .captions = {.checkBox = "查谷歌",
                     .value = "谷歌原创度",
                     .checkBoxName = "选择框_查谷歌",
                     .valueCaptionName = "标签2",
                     .valueLabelName = "标签_原创值谷歌",
                     .gridName = "高级表格_原创度谷歌",
                     .batchCheckBoxName = "选择框_批量谷歌"},
        .searchHost = "www.google.com",
        .searchPath = "/search?q=",
        .querySuffix = "&ie=GB2312&oe=GB2312&hl=zh-CN&num=20",
        .halfWidthQuery = true,
        .keepUnreserved = false,
        .asUtf8 = false,
        .pagesPerSegment = 1,
        .fetchRoute = FetchRoute::WebRequest,
        .layout =
            {
                .containers = {"#rso", "#ires", "#res", "#main"},
                .items = {".g", ".ZINbbc.luh4tb"}, // the second: the plain pages of the 2020s
                .titles = {"h3"},
                .displayedAddresses = {"cite"},
                .snippets = {".st", ".VwiC3b", ".s"},
                .highlights = {"em"},
                .fallbackHighlights = {"b"},
                .noResultsElements = {},
                .noResultsTexts = {"did not match any documents", "找不到和您查询的", "未找到符合"},
            },
        .countPageWithoutHighlight = false,
        .blockMessage = engineBlockMessage("谷歌", "放弃本次查询，然后用IE打开谷歌搜素关键词，并输入验证码"),
        .blockTitle = utf8ToGbk("谷歌提示"),
        .openOnCancel = false,
        .refusalSigns = withStatuses({{K::FinalAddressContains, "/sorry/"},
                                      {K::BodyContains, "detected unusual traffic"},
                                      {K::BodyContains, "/httpservice/retry/enablejs"}}),
    };
}
