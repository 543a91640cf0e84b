// The batch window on the offscreen platform against a local server playing Baidu: a folder checked,
// stopped in the middle and resumed with the summary of an uninterrupted run, a report opened by a
// double click, a refusal answered once for the rest of the batch, a challenge passed in the built-in
// browser from the batch's box, and the command-line checker taking over the window's folder.

#include "gui_test_support.h"

#include "checks/batch_folder.h"
#include "text/codepage.h"
#include "ui/batch_window.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <fstream>
#include <iterator>

namespace {

using testsupport::ScratchDir;

using testsupport::readAll;
using testsupport::writeFile;

// Baidu on 127.0.0.1: every query gets a results page without a counted highlight (an original
// segment), or 429 when refusing; the query numbered `holdAt` (1 for the first) waits at the gate.
struct FakeBaidu {
    std::atomic<int> queries{0};
    std::atomic<bool> refusing{false};
    int holdAt = 0;
    Gate gate;
    LoopbackServer server{LoopbackServer::everyGet([this](const httplib::Request&, httplib::Response& res) {
        const int n = ++queries;
        if (n == holdAt)
            gate.pass();
        if (refusing) {
            res.status = 429;
            return;
        }
        res.set_content("<html><body><div id=\"content_left\"><div class=\"result\"><h3><em>ab</em></h3></div></div></body></html>",
                        "text/html; charset=utf-8");
    })};
    ~FakeBaidu() { gate.open(); }
};

// Three articles of one 10-character segment each, and a settings file of 10 characters a segment.
struct Articles {
    ScratchDir dir;
    Articles() {
        std::filesystem::create_directories(dir.path() / "in");
        const char* texts[] = {"啊阿埃挨哎唉哀皑癌蔼", "矮艾碍爱隘鞍氨安俺按", "暗岸胺案肮昂盎凹敖熬"};
        const char* names[] = {"a.txt", "b.txt", "c.txt"};
        for (int i = 0; i < 3; ++i)
            writeFile(dir.path() / "in" / names[i], texts[i]);
        writeFile(settings(), utf8ToGbk("[原创检测配置]\r\n段落字数=10\r\n"));
    }
    std::string settings() const { return dir.file("settings.ini"); }
    QString in() const { return QString::fromStdString((dir.path() / "in").string()); }
    QString out(const char* name) const { return QString::fromStdString((dir.path() / name).string()); }
};

// A batch window of Baidu alone at the fake engine; opened reports are recorded.
struct Window {
    QStringList opened;
    std::unique_ptr<BatchWindow> window;
    Window(const FakeBaidu& baidu, const Articles& articles, const char* out, ChallengeOpener openChallenge = {}) {
        BatchWindowOptions options;
        options.openChallenge = std::move(openChallenge);
        options.profiles[0].searchHost = baidu.server.host();
        options.profiles[0].scheme = "http";
        options.settingsPath = articles.settings();
        options.ticked = {true, false, false, false, false};
        options.opener = [this](const QString& address) {
            opened << address;
        };
        options.retryPause = std::chrono::milliseconds(10);
        window = std::make_unique<BatchWindow>(std::move(options));
        window->setSource(articles.in());
        window->setOutFolder(articles.out(out));
        window->show();
    }
    QTableWidget* table() const { return window->findChild<QTableWidget*>(QStringLiteral("表格_批量")); }
    QPushButton* button() const { return window->findChild<QPushButton*>(QStringLiteral("按钮_批量开始")); }
    QString state(int row) const {
        QTableWidgetItem* item = table()->item(row, window->stateColumn());
        return item ? item->text() : QString();
    }
    QString baidu(int row) const {
        QTableWidgetItem* item = table()->item(row, BatchEngineColumn);
        return item ? item->text() : QString();
    }
};

// Records the addresses the desktop is asked to open, in place of its own opener.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    explicit DesktopOpener(const QString& scheme) : scheme_(scheme) {
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    ~DesktopOpener() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QString scheme_;
};

// The batch's end as the window shows it, without running one: three articles listed, the first two
// with their records (each ticked engine's value), the third waiting.
void showFinishedArticles(BatchWindow& window, const std::vector<bool>& ticked) {
    std::vector<BatchArticle> articles{{"第一篇文章.txt", "/a/1.txt"}, {"第二篇.txt", "/a/2.txt"}, {"3.txt", "/a/3.txt"}};
    std::vector<std::optional<BatchRecord>> done(3);
    for (int i = 0; i < 2; ++i) {
        BatchRecord record;
        record.article = articles[static_cast<std::size_t>(i)].name;
        record.characters = 1234;
        for (std::size_t e = 0; e < allEngineProfiles().size(); ++e) {
            if (ticked[e])
                record.engines.push_back({allEngineProfiles()[e].key, "66.67%", 31, 31, "scored", ""});
        }
        done[static_cast<std::size_t>(i)] = record;
    }
    window.listed(articles, done);
}

