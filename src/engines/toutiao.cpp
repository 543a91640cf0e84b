// Toutiao search (头条搜索) at so.toutiao.com: it indexes the articles of Toutiao's own accounts
// (头条号) besides the web. Settings keys 头条间隔, 头条路线, 头条代理.
//
// Its results are the div.result-content items of #results. A result is an article, a video or a
// card (weather, a list of videos); cards count as any result does, and hold no passage of an
// article. The title is a.l-card-title, or the heading (.font-medium) inside the result's link; the
// summary .l-paragraph or .l-natural_summary; the source's name .l-source-text. Links are its own
// redirects (/search/jump?…&url=…). It marks the query's words one by one (北京 and 天气 of a query
// 北京天气, and words it relates to them), never a whole repeated passage: the passages a result
// shares with the segment are found as well, and only the result items count.
//
// A page without #results is a shell its scripts fill (read through the browser, as Google's); a
// verification page (a slider or a code) is a refusal. It refuses quickly: a pace of its own, and a
// first start leaves it unticked.

#include "engines/standard_engines.h"

#include "text/codepage.h"

using namespace std::chrono_literals;

EngineProfile toutiaoProfile() {
    using K = RefusalSign::Kind;
    return {
        .id = EngineId::Toutiao,
        .key = "toutiao",
        .tabText = utf8ToGbk("头条"),
        .captions = {.checkBox = "查头条",
                     .value = "头条原创度",
                     .checkBoxName = "选择框_查头条",
                     .valueCaptionName = "标签10",
                     .valueLabelName = "标签_原创值头条",
                     .gridName = "高级表格_原创度头条",
                     .batchCheckBoxName = "选择框_批量头条",
                     .checkBoxTip = "查头条号文章（头条搜索）。它拒绝查询很快，常要求拖动滑块验证，"
                                    "所以首次启动时不勾选；查询间隔默认3秒"},
        .scheme = "https",
        .searchHost = "so.toutiao.com",
        .searchPath = "/search?keyword=",
        .querySuffix = "&pd=synthesis",
        .halfWidthQuery = false,
        .keepUnreserved = true,
        .asUtf8 = true,
        .pagesPerSegment = 1,
        .fetchRoute = FetchRoute::SimplePageFetch,
        .layout =
            {
                .containers = {"#results"},
                .items = {"div.result-content"},
                .titles = {"a.l-card-title", ".font-medium"},
                .displayedAddresses = {".l-source-text"},
                .snippets = {".l-paragraph", ".l-natural_summary"},
                .highlights = {"em"},
                .fallbackHighlights = {},
                .noResultsElements = {},
                .noResultsTexts = {"未找到相关结果", "没有找到相关结果"},
            },
        .countPageWithoutHighlight = true,
        .findsPassages = true,
        .countsResultsOnly = true,
        .blockMessage = engineBlockMessage("头条", "放弃本次查询，并在内置浏览器中打开头条搜索"),
        .blockTitle = utf8ToGbk("头条提示"),
        .openOnCancel = true,
        // Its verification: a slider to drag or a code to type, on a page without results.
        .refusalSigns = withStatuses({{K::FinalAddressContains, "/verifycenter/"},
                                      {K::BodyContains, "captcha_verify"},
                                      {K::PageShows, "请完成下列验证"},
                                      {K::PageShows, "拖动滑块"}}),
        .defaultPace = 3000ms,
        .tickedAtFirstStart = false,
    };
}
