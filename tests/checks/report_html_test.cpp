// The HTML report: well-formed, self-contained, every segment present, article texts escaped, and
// the article marked as the window marks it.

#include "checks/check_report.h"
#include "checks/report_html.h"
#include "checks/report_marks.h"
#include "checks/sources.h"
#include "text/article.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>

#include <map>
#include <vector>

namespace {

GbkText gbk(std::string_view utf8) {
    return utf8ToGbk(utf8);
}

QString qt(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The non-ASCII characters of a text, U+FFFD and the full-width space left out: what a passage and
// its segment share (a passage leaves out the indent at its ends).
QString nonAscii(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c.unicode() >= 0x80 && c.unicode() != 0xFFFD && c.unicode() != 0x3000)
            out += c;
    }
    return out;
}

// An article with markup, entities, ASCII words, CR LF lines, full-width forms and a control
// character; the script must show as text.
const GbkText Article =
    gbk("<script>alert(1)</script> 标题：春天 &amp; 秋天\r\n\r\n"
        "　　第一段 with English 正文，ＡＢＣ全角字母和１２３数字。\x01控制符之后的文字继续写下去。\r\n"
        " \r\n　　第二段的内容也不短，用来凑足更多的段落供检测使用，最后一句话。");

struct Outcome {
    SegmentState state;
    int hits;
    FetchFailure failure;
};

// A run of Baidu over Article in segments of 10 characters, each segment ending as `outcomes` says
// (cycled); with stopAfter set, the run stops with that many segments started.
EngineReport runReport(const std::vector<Outcome>& outcomes, int stopAfter = -1) {
    ReportBuilder builder(engineProfiles()[0]);
    const GbkText prepared = prepareArticle(Article);
    const TextList segments = articleSegments(prepared, 10);
    builder.runStarted(articleCharCount(prepared), static_cast<int>(segments.size()));
    RunSummary summary;
    summary.segmentTotal = static_cast<int>(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        builder.segmentStarted(row, segments[i]);
        if (row == stopAfter) {
            summary.outcome = RunOutcome::Stopped;
            summary.stopReason = StopReason::User;
            builder.runFinished(summary);
            return builder.report();
        }
        const Outcome& o = outcomes[i % outcomes.size()];
        SegmentResult result;
        result.row = row;
        result.text = segments[i];
        result.state = o.state;
        result.hits = o.hits;
        result.failure = o.failure;
        result.queryAddress = "http://127.0.0.1:1/s?wd=" + std::to_string(row) + "&x=<y>";
        if (o.state != SegmentState::Unchecked)
            ++summary.checkedCount;
        if (o.state == SegmentState::Hits && o.hits == 0)
            ++summary.originalCount;
        builder.segmentFinished(result);
    }
    summary.outcome = RunOutcome::Scored;
    summary.caption = scoreCaption(summary.originalCount, summary.checkedCount);
    summary.grade = scoreGrade(scorePercent(summary.originalCount, summary.checkedCount));
    builder.runFinished(summary);
    return builder.report();
}

// What a parse of the page finds.
struct ParsedPage {
    QString error;                                  // empty when well-formed
    QStringList elements;                           // every element name
    QStringList links;                              // href and src values
    QString text;                                   // all character data
    std::vector<std::pair<QString, QString>> marks; // class and text of the article's spans
    std::vector<std::vector<QString>> rows;         // cells of the segment tables' body rows
};

ParsedPage parse(const std::string& html) {
    ParsedPage page;
    QXmlStreamReader reader(QByteArray::fromStdString(html));
    int inArticle = 0;
    bool inSpan = false;
    bool inBody = false;
    bool inCell = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString name = reader.name().toString();
            page.elements << name;
            for (const char* attribute : {"href", "src"}) {
                if (reader.attributes().hasAttribute(QString::fromLatin1(attribute)))
                    page.links << reader.attributes().value(QString::fromLatin1(attribute)).toString();
            }
            const QString cls = reader.attributes().value(QStringLiteral("class")).toString();
            if (name == QStringLiteral("div") && cls == QStringLiteral("article"))
                ++inArticle;
            if (inArticle && name == QStringLiteral("span")) {
                page.marks.emplace_back(cls, QString());
                inSpan = true;
            }
            if (name == QStringLiteral("tbody"))
                inBody = true;
            if (inBody && name == QStringLiteral("tr"))
                page.rows.emplace_back();
            if (inBody && name == QStringLiteral("td")) {
                page.rows.back().emplace_back();
                inCell = true;
            }
        } else if (reader.isEndElement()) {
            const QString name = reader.name().toString();
            if (name == QStringLiteral("div") && inArticle)
                --inArticle;
            if (name == QStringLiteral("span"))
                inSpan = false;
            if (name == QStringLiteral("tbody"))
                inBody = false;
            if (name == QStringLiteral("td"))
                inCell = false;
        } else if (reader.isCharacters()) {
            page.text += reader.text();
            if (inSpan)
                page.marks.back().second += reader.text();
            if (inCell)
                page.rows.back().back() += reader.text();
        }
    }
    if (reader.hasError())
        page.error = reader.errorString() + QStringLiteral(" at line %1").arg(reader.lineNumber());
    return page;
}

