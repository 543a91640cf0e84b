// What the window gives the user after a check: the engine's segments marked in the article, the
// passage of a row on a click, progress in the tabs while the runs go on, and the report saved as a
// file. Runs go against a results server on 127.0.0.1.

#include "gui_test_support.h"

#include "checks/check_run.h"
#include "checks/report_marks.h"
#include "config/check_settings.h"
#include "config/settings_file.h"
#include "text/codepage.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/sources_tab.h"
#include "ui/tab_progress.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QXmlStreamReader>

#include <atomic>
#include <memory>

namespace {

// Baidu's answers depend on the segment: one with 丙 gets an empty page (the block question, which
// the test answers OK: the segment goes unchecked), one with 丁 its text reworded (every fifth
// character swapped, two marked), one with 甲 its own text highlighted twice, one
// with 乙 a highlight found nowhere in the article (original), any other its text highlighted once.
// Sogou finds every segment original.
class MarkingServer {
public:
    MarkingServer()
        : server_(LoopbackServer::everyGet(
              [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); })) {}
    ~MarkingServer() { gate_.open(); }

    std::string host() const { return server_.host(); }
    void holdBaidu() { hold_ = true; }
    void releaseBaidu() {
        hold_ = false;
        gate_.open();
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/s") {
            if (hold_)
                gate_.pass();
            const std::string query = request.get_param_value("wd"); // code page 936
            auto holds = [&](const char* utf8) {
                return query.find(utf8ToGbk(utf8)) != std::string::npos;
            };
            std::string page;
            if (holds("丙"))
                page = "";
            else if (holds("丁"))
                page = "<em>" + query.substr(0, 4) + "</em>" + reworded(query);
            else if (holds("甲"))
                page = "<em>" + query + "</em> ... <em>" + query + "</em>";
            else if (holds("乙"))
                page = "<em>" + utf8ToGbk("与本文毫无关系的另外一段话") + "</em>";
            else
                page = "<em>" + query + "</em>";
            response.set_content(page.empty() ? page
                                              : "<html><body><div id=\"content_left\"><ul class=\"result\"><li>" +
                                                    page + "</li></ul></div></body></html>",
                                 "text/html; charset=gbk");
        } else {
            response.set_content(
                "<html><div class=\"results\"><div id=\"rso\"><div class=\"vrwrap g\"><em><!--red_beg-->与本文毫无关系的另外一段话"
                "<!--red_end--></em></div></div></html>",
                "text/html; charset=utf-8");
        }
    }

    // The text with every fifth character swapped: no six in a row are left of it.
    static std::string reworded(const std::string& gbkText) {
        std::string out;
        int n = 0;
        for (std::size_t at = 0; at < gbkText.size();) {
            const std::size_t width = static_cast<unsigned char>(gbkText[at]) >= 0x80 ? 2 : 1;
            out += ++n % 5 == 0 ? utf8ToGbk("某") : gbkText.substr(at, width);
            at += width;
        }
        return out;
    }

    std::atomic<bool> hold_{false};
    Gate gate_;
    LoopbackServer server_; // last: stopped first
};

// The Chinese characters of a text: ASCII, line and paragraph separators, full-width spaces, U+FFFD
// and the halves of a surrogate pair left out. What a passage in the article and its segment have in common.
QString chinese(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c.unicode() >= 0x80 && c.unicode() != 0xFFFD && c != QChar::ParagraphSeparator && c.unicode() != 0x3000 &&
            !c.isSurrogate())
            out += c;
    }
    return out;
}

bool isPassageEdge(QChar c) {
    return c.unicode() >= 0x80 && c != QChar::ParagraphSeparator && c.unicode() != 0x3000;
}

// The window's article: ASCII words and separator text between Chinese passages, a full-width
// indent, full-width letters and digits, and (in the clipboard) CR LF line ends.
const QString MixedArticle = QStringLiteral("标题：甲级春天的故事 Spring story\r\n\r\n"
                                            "　　第一段 -- ASCII words here, 然后是中文乙字的句子。\r\n"
                                            " ---- separator ---- \r\n"
                                            "　　ＡＢＣ全角字母丙和１２３数字，继续写一些文字凑够长度。\r\n"
                                            "最后一行 😀 普通的文字结尾，再加几个字。");

} // namespace

class ReportWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void marksCoverTheSegmentsWithHits();
    void marksFollowTabsAndGoOnEdit();
    void rewordingsShowApart();
    void textCellSelectsPassage();
    void newCheckRemovesMarks();
    void progressInTabs();
    void exportLinkBesideSettings_data();
    void exportLinkBesideSettings();
    void exportDialogAndNotices();
    void exportHtml();
    void exportFailureLeavesNothing();
    void exportJsonAndCsvAsTheCommandLine();

private:
    void makeWindow();
    // Pastes the article as the clipboard holds it, runs Baidu and Sogou, answers every question OK.
    void runCheck(const QString& article = MixedArticle);
    // Answers every question OK until the runs have ended.
    void finishCheck();
    QPlainTextEdit* articleBox() const {
        return window_->findChild<QPlainTextEdit*>(QStringLiteral("编辑框_待检测原创度内容"));
    }
    QTabWidget* tabs() const { return window_->findChild<QTabWidget*>(QStringLiteral("选择夹1")); }
    void clickCell(EngineId engine, int row, int column);
    QList<QMessageBox*> openBoxes() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<MarkingServer> server_;
    QStringList opened_;
    std::unique_ptr<MainWindow> window_;
};

void ReportWindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    server_ = std::make_unique<MarkingServer>();
    opened_.clear();
}

void ReportWindowTest::cleanup() {
    window_.reset();
    server_.reset();
    dir_.reset();
}