QMessageBox* openQuestion(QWidget* window) {
    for (QMessageBox* box : window->findChildren<QMessageBox*>(QStringLiteral("批量提问框"))) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

class BatchWindowTest : public QObject {
    Q_OBJECT
private slots:
    void stopAndResumeGiveTheSummaryOfOneRun();
    void questionAnsweredForTheRestOfTheBatch();
    void challengePassedInTheBuiltInBrowser();
    void checkerTakesOverTheWindowsFolder();
    void doubleClickOpensTheReportWithTheDesktop();
    void columnsOfTheTickedEnginesOnly();
};

void BatchWindowTest::stopAndResumeGiveTheSummaryOfOneRun() {
    Articles articles;
    FakeBaidu baidu;
    baidu.holdAt = 2; // article b's query
    Window w(baidu, articles, "out");
    QCOMPARE(w.button()->text(), QStringLiteral("开始检测"));
    QTest::mouseClick(w.button(), Qt::LeftButton);
    QTRY_COMPARE(w.state(1), QStringLiteral("检测中"));
    QCOMPARE(w.state(0), QStringLiteral("完成"));
    QCOMPARE(w.baidu(0), QStringLiteral("100%（1/1）"));
    QCOMPARE(w.button()->text(), QStringLiteral("停止检测"));
    QTest::mouseClick(w.button(), Qt::LeftButton);
    baidu.gate.open();
    QTRY_VERIFY(!w.window->running());
    QTRY_COMPARE(w.button()->text(), QStringLiteral("开始检测"));
    const std::string out = w.window->outFolder().toStdString();
    QVERIFY(std::filesystem::exists(batchRecordPath(out, "a.txt")));
    QVERIFY(!std::filesystem::exists(batchRecordPath(out, "b.txt")));

    QTest::mouseClick(w.button(), Qt::LeftButton); // resume
    QTRY_COMPARE(w.state(2), QStringLiteral("完成"));
    QTRY_VERIFY(!w.window->running());
    QCOMPARE(w.state(0), QStringLiteral("已完成（上次）"));
    QCOMPARE(w.state(1), QStringLiteral("完成"));
    QCOMPARE(baidu.queries.load(), 4); // a once, b twice (stopped, then again), c once

    // Double click: the article's HTML report.
    const QRect cell = w.table()->visualItemRect(w.table()->item(1, 0));
    QTest::mouseClick(w.table()->viewport(), Qt::LeftButton, {}, cell.center()); // a double click's first press
    QTest::mouseDClick(w.table()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(w.opened.size(), 1);
    QVERIFY2(w.opened.first().endsWith(QStringLiteral("/out/reports/b.txt.html")), qPrintable(w.opened.first()));

    FakeBaidu again;
    Window whole(again, articles, "whole");
    QTest::mouseClick(whole.button(), Qt::LeftButton);
    QTRY_COMPARE(whole.state(2), QStringLiteral("完成"));
    QTRY_VERIFY(!whole.window->running());
    const auto summary = [](const QString& folder) {
        return readAll(std::filesystem::path(folder.toStdString()) / "summary.csv");
    };
    QVERIFY(!summary(w.window->outFolder()).empty());
    QCOMPARE(summary(w.window->outFolder()), summary(whole.window->outFolder()));
}

void BatchWindowTest::questionAnsweredForTheRestOfTheBatch() {
    Articles articles;
    FakeBaidu baidu;
    baidu.refusing = true;
    Window w(baidu, articles, "out");
    QTest::mouseClick(w.button(), Qt::LeftButton);
    QTRY_VERIFY(openQuestion(w.window.get()) != nullptr);
    QMessageBox* box = openQuestion(w.window.get());
    auto* rest = box->findChild<QCheckBox*>(QStringLiteral("选择框_本批同样处理"));
    QVERIFY(rest);
    rest->setChecked(true);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!w.window->running());
    QCOMPARE(w.state(2), QStringLiteral("完成"));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(w.baidu(row), QStringLiteral("未能查询"));
    QVERIFY(openQuestion(w.window.get()) == nullptr);
    QCOMPARE(baidu.queries.load(), 3); // one refusal per article, each gone on from without a box
}

// A refusal's box offers the challenge in the built-in browser (here a stand-in that records what it
// was asked to open): the run waits while that window is open, then asks the same page again. Taking
// the browser is no answer for the rest of the batch: the next refusal asks again.
void BatchWindowTest::challengePassedInTheBuiltInBrowser() {
    Articles articles;
    FakeBaidu baidu;
    baidu.refusing = true;
    baidu.holdAt = 3; // article b's query
    std::vector<std::pair<std::size_t, QUrl>> opened;
    std::function<void()> closeBrowser;
    Window w(baidu, articles, "out", [&](std::size_t engine, const QUrl& address, std::function<void()> closed) {
        opened.emplace_back(engine, address);
        closeBrowser = std::move(closed);
    });
    QTest::mouseClick(w.button(), Qt::LeftButton);
    QTRY_VERIFY(openQuestion(w.window.get()) != nullptr);
    QMessageBox* box = openQuestion(w.window.get());
    QPushButton* verify = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QStringLiteral("在内置浏览器中验证"))
            verify = qobject_cast<QPushButton*>(button);
    }
    QVERIFY(verify);
    box->findChild<QCheckBox*>(QStringLiteral("选择框_本批同样处理"))->setChecked(true);
    QTest::mouseClick(verify, Qt::LeftButton);
    QCOMPARE(opened.size(), std::size_t(1));
    QCOMPARE(opened[0].first, std::size_t(0));
    QVERIFY2(opened[0].second.toString().contains(QString::fromStdString(baidu.server.host())),
             qPrintable(opened[0].second.toString()));
    QTest::qWait(100);
    QCOMPARE(baidu.queries.load(), 1); // the run waits for the browser
    QCOMPARE(w.state(0), QStringLiteral("检测中"));

    baidu.refusing = false;
    closeBrowser();
    QTRY_COMPARE(w.state(0), QStringLiteral("完成"));
    QCOMPARE(w.baidu(0), QStringLiteral("100%（1/1）"));
    QTRY_COMPARE(baidu.queries.load(), 3); // the page again, then b's query at the gate
    baidu.refusing = true;
    baidu.gate.open();
    QTRY_VERIFY(openQuestion(w.window.get()) != nullptr); // asked again: nothing was remembered
    box = openQuestion(w.window.get());
    box->findChild<QCheckBox*>(QStringLiteral("选择框_本批同样处理"))->setChecked(true);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!w.window->running());
    QCOMPARE(w.baidu(1), QStringLiteral("未能查询"));
    QCOMPARE(w.baidu(2), QStringLiteral("未能查询"));
    QCOMPARE(opened.size(), std::size_t(1));
}

