// The 来源 tab: a check against a results server on 127.0.0.1 whose Baidu results name known pages;
// the engine's grid names each row's source, the tab lists them ranked, and selecting one marks its
// segments in the article.

#include "gui_test_support.h"

#include "checks/report_format.h"
#include "checks/report_html.h"
#include "engines/engine_profile.h"

#include "config/check_settings.h"
#include "text/codepage.h"
#include "text/gbk_text.h"
#include "ui/main_window.h"
#include "ui/result_grid.h"
#include "ui/sources_tab.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// 100 characters: segments of 38, 38 and 24.
QString article() {
    return QStringLiteral("春天的早晨空气清新，鸟儿在枝头欢快地歌唱").repeated(5);
}

// Baidu's page for a segment: the poem's page repeats segments 1 and 3 (under two redirect links,
// one displayed address), the story's page segment 2.
std::string baiduPage(const std::string& segmentGbk) {
    // Baidu is asked for the half-width form of the segment.
    const GbkText second = toHalfWidth(utf8ToGbk(article().mid(38, 38).toStdString()));
    const bool story = segmentGbk == second;
    const std::string title = utf8ToGbk(story ? "一个故事_简书" : "春天的早晨_诗歌网");
    const std::string shown = story ? "www.jianshu.com/p/b2c3" : "www.shige.example/a/1.html";
    const std::string link = "http://www.baidu.com/link?url=" + std::to_string(segmentGbk.size()) + (story ? "s" : "p");
    return "<html><body><div id=\"content_left\"><div class=\"result c-container\"><h3 class=\"t\"><a href=\"" + link +
           "\">" + title + "</a></h3><div class=\"c-abstract\"><em>" + segmentGbk.substr(0, 14) +
           "</em></div><div class=\"c-showurl\">" + shown + "</div></div></div></body></html>";
}

// Baidu's page for a segment where two results repeat the first segment: the first (甲) only that
// one, the second (乙) every segment, so that 乙 has the larger share.
std::string twoSourcesPage(const std::string& segmentGbk) {
    const GbkText first = toHalfWidth(utf8ToGbk(article().left(38).toStdString()));
    auto result = [&segmentGbk](const char* title, const std::string& shown, const std::string& link) {
        return "<div class=\"result c-container\"><h3 class=\"t\"><a href=\"" + link + "\">" + utf8ToGbk(title) +
               "</a></h3><div class=\"c-abstract\"><em>" + segmentGbk.substr(0, 14) +
               "</em></div><div class=\"c-showurl\">" + shown + "</div></div>";
    };
    std::string results;
    if (segmentGbk == first)
        results += result("甲_站一", "www.jia.example/1.html", "http://www.baidu.com/link?url=jia");
    results += result("乙_站二", "www.yi.example/2.html",
                      "http://www.baidu.com/link?url=yi" + std::to_string(segmentGbk.size()));
    return "<html><body><div id=\"content_left\">" + results + "</div></body></html>";
}

// A check of Baidu alone against a server answering with `page`; the window once the run is over.
std::unique_ptr<MainWindow> checkedWindow(const LoopbackServer& server, const QTemporaryDir& dir) {
    MainWindowOptions options;
    for (EngineProfile& profile : options.profiles)
        profile.searchHost = server.host();
    options.settingsPath = QDir(dir.path()).filePath(QString::fromUtf8(SettingsFileName)).toStdString();
    options.opener = [](const QString&) {
    };
    options.advertAddress = QStringLiteral("about:blank");
    auto window = std::make_unique<MainWindow>(std::move(options));
    window->show();
    for (const EngineProfile& profile : engineProfiles())
        window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))
            ->setChecked(profile.id == EngineId::Baidu);
    window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框_待检测原创度内容"))->setPlainText(article());
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮_检测")), Qt::LeftButton);
    return window;
}

} // namespace

class SourcesTabTest : public QObject {
    Q_OBJECT
private slots:
    void selectingASourceMarksItsSegments();
    void gridAndReportNameOneSourcePerSegment();
};

// The segment that two results repeat: the grid's 来源, the CSV, the JSON and the HTML report all
// name the source with the larger share (乙), not the page's first result (甲).
void SourcesTabTest::gridAndReportNameOneSourcePerSegment() {
    QTemporaryDir dir;
    LoopbackServer server(LoopbackServer::everyGet([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/s")
            response.set_content(twoSourcesPage(request.get_param_value("wd")), "text/html; charset=gbk");
        else
            response.status = 404;
    }));
    const std::unique_ptr<MainWindow> window = checkedWindow(server, dir);
    QTRY_VERIFY(!window->checking());
    auto* grid = window->findChild<ResultGrid*>(QStringLiteral("高级表格_原创度"));
    const CheckReport report = window->lastCheckReport();
    QVERIFY(report.engines.size() == 1 && report.engines[0].segments.size() == 3);
    QCOMPARE(report.engines[0].segments[0].sources.size(), std::size_t(2));

    const QString csv = QString::fromStdString(formatCsv(report));
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(formatJson(report)));
    const std::string html = formatHtml(report, {utf8ToGbk(article().toStdString()), "2026-12-13 09:00", 38});
    for (int row = 1; row <= 3; ++row) {
        const QString shown = grid->cellText(row, SourceColumn);
        QCOMPARE(shown, QStringLiteral("乙_站二"));
        const QString line = csv.split(QStringLiteral("\r\n"))[row];
        QVERIFY2(line.startsWith(QStringLiteral("baidu,%1,").arg(row)) && line.contains(shown) &&
                     !line.contains(QStringLiteral("甲")),
                 qPrintable(line));
        const QJsonObject source =
            json[QStringLiteral("engines")][0][QStringLiteral("segments")][row - 1][QStringLiteral("source")]
                .toObject();
        QCOMPARE(source[QStringLiteral("title")].toString(), shown);
        QCOMPARE(source[QStringLiteral("rank")].toInt(), 1);
    }
    // The report's segment table: each row names source 1, which is 乙.
    QCOMPARE(QString::fromStdString(html).count(QStringLiteral("<a href=\"#source-1\">[1]</a>")), 3);
    QVERIFY(QString::fromStdString(html).contains(QStringLiteral("<tr id=\"source-1\">")));
    QVERIFY(html.find("乙_站二") < html.find("甲_站一"));
}