void ReportWindowTest::makeWindow() {
    MainWindowOptions options;
    for (EngineProfile& profile : options.profiles) {
        profile.searchHost = server_->host();
        profile.scheme = "http";
    }
    options.settingsPath = QDir(dir_->path()).filePath(QString::fromUtf8(SettingsFileName)).toStdString();
    // Segments of 10 characters, so that a short article has many.
    QVERIFY(writeSetting(options.settingsPath, settingKeys()[0].key, "10"));
    options.opener = [this](const QString& address) {
        opened_.append(address);
    };
    options.advertAddress = QStringLiteral("about:blank");
    window_ = std::make_unique<MainWindow>(std::move(options));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

QList<QMessageBox*> ReportWindowTest::openBoxes() const {
    QList<QMessageBox*> boxes;
    for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
        if (box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

void ReportWindowTest::runCheck(const QString& article) {
    for (const EngineProfile& profile : engineProfiles()) {
        const bool tick = profile.id == EngineId::Baidu || profile.id == EngineId::Sogou;
        window_->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->setChecked(tick);
    }
    QGuiApplication::clipboard()->setText(article);
    window_->pasteArticle();
    window_->startChecks();
    finishCheck();
}

void ReportWindowTest::finishCheck() {
    QElapsedTimer clock;
    clock.start();
    while (window_->checking() && clock.elapsed() < 20000) {
        for (QMessageBox* box : openBoxes())
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTest::qWait(20);
    }
    QVERIFY(!window_->checking());
}

void ReportWindowTest::clickCell(EngineId engine, int row, int column) {
    QTableWidget* table = window_->grid(QString::fromUtf8(engineProfiles()[static_cast<std::size_t>(engine)].captions.gridName))->table();
    const QRect cell = table->visualRect(table->model()->index(row - 1, column - 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// After the check, the article box marks exactly the passages of Baidu's segments with hits (and
// the unchecked one), in the colour of their hit count; the text, its undo history and what is
// copied stay as they were.
void ReportWindowTest::marksCoverTheSegmentsWithHits() {
    makeWindow();
    runCheck();
    const EngineReport& baidu = window_->engineReport(EngineId::Baidu);
    QVERIFY(baidu.finished);
    QCOMPARE(baidu.summary.outcome, RunOutcome::Scored);
    // The article gives every kind of segment.
    std::map<std::optional<MarkKind>, int> kinds;
    for (const SegmentResult& segment : baidu.segments)
        ++kinds[segmentMark(segment)];
    QVERIFY(kinds[MarkKind::OneHit] > 0 && kinds[MarkKind::SeveralHits] > 0 && kinds[MarkKind::Unchecked] > 0 &&
            kinds[std::nullopt] > 0);

    QPlainTextEdit* box = articleBox();
    const QString text = box->toPlainText();
    const int undoSteps = box->document()->availableUndoSteps();
    const QList<QTextEdit::ExtraSelection> marks = box->extraSelections();
    std::vector<const SegmentResult*> marked;
    for (const SegmentResult& segment : baidu.segments) {
        if (segmentMark(segment))
            marked.push_back(&segment);
    }
    QCOMPARE(static_cast<std::size_t>(marks.size()), marked.size());
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const QString passage = marks[static_cast<qsizetype>(i)].cursor.selectedText();
        QVERIFY2(!passage.isEmpty(), qPrintable(QString::number(marked[i]->row)));
        QCOMPARE(chinese(passage), chinese(fromGbk(marked[i]->text)));
        QVERIFY2(isPassageEdge(passage.front()) && isPassageEdge(passage.back()), qPrintable(passage));
        const QColor background = marks[static_cast<qsizetype>(i)].format.background().color();
        QCOMPARE(background.rgb() & 0xFFFFFF, markColour(*segmentMark(*marked[i])));
    }
    // A passage may hold ASCII words between its Chinese ones.
    QVERIFY(std::any_of(marks.begin(), marks.end(), [](const QTextEdit::ExtraSelection& mark) {
        const QString passage = mark.cursor.selectedText();
        return std::any_of(passage.begin(), passage.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
    }));

    QCOMPARE(box->toPlainText(), text);
    QCOMPARE(box->document()->availableUndoSteps(), undoSteps);
    QVERIFY(!box->document()->toHtml().contains(QStringLiteral("background")));
    window_->copyArticle();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasHtml());
}

// A segment that a result holds reworded: its own colour in the article, 改写 in its row with the
// result as its source, and the value counting rewordings under Baidu's value, which stays the
// literal rule's.
void ReportWindowTest::rewordingsShowApart() {
    makeWindow();
    const std::string settings = QDir(dir_->path()).filePath(QString::fromUtf8(SettingsFileName)).toStdString();
    QVERIFY(writeSetting(settings, settingKeys()[0].key, "20"));
    runCheck(QStringLiteral("丁香花开在院子里，香气飘满了整条街道，孩子们在树下追逐嬉戏，老人们坐在门口聊天。"));
    const EngineReport& baidu = window_->engineReport(EngineId::Baidu);
    QCOMPARE(baidu.segments.size(), std::size_t{2});
    QVERIFY(baidu.segments[0].reworded);
    QCOMPARE(baidu.segments[0].hits, 0);
    QCOMPARE(segmentMark(baidu.segments[0]), std::optional<MarkKind>(MarkKind::Reworded));
    QCOMPARE(baidu.segments[1].hits, 1);

    const EngineCaptions& captions = engineProfiles()[static_cast<std::size_t>(EngineId::Baidu)].captions;
    ResultGrid* grid = window_->grid(QString::fromUtf8(captions.gridName));
    QCOMPARE(grid->cellText(1, HitsColumn), QStringLiteral("改写"));
    QCOMPARE(grid->cellTextColour(1, HitsColumn), RewordedColour);
    QCOMPARE(grid->cellText(2, HitsColumn), QStringLiteral("1"));

    auto* value = window_->findChild<QLabel*>(QString::fromUtf8(captions.valueLabelName));
    QVERIFY(value);
    QCOMPARE(value->text(), QStringLiteral("50%"));
    auto* reworded = value->findChild<QLabel*>(value->objectName() + QStringLiteral("_改写后"));
    QVERIFY(reworded);
    QVERIFY(reworded->isVisible());
    QCOMPARE(reworded->text(), QStringLiteral("改写后 0%"));
    QVERIFY(value->contentsRect().contains(reworded->geometry()));
    QVERIFY(value->toolTip().contains(QStringLiteral("1 段为改写")));

    QTRY_COMPARE(articleBox()->extraSelections().size(), 2);
    const QList<QTextEdit::ExtraSelection> marks = articleBox()->extraSelections();
    QCOMPARE(marks[0].format.background().color().rgb() & 0xFFFFFF, markColour(MarkKind::Reworded));
    QCOMPARE(marks[1].format.background().color().rgb() & 0xFFFFFF, markColour(MarkKind::OneHit));
}

void ReportWindowTest::marksFollowTabsAndGoOnEdit() {
    makeWindow();
    runCheck();
    QPlainTextEdit* box = articleBox();
    const qsizetype baiduMarks = box->extraSelections().size();
    QVERIFY(baiduMarks > 0);
    // Sogou found every segment original: no marks on its tab, Baidu's again on Baidu's.
    tabs()->setCurrentIndex(3);
    QCOMPARE(box->extraSelections().size(), 0);
    tabs()->setCurrentIndex(1); // Google did not run
    QCOMPARE(box->extraSelections().size(), 0);
    tabs()->setCurrentIndex(0);
    QCOMPARE(box->extraSelections().size(), baiduMarks);

    // An edit removes them; they do not come back for this check.
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, QStringLiteral("x"));
    QCOMPARE(box->extraSelections().size(), 0);
    tabs()->setCurrentIndex(3);
    tabs()->setCurrentIndex(0);
    QCOMPARE(box->extraSelections().size(), 0);
    clickCell(EngineId::Baidu, 2, 1);
    QVERIFY(!box->textCursor().hasSelection());
}

void ReportWindowTest::textCellSelectsPassage() {
    makeWindow();
    runCheck();
    QPlainTextEdit* box = articleBox();
    const EngineReport& baidu = window_->engineReport(EngineId::Baidu);
    for (int row : {1, 3, static_cast<int>(baidu.segments.size())}) {
        clickCell(EngineId::Baidu, row, 1);
        const QString selected = box->textCursor().selectedText();
        QCOMPARE(chinese(selected), chinese(fromGbk(baidu.segments[static_cast<std::size_t>(row - 1)].text)));
        // In view: the selection's end lies inside the box's viewport.
        const QRect end = box->cursorRect();
        QVERIFY(box->viewport()->rect().intersects(end));
    }
    QCOMPARE(opened_, QStringList());
    // The 搜索 cell still opens its address.
    clickCell(EngineId::Baidu, 1, 3);
    QCOMPARE(opened_.size(), 1);
}

void ReportWindowTest::newCheckRemovesMarks() {
    makeWindow();
    runCheck();
    QVERIFY(!articleBox()->extraSelections().isEmpty());
    server_->holdBaidu();
    window_->startChecks();
    QVERIFY(window_->checking());
    QCOMPARE(articleBox()->extraSelections().size(), 0);
    server_->releaseBaidu();
    finishCheck();
    QVERIFY(!articleBox()->extraSelections().isEmpty());
}

// While a run goes on its tab shows the segment under way and the number of segments; at its end
// the plain name again.
void ReportWindowTest::progressInTabs() {
    QCOMPARE(TabProgress::caption(QStringLiteral("百度"), 12, 79), QStringLiteral("百度 12/79"));
    makeWindow();
    server_->holdBaidu();
    for (const EngineProfile& profile : engineProfiles()) {
        window_->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))
            ->setChecked(profile.id == EngineId::Baidu);
    }
    articleBox()->setPlainText(QStringLiteral("春天的早晨空气清新，鸟儿在枝头欢快地歌唱").repeated(2)); // 4 segments
    window_->startChecks();
    QTRY_COMPARE(tabs()->tabText(0), QStringLiteral("百度 1/4"));
    QCOMPARE(tabs()->tabText(3), QStringLiteral("搜狗"));
    QCOMPARE(window_->label(QString::fromUtf8(engineProfiles()[0].captions.valueLabelName))->text(), QString());
    server_->releaseBaidu();
    QTRY_VERIFY(!window_->checking());
    QCOMPARE(tabs()->tabText(0), QStringLiteral("百度"));
    QTest::qWait(2 * TabProgress::RefreshInterval.count());
    QCOMPARE(tabs()->tabText(0), QStringLiteral("百度"));
}

void ReportWindowTest::exportLinkBesideSettings_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("design width 1001") << 1001;
    QTest::newRow("narrow window 600") << 600;
    QTest::newRow("very narrow window 150") << 150;
}

// 导出报告 stands right before 参数设置 in the same style; both stay inside the window.
void ReportWindowTest::exportLinkBesideSettings() {
    QFETCH(int, width);
    const MainLayout layout = layoutMainWindow(width, 674);
    QCOMPARE(layout.exportLinkLeft + LinkWidth, layout.settingsLinkLeft);
    QVERIFY(layout.exportLinkLeft >= 0);
    if (width >= 1001)
        QCOMPARE(layout.settingsLinkLeft, SettingsLinkLeft);
    else
        QVERIFY(layout.settingsLinkLeft + LinkWidth <= width || layout.exportLinkLeft == 0);

    makeWindow();
    window_->showNormal();
    const QSize frame = window_->frameGeometry().size() - window_->size();
    window_->resize(width - frame.width(), 674 - frame.height());
    QLabel* settings = window_->label(QStringLiteral("标签1"));
    QLabel* exportLink = window_->label(QStringLiteral("标签_导出报告"));
    QVERIFY(exportLink);
    QCOMPARE(exportLink->text(), QStringLiteral("导出报告"));
    QCOMPARE(exportLink->geometry(), QRect(layout.exportLinkLeft, 0, LinkWidth, LinkHeight));
    QCOMPARE(settings->geometry(), QRect(layout.settingsLinkLeft, 0, LinkWidth, LinkHeight));
    QCOMPARE(exportLink->font(), settings->font());
    QCOMPARE(exportLink->palette().color(QPalette::WindowText), settings->palette().color(QPalette::WindowText));
    QCOMPARE(exportLink->cursor().shape(), Qt::PointingHandCursor);
}

void ReportWindowTest::exportDialogAndNotices() {
    makeWindow();
    // Nothing to export yet: a notice instead of a dialog.
    QTest::mousePress(window_->label(QStringLiteral("标签_导出报告")), Qt::LeftButton);
    QTRY_COMPARE(openBoxes().size(), 1);
    QVERIFY(openBoxes().first()->text().contains(QStringLiteral("还没有检测结果")));
    openBoxes().first()->close();
    QVERIFY(!window_->findChild<QFileDialog*>());

    runCheck();
    QTest::mousePress(window_->label(QStringLiteral("标签_导出报告")), Qt::LeftButton);
    auto* dialog = window_->findChild<QFileDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    // It opens in the user's documents (the home folder when there is none), never in the program's
    // own folder (bin/ when installed).
    const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(QDir(dialog->directory()).canonicalPath(),
             documents.exists() ? documents.canonicalPath() : QDir::home().canonicalPath());
    QVERIFY(QDir(dialog->directory()).canonicalPath() != QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    QCOMPARE(dialog->nameFilters(), reportFileFilters());
    QCOMPARE(reportFileFilters().size(), 3);
    // Choosing a file without a suffix saves it with the chosen type's suffix.
    const QString chosen = QDir(dir_->path()).filePath(QStringLiteral("报告"));
    dialog->selectFile(chosen);
    dialog->selectNameFilter(reportFileFilters()[0]);
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as the Save button does
    QTRY_VERIFY(QFileInfo::exists(chosen + QStringLiteral(".html")));

    // The next time it opens in the folder last used.
    QTRY_VERIFY(!window_->findChild<QFileDialog*>());
    QTest::mousePress(window_->label(QStringLiteral("标签_导出报告")), Qt::LeftButton);
    dialog = window_->findChild<QFileDialog*>();
    QVERIFY(dialog);
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir_->path()).canonicalPath());
    dialog->reject();
}