TEST(HtmlReport, WellFormedSelfContainedAndEscaped) {
    CheckReport report;
    report.articleChars = articleCharCount(prepareArticle(Article));
    report.engines.push_back(runReport({{SegmentState::Hits, 1, FetchFailure::None},
                                        {SegmentState::Hits, 0, FetchFailure::None},
                                        {SegmentState::Unchecked, 0, FetchFailure::TimedOut},
                                        {SegmentState::Hits, 3, FetchFailure::None},
                                        {SegmentState::NoHighlight, 0, FetchFailure::None}}));
    EngineReport google;
    google.key = "google";
    google.tabText = gbk("谷歌"); // not ticked: never started, left out
    report.engines.push_back(google);
    const std::string html = formatHtml(report, {Article, "2026-12-12 17:05", 10});

    const ParsedPage page = parse(html);
    ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<SCRIPT"), std::string::npos);
    for (const char* forbidden : {"script", "link", "img", "iframe", "object", "embed"})
        EXPECT_FALSE(page.elements.contains(QString::fromLatin1(forbidden))) << forbidden;
    // The only links are the query addresses, whose "&" and "<" are escaped too.
    for (const QString& link : page.links)
        EXPECT_TRUE(link.startsWith(QStringLiteral("http://127.0.0.1:1/s?wd="))) << link.toStdString();
    EXPECT_TRUE(page.text.contains(QStringLiteral("<script>alert(1)</script>")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("春天 &amp; 秋天")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("http://127.0.0.1:1/s?wd=1&x=<y>")));
    EXPECT_TRUE(html.find("<meta charset=\"utf-8\" />") != std::string::npos);
    EXPECT_TRUE(html.find("@media print") != std::string::npos);
    // Title line, settings and the engine that ran; the one that did not is left out.
    EXPECT_TRUE(page.text.contains(QStringLiteral("<script>alert(1)</script> 标题：春天 &amp; 秋天")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("2026-12-12 17:05")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("每段 10 个汉字")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("12 字节（6 个汉字）")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("百度")));
    EXPECT_FALSE(page.text.contains(QStringLiteral("谷歌")));
    const EngineReport& baidu = report.engines[0];
    EXPECT_TRUE(page.text.contains(qt(gbkToUtf8(valueLabelText(baidu.summary)))));
    EXPECT_TRUE(page.text.contains(
        QStringLiteral("已查 %1/%2 段").arg(baidu.summary.checkedCount).arg(baidu.summary.segmentTotal)));

    // Every segment in the table, in order, with its hits or why it went unchecked.
    ASSERT_EQ(page.rows.size(), baidu.segments.size());
    for (std::size_t i = 0; i < baidu.segments.size(); ++i) {
        const SegmentResult& segment = baidu.segments[i];
        SCOPED_TRACE(segment.row);
        ASSERT_EQ(page.rows[i].size(), 5u); // 编号, 文本, 飘红, 来源, 搜索
        EXPECT_EQ(page.rows[i][0], QString::number(segment.row));
        EXPECT_EQ(nonAscii(page.rows[i][1]), nonAscii(qt(gbkToUtf8Replacing(segment.text, "?"))));
        switch (segment.state) {
        case SegmentState::Hits:
            EXPECT_EQ(page.rows[i][2], QString::number(segment.hits));
            break;
        case SegmentState::Unchecked:
            EXPECT_EQ(page.rows[i][2], QStringLiteral("未查（服务器没有及时响应）"));
            break;
        case SegmentState::NoHighlight:
            EXPECT_EQ(page.rows[i][4], QString());
            break;
        }
    }

    // The article's marks: one span per marked segment, holding exactly that segment's passage (its
    // Chinese characters, with the ASCII text between them).
    std::vector<const SegmentResult*> marked;
    for (const SegmentResult& segment : baidu.segments) {
        if (segmentMark(segment))
            marked.push_back(&segment);
    }
    ASSERT_EQ(page.marks.size(), marked.size());
    const std::map<SegmentState, QString> classes{{SegmentState::Unchecked, QStringLiteral("unchecked")},
                                                  {SegmentState::NoHighlight, QStringLiteral("nohl")}};
    for (std::size_t i = 0; i < marked.size(); ++i) {
        SCOPED_TRACE(marked[i]->row);
        const QString want = marked[i]->state == SegmentState::Hits
                                 ? (marked[i]->hits == 1 ? QStringLiteral("hit1") : QStringLiteral("hit2"))
                                 : classes.at(marked[i]->state);
        EXPECT_EQ(page.marks[i].first, want);
        EXPECT_EQ(nonAscii(page.marks[i].second), nonAscii(qt(gbkToUtf8Replacing(marked[i]->text, "?"))));
        EXPECT_GE(page.marks[i].second.front().unicode(), 0x80);
        EXPECT_GE(page.marks[i].second.back().unicode(), 0x80);
    }
}

