/*
 * Builds the self-contained HTML report. formatHtml writes the head with an inline style sheet,
 * the facts table and the legend, then the sources table across the engines, then each started
 * engine's summary and marked article, and last each engine's segment table. Texts in code page
 * 936 go through escapeHtml, which converts them to UTF-8 and then escapes them; UTF-8 literals
 * and strings go straight through escapeUtf8. One SourceView is computed once from articleSources
 * and shared by every section, so the "[n]" markers, the "source-n" anchors and the table numbers
 * all refer to the same ranked list.
 */
#include "checks/report_html.h"

#include "engines/engine_profile.h"
#include "checks/report_format.h"
#include "checks/report_marks.h"
#include "checks/sources.h"
#include "text/codepage.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD"; // U+FFFD

// Escapes UTF-8 text; the ASCII bytes it looks at never occur inside a multi-byte sequence.
std::string escapeUtf8(std::string_view text) {
    std::string out;
    // Reserves room for about one escape per eight bytes; longer expansions simply let the string
    // reallocate.
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        // Skipping the LF of a CR LF pair makes the pair produce one line feed, not two; for
        // example "a\r\nb" becomes "a\nb".
        case '\r':
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            break;
        default:
            // Only bytes below 0x20 are replaced. Bytes from 0x80 up are copied unchanged, so
            // multi-byte UTF-8 sequences pass through whole.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
                out += Replacement;
            else
                out += c;
        }
    }
    return out;
}

std::string number(int value) {
    return std::to_string(value);
}

// The characters' byte offsets in the article, and one past the end.
std::vector<std::size_t> characterStarts(const GbkText& article) {
    std::vector<std::size_t> starts;
    starts.reserve(article.size() + 1);
    std::size_t i = 0;
    while (i < article.size()) {
        starts.push_back(i);
        // A byte of 0x80 or more starts a two-byte character unless it is the last byte, which
        // then counts alone. For example, "a" followed by one two-byte character gives starts {0,
        // 1, 3}.
        i += static_cast<unsigned char>(article[i]) >= 0x80 && i + 1 < article.size() ? 2 : 1;
    }
    starts.push_back(article.size());
    return starts;
}

// The article's first line that holds anything, at most 60 characters.
GbkText firstLine(const GbkText& article) {
    // Leading spaces, tabs and line breaks are skipped. A blank article yields an empty title,
    // which formatHtml shows as the placeholder.
    std::size_t from = article.find_first_not_of(" \t\r\n");
    if (from == GbkText::npos)
        return {};
    // find_first_of returns npos when no line break follows, and min turns that into the article's
    // end.
    const std::size_t end = std::min(article.find_first_of("\r\n", from), article.size());
    const GbkText line = article.substr(from, end - from);
    const std::vector<std::size_t> starts = characterStarts(line);
    // starts holds one entry per character plus the end, so more than 61 entries means more than
    // 60 characters. Cutting at starts[60] never splits a two-byte character, and the ellipsis is
    // converted to code page 936 to match the rest of the line.
    if (starts.size() > 61)
        return line.substr(0, starts[60]) + utf8ToGbk("…");
    return line;
}

// These class names are shared by the style sheet, the legend, the marked passages and the segment
// table rows.
const char* markClass(MarkKind kind) {
    switch (kind) {
    case MarkKind::OneHit:
        return "hit1";
    case MarkKind::SeveralHits:
        return "hit2";
    case MarkKind::NoHighlight:
        return "nohl";
    case MarkKind::Unchecked:
        return "unchecked";
    case MarkKind::Reworded:
        return "reworded";
    }
    return "";
}

// Eight bytes hold "#", six hex digits and the terminator for any value up to 0xFFFFFF, the
// largest markColour returns; for example 0xFFD2D2 becomes "#FFD2D2".
std::string colour(MarkKind kind) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", markColour(kind));
    return text;
}