// The saved page is well-formed, holds every segment of both engines, and marks the article.
void ReportWindowTest::exportHtml() {
    makeWindow();
    runCheck();
    const QString path = QDir(dir_->path()).filePath(QStringLiteral("报告.html"));
    QVERIFY(window_->exportReport(path, ReportFileType::Html));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    QXmlStreamReader reader(html);
    int rows = 0;
    int sourceRows = 0;
    int marks = 0;
    bool inBody = false;
    QString table; // the class of the table being read: "segments" or "sources"
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QStringLiteral("table"))
            table = reader.attributes().value(QStringLiteral("class")).toString();
        if (reader.isStartElement() && reader.name() == QStringLiteral("tbody"))
            inBody = true;
        if (reader.isEndElement() && reader.name() == QStringLiteral("tbody"))
            inBody = false;
        if (reader.isStartElement() && reader.name() == QStringLiteral("tr") && inBody)
            ++(table == QStringLiteral("sources") ? sourceRows : rows);
        if (reader.isStartElement() && reader.name() == QStringLiteral("span") &&
            reader.attributes().value(QStringLiteral("title")).startsWith(QStringLiteral("第")))
            ++marks;
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    const EngineReport& baidu = window_->engineReport(EngineId::Baidu);
    const EngineReport& sogou = window_->engineReport(EngineId::Sogou);
    QCOMPARE(rows, static_cast<int>(baidu.segments.size() + sogou.segments.size()));
    // The report's sources are the window's 来源 tab's.
    QCOMPARE(sourceRows, static_cast<int>(window_->sourcesTab()->sources().size()));
    QCOMPARE(marks, static_cast<int>(articleBox()->extraSelections().size()));
    QVERIFY(html.contains("Spring story"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("报告.html")} + QStringList{QString::fromUtf8(SettingsFileName)});
}