// The window stops after the first article; the command-line checker, given the same folders, skips
// it and checks the rest, and the summary is that of the window's own uninterrupted run.
void BatchWindowTest::checkerTakesOverTheWindowsFolder() {
#ifndef CLI_PATH
    QSKIP("this build has no command-line checker");
#else
    Articles articles;
    FakeBaidu baidu;
    baidu.holdAt = 2;
    Window w(baidu, articles, "out");
    QTest::mouseClick(w.button(), Qt::LeftButton);
    QTRY_COMPARE(w.state(1), QStringLiteral("检测中"));
    w.window->stop();
    baidu.gate.open();
    QTRY_VERIFY(!w.window->running());

    const QStringList args = {
        QStringLiteral("--batch"),          articles.in(),
        QStringLiteral("--out-dir"),        w.window->outFolder(),
        QStringLiteral("--format"),         QStringLiteral("json,html"),
        QStringLiteral("--engines"),        QStringLiteral("baidu"),
        QStringLiteral("--engine-host"),    QStringLiteral("baidu=") + QString::fromStdString(baidu.server.host()),
        QStringLiteral("--segment-length"), QStringLiteral("10"),
        QStringLiteral("--cookies"),        articles.out("cookies.txt"),
        QStringLiteral("--fresh")};
    QProcess checker;
    checker.start(QStringLiteral(CLI_PATH), args);
    QVERIFY(checker.waitForFinished(60000));
    QCOMPARE(checker.exitCode(), 0);
    const QString err = QString::fromUtf8(checker.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("3 articles, 1 done before, 2 to check")), qPrintable(err));
    QCOMPARE(baidu.queries.load(), 4); // a once (by the window), b twice, c once

    FakeBaidu again;
    Window whole(again, articles, "whole");
    QTest::mouseClick(whole.button(), Qt::LeftButton);
    QTRY_COMPARE(whole.state(2), QStringLiteral("完成"));
    QTRY_VERIFY(!whole.window->running());
    const auto summary = [](const QString& folder) {
        return readAll(std::filesystem::path(folder.toStdString()) / "summary.csv");
    };
    QCOMPARE(summary(w.window->outFolder()), summary(whole.window->outFolder()));

    // And back: the window opens the folder the checker finished and finds every article done.
    Window reopened(again, articles, "out");
    QTest::mouseClick(reopened.button(), Qt::LeftButton);
    QTRY_VERIFY(!reopened.window->running());
    QTRY_COMPARE(reopened.state(2), QStringLiteral("已完成（上次）"));
    QCOMPARE(again.queries.load(), 3);
