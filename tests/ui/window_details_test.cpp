// Details a user meets in the window: segment cells on one line, values that show whole, Chinese
// captions on every button and in Qt's own menus, a quiet browser box when its page cannot be had,
// and where the settings file lives.

#include "gui_test_support.h"

#include "checks/check_run.h"
#include "config/check_settings.h"
#include "ui/chinese_ui.h"
#include "ui/fitting_label.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/result_grid.h"
#include "ui/run_link.h"
#include "ui/settings_window.h"
#include "ui/sources_tab.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

#include <unistd.h>

namespace {

std::unique_ptr<MainWindow> quietWindow(const QTemporaryDir& dir, const QString& advertAddress) {
    MainWindowOptions options;
    options.settingsPath = QDir(dir.path()).filePath(QString::fromUtf8(SettingsFileName)).toStdString();
    options.opener = [](const QString&) {
    };
    options.advertAddress = advertAddress;
    return std::make_unique<MainWindow>(std::move(options));
}

// The text a tooltip shows: Qt renders it as rich text when it looks like markup.
QString shownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

} // namespace

class WindowDetailsTest : public QObject {
    Q_OBJECT
private slots:
    void rowsOfABurstGoInTogether();
    void segmentCell_data();
    void segmentCell();
    void toolTipsShowTextAsIs_data();
    void toolTipsShowTextAsIs();
    void fittingLabel_data();
    void fittingLabel();
    void messageBoxCaptions_data();
    void messageBoxCaptions();
    void qtTextsInChinese();
    void quietBrowserBox();
    void settingsLocation();
    void advertKeepsTheNativeWindow();
};

void WindowDetailsTest::rowsOfABurstGoInTogether() {
    // A long check's rows written in a burst, as a run writes them, reach the table in one insertion:
    // each insertion costs the accessibility interface a pass over every cell it knows.
    ResultGrid grid;
    grid.resize(676, 252);
    grid.setUpGrid();
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy inserted(grid.table()->model(), &QAbstractItemModel::rowsInserted);
    constexpr int Rows = 500;
    for (int r = 1; r <= Rows; ++r) {
        QVERIFY(grid.appendRow(QString::number(r), r));
        grid.setCellText(r, 1, QStringLiteral("第%1段").arg(r));
        if (r % 2 == 0) {
            grid.setCellNumber(r, 2, 1);
            grid.setCellText(r, 3, QStringLiteral("http://127.0.0.1/s?wd=%1").arg(r));
            grid.setCellTextColour(r, 3, r, 3, AddressColour);
        }
        QCOMPARE(grid.rowCount(), r + 1);
    }
    QTRY_COMPARE(grid.table()->rowCount(), Rows);
    QCOMPARE(inserted.size(), 1);
    for (int r : {1, 2, Rows}) {
        QCOMPARE(grid.cellText(r, 0), QString::number(r));
        QCOMPARE(grid.cellText(r, 1), QStringLiteral("第%1段").arg(r));
        QCOMPARE(grid.cellText(r, 2), r % 2 == 0 ? QStringLiteral("1") : QString());
        QCOMPARE(grid.cellTextColour(r, 3), r % 2 == 0 ? AddressColour : 0u);
    }
    // Rows appended after that, and a row inserted among them, keep their order.
    grid.appendRow(QStringLiteral("end"), 0);
    grid.appendRow(QStringLiteral("middle"), 2);
    QCOMPARE(grid.cellText(2, 0), QStringLiteral("middle"));
    QCOMPARE(grid.cellText(Rows + 2, 0), QStringLiteral("end"));
    // A clear drops rows that never reached the table too.
    grid.appendRow(QStringLiteral("x"), 0);
    grid.clearGrid();
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(grid.table()->rowCount(), 0);
}

void WindowDetailsTest::segmentCell_data() {
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("shown");
    const QString mark{QChar(LineBreakMark)};
    QTest::newRow("no break") << QStringLiteral("春天的早晨空气清新") << QStringLiteral("春天的早晨空气清新");
    QTest::newRow("starts at a line end") << QStringLiteral("。\r\n\u3000\u3000第二段开始")
                                          << QStringLiteral("。") + mark + QStringLiteral("\u3000\u3000第二段开始");
    QTest::newRow("two breaks") << QStringLiteral("一\r\n\r\n二")
                                << QStringLiteral("一") + mark + mark + QStringLiteral("二");
    QTest::newRow("bare LF and CR") << QStringLiteral("一\n二\r三")
                                    << QStringLiteral("一") + mark + QStringLiteral("二") + mark + QStringLiteral("三");
}