// A file that cannot be written (its folder's path runs through a plain file, which stops root too)
// is reported in a message box naming the file and the cause, and nothing is left behind.
void ReportWindowTest::exportFailureLeavesNothing() {
    makeWindow();
    runCheck();
    QFile plain(QDir(dir_->path()).filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QStringList before = QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString path = QDir(dir_->path()).filePath(QStringLiteral("plain/报告.html"));
    QVERIFY(!window_->exportReport(path, ReportFileType::Html));
    QTRY_COMPARE(openBoxes().size(), 1);
    const QString message = openBoxes().first()->text();
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("路径中有一级不是文件夹")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Not a directory")), qPrintable(message));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QCOMPARE(QFileInfo(plain.fileName()).size(), 0);
}

// The JSON and CSV files hold what the command-line checker prints for the same check against the
// same engines; the CSV file begins with the byte-order mark that spreadsheet programs look for.
void ReportWindowTest::exportJsonAndCsvAsTheCommandLine() {
    makeWindow();
    runCheck();
    const QDir dir(dir_->path());
    QFile article(dir.filePath(QStringLiteral("article.txt")));
    QVERIFY(article.open(QIODevice::WriteOnly));
    const GbkText text = window_->articleText();
    article.write(text.data(), static_cast<qint64>(text.size()));
    article.close();
    const QString host = QString::fromStdString(server_->host());
    auto commandLine = [&](const QString& format) {
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1"));
        cli.setProcessEnvironment(environment);
        cli.start(QString::fromUtf8(CLI_PATH),
                  {QStringLiteral("--engines"), QStringLiteral("baidu,sogou"), QStringLiteral("--engine-host"),
                   QStringLiteral("baidu=") + host, QStringLiteral("--engine-host"), QStringLiteral("sogou=") + host,
                   QStringLiteral("--segment-length"), QStringLiteral("10"), QStringLiteral("--on-block"),
                   QStringLiteral("continue"), QStringLiteral("--encoding"), QStringLiteral("gbk"),
                   QStringLiteral("--fresh"), QStringLiteral("--format"), format, article.fileName()});
        if (!cli.waitForFinished(30000))
            return QByteArray("the command-line checker did not end");
        return cli.readAllStandardOutput();
    };
    auto exported = [&](ReportFileType type, const QString& name) {
        const QString path = dir.filePath(name);
        if (!window_->exportReport(path, type))
            return QByteArray("not written");
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("not readable");
    };
    const QByteArray json = exported(ReportFileType::Json, QStringLiteral("报告.json"));
    QVERIFY(json.startsWith("{"));
    // The same but for when each page was read: the checker read them again.
    auto readingTimesAside = [](QByteArray text) {
        static const QRegularExpression readAt(QStringLiteral("\"read_at\": \"[0-9T:Z-]+\""));
        return QString::fromUtf8(text).replace(readAt, QStringLiteral("\"read_at\": \"…\"")).toUtf8();
    };
    QVERIFY(json.contains("\"read_at\": \"20"));
    QCOMPARE(readingTimesAside(json), readingTimesAside(commandLine(QStringLiteral("json"))));
    const QByteArray csv = exported(ReportFileType::Csv, QStringLiteral("报告.csv"));
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"
                           "engine,"));
    QCOMPARE(csv.mid(3), commandLine(QStringLiteral("csv")));
}

GUI_TEST_MAIN(ReportWindowTest)
#include "report_window_test.moc"