#endif
}

// The report of a double-clicked row is a local file: the window as the program makes it (its own
// or the main window's) hands its file: address to the desktop, which opens it.
void BatchWindowTest::doubleClickOpensTheReportWithTheDesktop() {
    ScratchDir dir;
    const std::string out = dir.file("out");
    const std::string report = batchReportPath(out, "第二篇.txt", "html");
    std::filesystem::create_directories(std::filesystem::path(report).parent_path());
    writeFile(report, "<html></html>");
    std::unique_ptr<MainWindow> main;
    const std::vector<std::pair<const char*, std::function<BatchWindow*()>>> windows = {
        {"its own", [] { return new BatchWindow(BatchWindowOptions{}); }},
        {"the main window's",
         [&] {
             MainWindowOptions options;
             options.settingsPath = dir.file("settings.ini");
             options.libraryLocation = dir.file("library.sqlite");
             options.advertAddress = QStringLiteral("about:blank");
             options.opener = [](const QString&) {}; // the web's opener: no report goes there
             main = std::make_unique<MainWindow>(std::move(options));
             return main->openBatchWindow();
         }},
    };
    for (const auto& [name, make] : windows) {
        DesktopOpener desktop(QStringLiteral("file"));
        QPointer<BatchWindow> window = make();
        window->setOutFolder(QString::fromStdString(out));
        window->show();
        showFinishedArticles(*window, std::vector<bool>(allEngineProfiles().size(), true));
        auto* table = window->findChild<QTableWidget*>(QStringLiteral("表格_批量"));
        const QRect cell = table->visualItemRect(table->item(1, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(desktop.opened.size(), 1);
        QVERIFY2(desktop.opened.first().toLocalFile() == QString::fromStdString(report), name);
        if (!main)
            delete window.data();
    }
}

// At its size as it opens, the table shows a column for each engine ticked (or holding a value),
// each wide enough for its values, and 状态 in sight; the columns follow the ticks.
void BatchWindowTest::columnsOfTheTickedEnginesOnly() {
    const EngineTable& profiles = allEngineProfiles();
    std::vector<bool> ticked(profiles.size(), false);
    ticked[0] = true;
    ticked[profiles.size() - 1] = true;
    BatchWindowOptions options;
    options.profiles = profiles;
    options.ticked = ticked;
    BatchWindow window(std::move(options));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    showFinishedArticles(window, ticked);
    auto* table = window.findChild<QTableWidget*>(QStringLiteral("表格_批量"));
    // What the column's cells need (public on the view's base).
    const auto needed = [view = static_cast<QAbstractItemView*>(table)](int column) {
        return view->sizeHintForColumn(column);
    };
    const auto engineColumn = [](std::size_t e) { return BatchEngineColumn + static_cast<int>(e); };
    const auto checkColumns = [&](const std::vector<bool>& shown) {
        for (std::size_t e = 0; e < profiles.size(); ++e)
            QVERIFY2(table->isColumnHidden(engineColumn(e)) == !shown[e], profiles[e].key.c_str());
        for (int column = 1; column < table->columnCount(); ++column) {
            if (table->isColumnHidden(column))
                continue;
            QVERIFY2(table->columnWidth(column) >= needed(column), qPrintable(QString::number(column)));
            QVERIFY(table->columnWidth(column) >= table->horizontalHeader()->sectionSizeHint(column));
        }
        const int state = window.stateColumn();
        QVERIFY(table->columnViewportPosition(state) + table->columnWidth(state) <= table->viewport()->width());
        QVERIFY(table->columnWidth(0) > 0);
    };
    QTRY_VERIFY(table->columnWidth(engineColumn(0)) >= needed(engineColumn(0)));
    checkColumns(ticked);
    // A tick shows its engine's column; an unticked engine holding values keeps its column.
    auto* second = window.findChild<QCheckBox*>(QString::fromUtf8(profiles[1].captions.batchCheckBoxName));
    second->setChecked(true);
    std::vector<bool> shown = ticked;
    shown[1] = true;
    checkColumns(shown);
    second->setChecked(false);
    window.findChild<QCheckBox*>(QString::fromUtf8(profiles[0].captions.batchCheckBoxName))->setChecked(false);
    shown[1] = false;
    checkColumns(shown);
}

GUI_TEST_MAIN(BatchWindowTest)
#include "batch_window_test.moc"