void WindowDetailsTest::segmentCell() {
    QFETCH(QString, segment);
    QFETCH(QString, shown);
    ResultGrid grid;
    grid.resize(676, 252);
    grid.setUpGrid();
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.appendRow(QStringLiteral("1"), 1);
    grid.setCellText(1, 1, segment);
    grid.setCellText(1, 3, QStringLiteral("http://127.0.0.1/s?wd=1"));

    // The cell keeps the segment; it is drawn on one line, and its tooltip is the whole segment.
    QCOMPARE(grid.cellText(1, 1), segment);
    QTableWidget* table = grid.table();
    const QModelIndex index = table->model()->index(0, 0);
    auto* delegate = qobject_cast<QStyledItemDelegate*>(table->itemDelegateForIndex(index));
    QVERIFY(delegate);
    QCOMPARE(delegate->displayText(index.data(), QLocale()), shown);
    QString tooltip = segment;
    tooltip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), tooltip);
    // Other columns draw their text as it is and have no tooltip of their own.
    const QModelIndex address = table->model()->index(0, 2);
    QCOMPARE(address.data(Qt::ToolTipRole), QVariant());

    // Copying the cell gives the segment exactly, line breaks included.
    table->setCurrentIndex(index);
    table->setFocus();
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(table, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), segment);

    // A text the user edits in gets its own tooltip.
    grid.setCellText(1, 1, QStringLiteral("改过的"));
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), QStringLiteral("改过的"));
}

void WindowDetailsTest::toolTipsShowTextAsIs_data() {
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << QStringLiteral("春天的早晨_诗歌网");
    QTest::newRow("tags") << QStringLiteral("<b>春天</b>的早晨 <i>诗歌</i>");
    QTest::newRow("an image and a link") << QStringLiteral("<img src=\"x.png\"><a href=\"http://x/\">标题</a>");
    QTest::newRow("entities") << QStringLiteral("<p>A &amp; B &lt;C&gt; &nbsp;&#20013;");
    QTest::newRow("line breaks and spaces") << QStringLiteral("<h1>第一行</h1>\n\n  第二行  <br>尾");
}

// A title from a results page goes into the 来源 cell's and the 来源 tab's tooltips, a segment into
// the 文本 cell's: each tooltip shows the text as it is, tags and entities included.
void WindowDetailsTest::toolTipsShowTextAsIs() {
    QFETCH(QString, title);
    const QString link = QStringLiteral("http://127.0.0.1/a?x=1&y=<2>");
    ResultGrid grid;
    grid.setUpGrid();
    grid.appendRow(QStringLiteral("1"), 1);
    grid.setCellText(1, 1, title);
    grid.setCellText(1, 4, title);
    grid.setCellLink(1, 4, link);
    QTableWidget* table = grid.table();
    QCOMPARE(shownToolTip(table->model()->index(0, 0).data(Qt::ToolTipRole).toString()), title);
    QCOMPARE(shownToolTip(table->model()->index(0, 3).data(Qt::ToolTipRole).toString()),
             title + QStringLiteral("\n") + link);

    SourcesTab sources;
    ArticleSource source;
    source.result.title = toGbk(title);
    source.address = toGbk(link);
    source.site = toGbk(title);
    source.rows = {1};
    sources.setSources({source}, [](const std::string&) { return QStringLiteral("百度"); });
    QCOMPARE(shownToolTip(sources.table()->item(0, SourceTitleColumn)->toolTip()), title + QStringLiteral("\n") + link);
    QCOMPARE(shownToolTip(sources.table()->item(0, SourceSiteColumn)->toolTip()), title);
    // A text that is no markup is its own tooltip.
    if (!Qt::mightBeRichText(title))
        QCOMPARE(plainToolTip(title), title);
}

void WindowDetailsTest::fittingLabel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("shrunk");
    QTest::newRow("fits") << QStringLiteral("0%") << 54 << false;
    QTest::newRow("too wide") << QStringLiteral("66.67%*") << 40 << true;
    QTest::newRow("empty") << QString() << 0 << false;
}

void WindowDetailsTest::fittingLabel() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, shrunk);
    FittingLabel label(text);
    QFont font = label.font();
    font.setPixelSize(16);
    font.setBold(true);
    label.setFont(font);
    label.setIndent(0);
    label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label.setLineWidth(1);
    label.resize(width + 2, 32);
    QCOMPARE(label.textArea().width(), width);
    const QFont shown = label.shownFont();
    QCOMPARE(shown.pixelSize() < 16, shrunk);
    QCOMPARE(label.font().pixelSize(), 16); // the label's own font stays the design's
    QCOMPARE(label.text(), text);
    if (!text.isEmpty())
        QVERIFY(textExtent(shown, text) <= width);
}

void WindowDetailsTest::messageBoxCaptions_data() {
    QTest::addColumn<bool>("withCancel");
    QTest::newRow("OK") << false;
    QTest::newRow("OK and Cancel") << true;
}

