// WeChat articles (微信文章): the article search of WeChat's official accounts at weixin.sogou.com, the
// one public search of those articles. Settings keys 微信间隔, 微信路线, 微信代理.
//
// Its results are the items of the list ul.news-list, one li per article: the title in
// div.txt-box h3, the summary p.txt-info, the account's name where other engines show an address
// (a.account on older pages, span.all-time-y2 on today's). The words it marks are em elements
// holding <!--red_beg--> comments, as on Sogou's web pages. Its links are redirects (/link?url=…)
// that hide the article's address: a source is named by its title and account.
//
// It marks only the query's words in many summaries, not what repeats the segment, so the passages a
// result shares with the segment are found as well (as for Bing), and only the result items count.
//
// It refuses sooner than any other engine: its antispider page (a redirect to /antispider/, or any
// page asking for a code) comes after a few quick queries, and it shares the Sogou host family and
// cookies with Sogou's web search. So it paces itself well apart from that search, and a first start
// leaves it unticked.

#include "engines/standard_engines.h"

#include "text/codepage.h"

using namespace std::chrono_literals;

EngineProfile weixinProfile() {
    using K = RefusalSign::Kind;
    return {
        .id = EngineId::Weixin,
        .key = "weixin",
        .tabText = utf8ToGbk("微信"),
        .captions = {.checkBox = "查微信",
                     .value = "微信原创度",
                     .checkBoxName = "选择框_查微信",
                     .valueCaptionName = "标签9",
                     .valueLabelName = "标签_原创值微信",
                     .gridName = "高级表格_原创度微信",
                     .batchCheckBoxName = "选择框_批量微信",
                     .checkBoxTip = "查微信公众号文章（搜狗微信搜索）。它拒绝查询最快，几次查询后就要输入验证码，"
                                    "所以首次启动时不勾选；查询间隔默认6秒"},
        .scheme = "https",
        .searchHost = "weixin.sogou.com",
        .searchPath = "/weixin?type=2&query=",
        .querySuffix = "&ie=utf8",
        .halfWidthQuery = false,
        .keepUnreserved = true,
        .asUtf8 = true,
        .pagesPerSegment = 1,
        .fetchRoute = FetchRoute::SimplePageFetch,
        .layout =
            {
                .containers = {"ul.news-list"},
                .items = {"li"},
                .titles = {"h3"},
                .displayedAddresses = {"a.account", "span.all-time-y2"},
                .snippets = {"p.txt-info"},
                .highlights = {"em"},
                .fallbackHighlights = {},
                .noResultsElements = {"#noresult_part1_container"},
                .noResultsTexts = {"相关的微信公众号文章"},
            },
        .countPageWithoutHighlight = true,
        .findsPassages = true,
        .countsResultsOnly = true,
        .blockMessage = engineBlockMessage("微信", "放弃本次查询，并在内置浏览器中打开微信文章搜索"),
        .blockTitle = utf8ToGbk("微信提示"),
        .openOnCancel = true,
        .refusalSigns = withStatuses({{K::FinalAddressContains, "/antispider/"},
                                      {K::BodyContains, "请输入验证码"},
                                      {K::BodyContains, "访问过于频繁"}}),
        .defaultPace = 6000ms,
        .tickedAtFirstStart = false,
    };
}