std::string styleSheet() {
    std::string css =
        R"(body{font-family:"Microsoft YaHei","PingFang SC","Noto Sans CJK SC","WenQuanYi Micro Hei",sans-serif;margin:24px auto;max-width:960px;padding:0 16px;color:#222;line-height:1.6}
h1{font-size:22px;margin:0 0 4px}
h2{font-size:18px;margin:28px 0 8px;border-bottom:1px solid #ccc;padding-bottom:4px}
.article-title{font-size:16px;font-weight:bold;margin:0 0 12px}
.facts{border-collapse:collapse;margin:8px 0}
.facts th{text-align:left;font-weight:normal;color:#555;padding:2px 16px 2px 0}
.legend span{display:inline-block;padding:0 6px;margin-right:8px;border:1px solid #bbb}
.value{font-size:20px;font-weight:bold;color:#c00}
.article{white-space:pre-wrap;word-wrap:break-word;border:1px solid #ccc;padding:12px;background:#fff}
table.segments{border-collapse:collapse;width:100%;margin:8px 0 24px;font-size:13px}
table.segments th,table.segments td{border:1px solid #c0c0c0;padding:3px 6px;vertical-align:top}
table.segments th{background:#f0f0f0}
td.row,td.hits{text-align:center;white-space:nowrap}
td.address{word-break:break-all}
table.sources{border-collapse:collapse;width:100%;margin:8px 0 16px;font-size:13px}
table.sources th,table.sources td{border:1px solid #c0c0c0;padding:3px 6px;vertical-align:top}
table.sources th{background:#f0f0f0}
td.num{text-align:center;white-space:nowrap}
.site{color:#666;font-size:12px;word-break:break-all}
.bar{display:inline-block;width:120px;height:10px;border:1px solid #c99;background:#fff;vertical-align:middle;margin-right:6px}
.bar span{display:block;height:100%;background:#d33}
td.share{white-space:nowrap}
a.srcref{font-size:11px;vertical-align:super;color:#a00;text-decoration:none;margin-left:1px}
)";
    // Adds one background rule per mark kind, with the colour taken from markColour, so the
    // legend, the passages and the rows of one kind look alike.
    for (MarkKind kind :
         {MarkKind::OneHit, MarkKind::SeveralHits, MarkKind::NoHighlight, MarkKind::Unchecked, MarkKind::Reworded})
        css += std::string(".") + markClass(kind) + "{background:" + colour(kind) + "}\n";
    // The print rules keep background colours when printing, keep headings with the content that
    // follows, and repeat segment table headers on each page.
    css += R"(@media print{body{margin:0;max-width:none;font-size:11pt}
*{-webkit-print-color-adjust:exact;print-color-adjust:exact}
h2{page-break-after:avoid;break-after:avoid}
table.segments tr{page-break-inside:avoid;break-inside:avoid}
table.segments thead{display:table-header-group}
a{color:inherit;text-decoration:none}}
)";
    return css;
}

// A scored run gets no text because engineSummary shows its value instead. A stop by the user and
// a stop with no reason share one message. The returns after the switches cover values outside the
// enums.
std::string outcomeText(const EngineReport& engine) {
    const RunSummary& s = engine.summary;
    switch (s.outcome) {
    case RunOutcome::Scored:
        return "";
    case RunOutcome::Stopped:
        switch (s.stopReason) {
        case StopReason::Refused:
            return "检测未完成：搜索引擎拒绝查询，已取消";
        case StopReason::Network:
            return "检测未完成：网络错误，已取消";
        case StopReason::User:
        case StopReason::None:
            return "检测未完成：已停止";
        }
        return "检测未完成";
    case RunOutcome::Unchecked:
        return "没有一段能够查询，无法得出原创度";
    case RunOutcome::NoText:
    case RunOutcome::EmptyArticle:
        return "文章中没有可检测的文字";
    }
    return "";
}

std::string engineSummary(const EngineReport& engine) {
    const RunSummary& s = engine.summary;
    std::string out = "<p>";
    if (s.outcome == RunOutcome::Scored) {
        out += "原创度 <span class=\"value\">" + escapeHtml(valueLabelText(s)) + "</span>　" + escapeHtml(s.grade) +
               "</p>\n<p>改写后 <span class=\"value\">" + escapeHtml(s.rewordedCaption) + "</span>　" +
               number(s.rewordedCount) + " 段为改写（洗稿）";
    } else {
        // outcomeText returns UTF-8 literals, so it needs escapeUtf8; escapeHtml would read them
        // as code page 936 and convert them a second time.
        out += escapeUtf8(outcomeText(engine));
    }
    out += "</p>\n";
    // Runs without segments get no coverage line. For example, 10 segments with 7 checked give
    // "7/10" plus a note about the 3 unchecked.
    if (s.segmentTotal > 0) {
        const int unchecked = s.segmentTotal - s.checkedCount;
        out += "<p>已查 " + number(s.checkedCount) + "/" + number(s.segmentTotal) + " 段";
        if (unchecked > 0)
            out += "，" + number(unchecked) + " 段未能查询（不计入原创度）";
        out += "</p>\n";
    }
    return out;
}

// The report's view of the sources: ranked across the engines, the first ListedSources of them in
// the table, numbered from 1.
struct SourceView {
    // Kept in articleSources' ranked order: index i is shown as number i + 1 and anchored as
    // "source-(i+1)".
    std::vector<ArticleSource> sources;
    static constexpr std::size_t ListedSources = 50;

    // The number of the row's best source that the engine found, 0 when it has none listed.
    std::size_t numberOf(const std::vector<int>& best, int row) const {
        // best is indexed by row, as rowSources returns it. Row 0, rows beyond the vector and
        // negative entries have no source. For example, best[3] = 4 gives number 5, while best[3]
        // = 57 gives 0 because only the first 50 sources are listed.
        if (row <= 0 || static_cast<std::size_t>(row) >= best.size() || best[static_cast<std::size_t>(row)] < 0)
            return 0;
        const std::size_t index = static_cast<std::size_t>(best[static_cast<std::size_t>(row)]);
        return index < ListedSources ? index + 1 : 0;
    }
};

std::string linkedTitle(const ArticleSource& source) {
    const std::string title = source.result.title.empty() ? std::string("（无标题）") : escapeHtml(source.result.title);
    // Only http and https addresses become links; any other address leaves the title as plain
    // text.
    const bool web = source.address.rfind("http://", 0) == 0 || source.address.rfind("https://", 0) == 0;
    return web ? "<a href=\"" + escapeHtml(source.address) + "\">" + title + "</a>" : title;
}

std::string sourcesTable(const SourceView& view, const CheckReport& report) {
    if (view.sources.empty())
        return "<p>没有找到重复文章内容的网页。</p>\n";
    std::string out = "<table class=\"sources\">\n<thead><tr><th>序号</th><th>来源</th><th>占全文</th><th>段落</th>"
                      "<th>搜索引擎</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < view.sources.size() && i < SourceView::ListedSources; ++i) {
        const ArticleSource& source = view.sources[i];
        std::string engines;
        // Engine names follow the order of source.engines; a key matching no engine in the report
        // adds nothing.
        for (const std::string& key : source.engines) {
            for (const EngineReport& engine : report.engines) {
                if (engine.key == key)
                    engines += (engines.empty() ? "" : "、") + escapeHtml(engine.tabText);
            }
        }
        std::string rows;
        // At most 12 row numbers are written, followed by an ellipsis; the count before them still
        // gives the full number of rows.
        for (std::size_t r = 0; r < source.rows.size() && r < 12; ++r)
            rows += (r == 0 ? "" : " ") + number(source.rows[r]);
        if (source.rows.size() > 12)
            rows += " …";
        char width[16];
        // The bar's width is the share as a percentage with one decimal, e.g. a share of 0.2345
        // gives "23.5"; the number beside it comes from shareText.
        std::snprintf(width, sizeof width, "%.1f", source.share * 100.0);
        out += "<tr id=\"source-" + number(static_cast<int>(i + 1)) + "\"><td class=\"num\">" +
               number(static_cast<int>(i + 1)) + "</td><td>" + linkedTitle(source) + "<br /><span class=\"site\">" +
               escapeHtml(source.site) +
               "</span></td><td class=\"share\"><span class=\"bar\"><span style=\"width:" + width +
               "%\"></span></span>" + shareText(source.share) + "</td><td>" +
               number(static_cast<int>(source.rows.size())) + " 段：" + rows + "</td><td>" + engines + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    if (view.sources.size() > SourceView::ListedSources)
        out += "<p>另有 " + number(static_cast<int>(view.sources.size() - SourceView::ListedSources)) +
               " 个来源未列出。</p>\n";
    return out;
}

// The rewording found for the engine's segment of that row; nullptr without one.
const RewordedFind* rewordingOf(const EngineReport& engine, int row) {
    // Returns the first segment of that row that holds a rewording; each call scans all the
    // engine's segments.
    for (const SegmentResult& segment : engine.segments) {
        if (segment.row == row && segment.reworded)
            return &*segment.reworded;
    }
    return nullptr;
}

// A rewording's source and passage for the segment table: the result's title (linked when it
// leads to a web page), the similarity and the passage as the result holds it.
std::string rewordedCell(const RewordedFind& reworded) {
    // Uses the same link rule as linkedTitle, applied to the rewording's own title and address.
    const std::string title = reworded.title.empty() ? std::string("（无标题）") : escapeHtml(reworded.title);
    const bool web = reworded.address.rfind("http://", 0) == 0 || reworded.address.rfind("https://", 0) == 0;
    return "改写自 " + (web ? "<a href=\"" + escapeHtml(reworded.address) + "\">" + title + "</a>" : title) +
           "（相似度 " + escapeHtml(similarityText(reworded.similarity)) + "）<br /><span class=\"passage\">" +
           escapeHtml(reworded.passage) + "</span>";
}

std::string markedArticle(const EngineReport& engine, const GbkText& article, const SourceView& view) {
    const std::vector<int> best = rowSources(view.sources, engine.key);
    const std::vector<std::size_t> starts = characterStarts(article);
    // The end entry of starts is not a character, so the count is one less than its size.
    const int characters = static_cast<int>(starts.size()) - 1;
    // Both ends are clamped so that first ≤ end ≤ characters, so a span reaching past the article
    // gives a shorter or empty piece instead of reading outside starts.
    auto piece = [&](int first, int end) {
        first = std::clamp(first, 0, characters);
        end = std::clamp(end, first, characters);
        return escapeHtml(
            article.substr(starts[static_cast<std::size_t>(first)],
                           starts[static_cast<std::size_t>(end)] - starts[static_cast<std::size_t>(first)]));
    };
    std::string out = "<div class=\"article\">";
    int at = 0;
    for (const SegmentPassage& passage : segmentPassages(engine, article)) {
        // Unmarked passages (original segments) stay plain and are written later as part of a gap
        // piece. A passage starting before the last one written ended is skipped so that no text
        // is written twice.
        if (!passage.mark || passage.span.first < at)
            continue;
        out += piece(at, passage.span.first);
        // Row 0 is the part of the article a stopped run never reached.
        std::string title = passage.row == 0 ? std::string("未检测") : "第 " + number(passage.row) + " 段";
        // The source's number and title go into the tooltip and the "[n]" link only when the
        // source is among the listed ones.
        const std::size_t source = view.numberOf(best, passage.row);
        if (source > 0)
            title +=
                "，来源 " + number(static_cast<int>(source)) + "：" + escapeHtml(view.sources[source - 1].result.title);
        if (const RewordedFind* reworded = rewordingOf(engine, passage.row))
            title += "，改写自：" + escapeHtml(reworded->title) + "（相似度 " +
                     escapeHtml(similarityText(reworded->similarity)) + "）";
        out += std::string("<span class=\"") + markClass(*passage.mark) + "\" title=\"" + title + "\">" +
               piece(passage.span.first, passage.span.end) + "</span>";
        if (source > 0)
            out += "<a class=\"srcref\" href=\"#source-" + number(static_cast<int>(source)) + "\">[" +
                   number(static_cast<int>(source)) + "]</a>";
        // Moving at to the passage's end makes the next gap start there; the final piece writes
        // the text after the last mark.
        at = passage.span.end;
    }
    out += piece(at, characters);
    out += "</div>\n";
    return out;
}

std::string hitsCell(const SegmentResult& segment) {
    switch (segment.state) {
    case SegmentState::Hits:
        // A segment with hits that also holds a rewording gets a marker after its count.
        return number(segment.hits) + (segment.reworded ? "（改写）" : "");
    case SegmentState::NoHighlight:
        return "页面无飘红";
    case SegmentState::Unchecked: {
        // When failureDescription is empty, the cell shows the bare label without a cause in
        // parentheses.
        const GbkText cause = failureDescription(segment.failure);
        return cause.empty() ? std::string("未查") : "未查（" + escapeHtml(cause) + "）";
    }
    }
    return "";
}

std::string addressCell(const SegmentResult& segment) {
    // A page without highlights gets no address, the same rule the JSON and CSV apply.
    if (segment.state == SegmentState::NoHighlight || segment.queryAddress.empty())
        return "";
    const std::string address = escapeHtml(segment.queryAddress);
    const bool web = segment.queryAddress.rfind("http://", 0) == 0 || segment.queryAddress.rfind("https://", 0) == 0;
    return web ? "<a href=\"" + address + "\">" + address + "</a>" : address;
}

std::string segmentTable(const EngineReport& engine, const SourceView& view) {
    const std::vector<int> best = rowSources(view.sources, engine.key);
    std::string out = "<table "
                      "class=\"segments\">\n<thead><tr><th>编号</th><th>文本</th><th>飘红</th><th>来源</th><th>搜索</"
                      "th></tr></thead>\n<tbody>\n";
    for (const SegmentResult& segment : engine.segments) {
        // The best source by its number when the table lists it, and by its title in any case.
        const std::size_t source = view.numberOf(best, segment.row);
        // The index is read directly, so a best source beyond the first 50 still shows its title,
        // just without a "[n]" link.
        const int index = segment.row > 0 && static_cast<std::size_t>(segment.row) < best.size()
                              ? best[static_cast<std::size_t>(segment.row)]
                              : -1;
        std::string sourceCell;
        if (source > 0)
            sourceCell = "<a href=\"#source-" + number(static_cast<int>(source)) + "\">[" +
                         number(static_cast<int>(source)) + "]</a> ";
        if (index >= 0)
            sourceCell += linkedTitle(view.sources[static_cast<std::size_t>(index)]);
        // A rewording is added after the best source in the same cell.
        if (segment.reworded)
            sourceCell += rewordedCell(*segment.reworded);
        const std::optional<MarkKind> mark = segmentMark(segment);
        // A row takes the same class as its marked passage, so row and passage share a colour;
        // rows without a mark stay uncoloured.
        out += mark ? std::string("<tr class=\"") + markClass(*mark) + "\">" : std::string("<tr>");
        out += "<td class=\"row\">" + number(segment.row) + "</td><td>" + escapeHtml(segment.text) +
               "</td><td class=\"hits\">" + hitsCell(segment) + "</td><td>" + sourceCell +
               "</td><td class=\"address\">" + addressCell(segment) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    return out;
}

} // namespace

std::string escapeHtml(const GbkText& text) {
    return escapeUtf8(toUtf8(text));
}

std::string formatHtml(const CheckReport& report, const HtmlReportInput& input) {
    const GbkText title = firstLine(input.article);
    const std::string shownTitle = title.empty() ? std::string("（无标题）") : escapeHtml(title);
    std::string out;
    // The estimate is six bytes of output per article byte plus 8 KB of markup; the string grows
    // past it if needed.
    out.reserve(input.article.size() * 6 + 8192);
    // The XHTML namespace and self-closed tags keep the page readable by XML parsers.
    out += "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"zh-CN\" xml:lang=\"zh-CN\">\n<head>\n"
           "<meta charset=\"utf-8\" />\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n";
    out +=
        "<title>原创度检测报告：" + shownTitle + "</title>\n<style>\n" + styleSheet() + "</style>\n</head>\n<body>\n";
    out += "<h1>原创度检测报告</h1>\n<p class=\"article-title\">" + shownTitle + "</p>\n";
    // checkedAt is already UTF-8, so it is escaped without conversion.
    out += "<table class=\"facts\">\n<tr><th>检测时间</th><td>" + escapeUtf8(input.checkedAt) + "</td></tr>\n";
    out += "<tr><th>文章字数</th><td>" + number(report.articleChars) + "</td></tr>\n";
    out += "<tr><th>段落字数</th><td>每段 " + number(input.segmentLength) + " 个汉字</td></tr>\n";
    // Halving MinimumHitBytes gives characters, since a Chinese character takes two bytes in code
    // page 936.
    out += "<tr><th>最短飘红片段</th><td>" + number(MinimumHitBytes) + " 字节（" + number(MinimumHitBytes / 2) +
           " 个汉字）</td></tr>\n</table>\n";
    out += "<p class=\"legend\">标记：<span class=\"hit1\">1 处飘红</span><span class=\"hit2\">2 处及以上飘红</span>"
           "<span class=\"nohl\">页面无飘红（计为非原创）</span><span class=\"unchecked\">未查</span>"
           "<span class=\"reworded\">改写（洗稿）：无原文照抄，但结果中有改写的段落</span></p>\n";

    // Engines whose run never started are left out of every section; the pointers refer to the
    // const report, which stays unchanged during the call.
    std::vector<const EngineReport*> ran;
    for (const EngineReport& engine : report.engines) {
        if (engine.started)
            ran.push_back(&engine);
    }
    if (ran.empty())
        out += "<p>没有检测结果。</p>\n";
    // The view is computed even when no engine ran, but it is used only when one did.
    const SourceView view{articleSources(report)};
    if (!ran.empty()) {
        out += "<h2 id=\"sources\">来源（各搜索引擎合计）</h2>\n";
        out += sourcesTable(view, report);
    }
    // All engines' marked articles come first; a second loop then writes every segment table after
    // them.
    for (const EngineReport* engine : ran) {
        // The engine key is a UTF-8 string, so it goes into the id through escapeUtf8.
        out += "<h2 id=\"engine-" + escapeUtf8(engine->key) + "\">" + escapeHtml(engine->tabText) + "</h2>\n";
        out += engineSummary(*engine);
        out += markedArticle(*engine, input.article, view);
    }
    for (const EngineReport* engine : ran) {
        out += "<h2>" + escapeHtml(engine->tabText) + "：逐段结果</h2>\n";
        out += segmentTable(*engine, view);
    }
    out += "</body>\n</html>\n";
    return out;
}