void SourcesTabTest::selectingASourceMarksItsSegments() {
    QTemporaryDir dir;
    LoopbackServer server(LoopbackServer::everyGet([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/s")
            response.set_content(baiduPage(request.get_param_value("wd")), "text/html; charset=gbk");
        else
            response.status = 404;
    }));
    MainWindowOptions options;
    for (EngineProfile& profile : options.profiles) {
        profile.searchHost = server.host();
        profile.scheme = "http";
    }
    options.settingsPath = QDir(dir.path()).filePath(QString::fromUtf8(SettingsFileName)).toStdString();
    QStringList opened;
    options.opener = [&opened](const QString& address) {
        opened.append(address);
    };
    options.advertAddress = QStringLiteral("about:blank");
    auto window = std::make_unique<MainWindow>(std::move(options));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (const EngineProfile& profile : engineProfiles())
        window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))
            ->setChecked(profile.id == EngineId::Baidu);
    auto* box = window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框_待检测原创度内容"));
    box->setPlainText(article());
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮_检测")), Qt::LeftButton);
    QTRY_VERIFY(!window->checking());

    // Each row of the engine's grid names its best source; a click on it opens the result's link.
    auto* grid = window->findChild<ResultGrid*>(QStringLiteral("高级表格_原创度"));
    const QStringList titles{QStringLiteral("春天的早晨_诗歌网"), QStringLiteral("一个故事_简书"),
                             QStringLiteral("春天的早晨_诗歌网")};
    for (int row = 1; row <= 3; ++row)
        QCOMPARE(grid->cellText(row, SourceColumn), titles[row - 1]);
    QCOMPARE(grid->cellLink(2, SourceColumn), QStringLiteral("http://www.baidu.com/link?url=74s"));
    grid->table()->setCurrentCell(1, SourceColumn - 1);
    grid->handleClick();
    QCOMPARE(opened, QStringList{QStringLiteral("http://www.baidu.com/link?url=74s")});
    QCOMPARE(grid->cellTextColour(2, SourceColumn), OpenedAddressColour);

    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("选择夹1"));
    const int sourcesIndex = static_cast<int>(allEngineProfiles().size()); // after the engines' tabs (the library's last)
    QCOMPARE(tabs->count(), sourcesIndex + 1);
    QCOMPARE(tabs->tabText(sourcesIndex), QStringLiteral("来源"));
    tabs->setCurrentIndex(sourcesIndex);
    SourcesTab* sources = window->sourcesTab();
    QCOMPARE(tabs->widget(sourcesIndex), sources);
    QTableWidget* table = sources->table();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, SourceTitleColumn)->text(), QStringLiteral("春天的早晨_诗歌网"));
    QCOMPARE(table->item(0, SourceSiteColumn)->text(), QStringLiteral("shige.example"));
    QCOMPARE(table->item(0, SourceShareColumn)->text(), QStringLiteral("62.0%"));
    QCOMPARE(table->item(0, SourceRowsColumn)->text(), QStringLiteral("2 段：1 3"));
    QCOMPARE(table->item(0, SourceEnginesColumn)->text(), QStringLiteral("百度"));
    QVERIFY(table->item(0, SourceTitleColumn)->toolTip().contains(QStringLiteral("http://www.shige.example/a/1.html")));
    QCOMPARE(table->item(1, SourceTitleColumn)->text(), QStringLiteral("一个故事_简书"));
    QCOMPARE(table->item(1, SourceShareColumn)->text(), QStringLiteral("38.0%"));
    QVERIFY(box->extraSelections().isEmpty());

    // A click on the first source marks segments 1 and 3; the second source, segment 2.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualItemRect(table->item(0, SourceTitleColumn)).center());
    QList<QTextEdit::ExtraSelection> marks = box->extraSelections();
    QCOMPARE(marks.size(), 2);
    QCOMPARE(marks[0].cursor.selectionStart(), 0);
    QCOMPARE(marks[0].cursor.selectionEnd(), 38);
    QCOMPARE(marks[1].cursor.selectionStart(), 76);
    QCOMPARE(marks[1].cursor.selectionEnd(), 100);
    table->selectRow(1);
    marks = box->extraSelections();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks[0].cursor.selectionStart(), 38);
    QCOMPARE(marks[0].cursor.selectionEnd(), 76);
    // Back on the engine's tab, the engine's own marks.
    tabs->setCurrentIndex(0);
    QCOMPARE(box->extraSelections().size(), 3);
}

GUI_TEST_MAIN(SourcesTabTest)
#include "sources_tab_test.moc"