// A stopped run marks the segment under way and the rest of the article it never reached as
// unchecked.
TEST(HtmlReport, StoppedRunMarksTheRestUnchecked) {
    CheckReport report;
    report.engines.push_back(runReport({{SegmentState::Hits, 0, FetchFailure::None}}, 3));
    const std::string html = formatHtml(report, {Article, "", 10});
    const ParsedPage page = parse(html);
    ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();
    ASSERT_EQ(page.marks.size(), 2u);
    EXPECT_EQ(page.marks[0].first, QStringLiteral("unchecked"));
    EXPECT_EQ(page.marks[1].first, QStringLiteral("unchecked"));
    EXPECT_TRUE(page.marks[1].second.endsWith(QStringLiteral("最后一句话。")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("检测未完成：已停止")));
    EXPECT_EQ(page.rows.size(), 3u);
}

// A source's title and address come from a page the engine served: escaped like the article, and
// the page stays well-formed with the sources table, the named passage and the segment's source.
TEST(HtmlReport, SourcesFromHostilePagesAreEscaped) {
    CheckReport report;
    report.articleChars = articleCharCount(prepareArticle(Article));
    report.engines.push_back(runReport({{SegmentState::Hits, 1, FetchFailure::None}}));
    SearchResult source;
    source.title = gbk("<script>x</script>\"春天\" & 秋天");
    source.link = "/url?q=https://a.example/p%3Fx%3D1%26y%3D%3C2%3E&sa=U";
    source.displayedAddress = "a.example";
    report.engines[0].segments[0].sources = {source};
    const std::string html = formatHtml(report, {Article, "", 10});
    const ParsedPage page = parse(html);
    ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_TRUE(page.links.contains(QStringLiteral("https://a.example/p?x=1&y=<2>")));
    EXPECT_TRUE(page.links.contains(QStringLiteral("#source-1")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("<script>x</script>\"春天\" & 秋天")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("[1]")));
    // The sources table's row, then the segment's row naming the source.
    ASSERT_EQ(page.rows.size(), 1 + report.engines[0].segments.size());
    EXPECT_EQ(page.rows[0][0], QStringLiteral("1"));
    EXPECT_TRUE(page.rows[0][2].endsWith(QStringLiteral("%")));
    EXPECT_TRUE(page.rows[1][3].contains(QStringLiteral("秋天")));
}

TEST(HtmlReport, NoEngineRanStillAPage) {
    const ParsedPage page = parse(formatHtml(CheckReport{}, {"", "", 38}));
    ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();
    EXPECT_TRUE(page.text.contains(QStringLiteral("没有检测结果")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("（无标题）")));
}

TEST(HtmlReport, Escaping) {
    struct Row {
        const char* name;
        GbkText text;
        std::string want;
    };
    const Row rows[] = {
        {"markup", "<a href=\"x\">&amp;'</a>", "&lt;a href=&quot;x&quot;&gt;&amp;amp;&#39;&lt;/a&gt;"},
        {"CR LF and lone CR become line feeds", "a\r\nb\rc\nd", "a\nb\nc\nd"},
        {"controls XML cannot hold", "a\x01\x1F\tb", "a\xEF\xBF\xBD\xEF\xBF\xBD\tb"},
        {"Chinese", gbk("中文"), "中文"},
        {"broken GBK", "\xD6", "\xEF\xBF\xBD"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(escapeHtml(r.text), r.want);
    }
}

} // namespace