void WindowDetailsTest::messageBoxCaptions() {
    QFETCH(bool, withCancel);
    QTemporaryDir dir;
    auto window = quietWindow(dir, QStringLiteral("about:blank"));
    window->show();
    auto answer = std::make_shared<PendingAnswer>();
    window->showRunBox(QStringLiteral("百度可能暂时屏蔽本机搜索"), QStringLiteral("百度提示"), withCancel, answer);
    auto* box = window->findChild<QMessageBox*>();
    QVERIFY(box);
    QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    if (withCancel)
        QCOMPARE(box->button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    else
        QCOMPARE(box->button(QMessageBox::Cancel), nullptr);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QCOMPARE(answer->wait(), true);
}

void WindowDetailsTest::qtTextsInChinese() {
    QVERIFY(installQtChineseTranslations(*QCoreApplication::instance()));
    // Standard buttons, the context menus of the article box and of the settings window's boxes,
    // and the file dialog.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Save"), QStringLiteral("保存"));
    QPlainTextEdit edit(QStringLiteral("文章"));
    QLineEdit line(QStringLiteral("38"));
    for (QMenu* menu : {edit.createStandardContextMenu(), line.createStandardContextMenu()}) {
        const QStringList texts = menuTexts(menu);
        delete menu;
        const QString all = texts.join(u'|');
        QVERIFY2(all.contains(QStringLiteral("复制")) && all.contains(QStringLiteral("粘贴")), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("Copy")) && !all.contains(QStringLiteral("Paste")), qPrintable(all));
    }
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList captions;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        captions.append(button->text());
    QVERIFY2(captions.join(u'|').contains(QStringLiteral("取消")), qPrintable(captions.join(u'|')));
}

void WindowDetailsTest::quietBrowserBox() {
    // A port that refuses: the page cannot be had.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QTemporaryDir dir;
    const QString address = QStringLiteral("http://127.0.0.1:%1/yuanchuangdu.html").arg(port);
    auto window = quietWindow(dir, address);
    window->show();
    // The view comes after the window's first paint; its first load may be over before a spy could
    // see it, so the page is loaded once more.
    QTRY_VERIFY(window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1")));
    auto* browser = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    QSignalSpy finished(browser, &QWebEngineView::loadFinished);
    browser->reload();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    QCOMPARE(finished.first().first().toBool(), false);
    QString html;
    bool got = false;
    browser->page()->toHtml([&](const QString& text) {
        html = text;
        got = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(got, 10000);
    // No error page of the browser's, no message: nothing but an empty page.
    QVERIFY2(!html.contains(QStringLiteral("ERR_")), qPrintable(html.left(300)));
    QVERIFY2(!html.contains(QStringLiteral("<div")), qPrintable(html.left(300)));
}

void WindowDetailsTest::settingsLocation() {
    QTemporaryDir dir;
    const QString program = QDir(dir.path()).filePath(QStringLiteral("bin"));
    const QString user = QDir(dir.path()).filePath(QStringLiteral("config/originality"));
    QVERIFY(QDir().mkpath(program));
    const QString file = QString::fromUtf8(SettingsFileName);
    // A folder the program can write: beside the executable.
    QCOMPARE(QString::fromStdString(settingsPathIn(program, user)), QDir(program).filePath(file));
    QVERIFY(!QDir(user).exists());
    // A folder it cannot write (here: one that does not exist): the user's folder, made ready.
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("usr/bin"));
    QCOMPARE(QString::fromStdString(settingsPathIn(missing, user)), QDir(user).filePath(file));
    QVERIFY(QDir(user).exists());
    if (geteuid() != 0) { // root may write anywhere
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        QCOMPARE(QString::fromStdString(settingsPathIn(program, user)), QDir(user).filePath(file));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
}

// The advert's web view comes after the first paint. It must not make the main window replace its
// native window: that loses the maximised state (and flickers), and a restore could no longer put
// the window at a quarter of the screen.
void WindowDetailsTest::advertKeepsTheNativeWindow() {
    QTemporaryDir dir;
    auto window = quietWindow(dir, QStringLiteral("about:blank"));
    window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const WId id = window->winId();
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QTRY_VERIFY(window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1")));
    auto* browser = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    QSignalSpy finished(browser, &QWebEngineView::loadFinished);
    browser->reload();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    QTest::qWait(500);
    QCOMPARE(window->winId(), id);
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QVERIFY(window->isVisible());
    // Under X the grid lays out its row header after its first resize: 来源 still takes exactly the
    // room the other columns leave (at least its own width), so that a wide grid never scrolls
    // sideways.
    auto* grid = window->findChild<ResultGrid*>(QString::fromUtf8(engineProfiles()[0].captions.gridName));
    const int others = grid->columnWidth(TextColumn) + grid->columnWidth(HitsColumn) + grid->columnWidth(AddressColumn);
    QTRY_COMPARE(grid->columnWidth(SourceColumn),
                 std::max(ResultGrid::SourceColumnWidth, grid->table()->viewport()->width() - others));
    if (grid->table()->viewport()->width() >= others + ResultGrid::SourceColumnWidth)
        QCOMPARE(grid->table()->horizontalScrollBar()->maximum(), 0);

    // Restored, it goes to a quarter of the screen, its size kept. (An X server without a window
    // manager never resizes the window for its maximised state: there is nothing to restore.)
    const QSize maximised = window->size();
    window->showNormal();
    QTRY_VERIFY(!(window->windowState() & Qt::WindowMaximized));
    QCOMPARE(window->winId(), id);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    if (maximised == screen || maximised == QGuiApplication::primaryScreen()->availableSize())
        QTRY_COMPARE(window->pos(), QPoint(screen.width() / 4, screen.height() / 4));
    else
        qInfo("the platform did not maximise the window: no restore to place");
}

GUI_TEST_MAIN(WindowDetailsTest)
#include "window_details_test.moc"
