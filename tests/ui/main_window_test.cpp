// The main window driven through its controls, with the runs against a results server on
// 127.0.0.1.

#include "gui_test_support.h"

#include "browser/challenge_window.h"
#include "checks/check_run.h"
#include "config/check_settings.h"
#include "text/codepage.h"
#include "ui/fitting_label.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/sample_article.h"
#include "ui/settings_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <atomic>
#include <memory>

namespace {

// 100 Chinese characters: with the default 38 characters a segment, three segments (38, 38, 24).
QString testArticle() {
    return QStringLiteral("春天的早晨空气清新，鸟儿在枝头欢快地歌唱").repeated(5);
}

// Answers Baidu with a page highlighting the query itself (every segment a hit) and Sogou with a
// highlight found nowhere in the article (every segment original). While an engine is blocked it
// gets an empty page, which its run answers with the block question.
class ResultsServer {
public:
    ResultsServer()
        : server_(LoopbackServer::everyGet(
              [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); })) {}

    ~ResultsServer() { // before the server stops
        baiduGate_.open();
        allGate_.open();
    }

    std::string host() const { return server_.host(); }
    void block(const std::string& path, bool blocked) { (path == "/s" ? baiduBlocked_ : sogouBlocked_) = blocked; }
    // Baidu's answers wait until releaseBaidu().
    void holdBaidu() { holdBaidu_ = true; }
    void releaseBaidu() { baiduGate_.open(); }
    // Every answer waits until releaseAll() (or the server's end).
    void holdAll() { holdAll_ = true; }
    void releaseAll() {
        holdAll_ = false;
        allGate_.open();
    }
    int held() const { return held_; }
    int requests() const { return requests_; }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        ++requests_;
        if (holdAll_) {
            ++held_;
            allGate_.pass();
            --held_;
        }
        if (request.path == "/s") {
            if (holdBaidu_)
                baiduGate_.pass();
            if (baiduBlocked_)
                return response.set_content("", "text/html; charset=gbk");
            // The parameter arrives percent-decoded: the segment's code page 936 bytes.
            response.set_content("<html><body><div id=\"content_left\"><ul class=\"result\"><li><em>" +
                                     request.get_param_value("wd") + "</em></li></ul></div></body></html>",
                                 "text/html; charset=gbk");
        } else {
            if (sogouBlocked_)
                return response.set_content("", "text/html; charset=utf-8");
            response.set_content(
                "<html><div class=\"results\"><div id=\"rso\"><ol id=\"b_results\"><li class=\"b_algo vrwrap g\"><em>"
                "<!--red_beg-->与本文毫无关系的另外一段话<!--red_end--></em></li></ol></div></div></html>",
                "text/html; charset=utf-8");
        }
    }

    std::atomic<bool> baiduBlocked_{false};
    std::atomic<bool> sogouBlocked_{false};
    std::atomic<int> requests_{0};
    std::atomic<bool> holdBaidu_{false};
    std::atomic<bool> holdAll_{false};
    std::atomic<int> held_{0};
    Gate baiduGate_;
    Gate allGate_;
    LoopbackServer server_; // last: stopped first, before the flags go
};

// The values a run can write into a value label: "0%" to "100%" with up to two decimals, and a
// value marked with "*". Besides the usual ones, the widest in the font: its widest digit throughout.
QStringList valueTexts(const QFont& font) {
    QChar widest = u'0';
    const QFontMetrics metrics(font);
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
            widest = QChar(digit);
    }
    const QString w(widest);
    return {QStringLiteral("0%"),
            QStringLiteral("100%"),
            QStringLiteral("38.81%"),
            QStringLiteral("66.67%*"),
            QStringLiteral("100%*"),
            w + w + QStringLiteral(".") + w + w + QStringLiteral("%"),
            w + w + QStringLiteral(".") + w + w + QStringLiteral("%*")};
}

// Whether the control is the caption beside an engine's value (百度原创度 ...).
bool isValueCaption(const QString& control) {
    return std::any_of(engineProfiles().begin(), engineProfiles().end(), [&](const EngineProfile& profile) {
        return control == QString::fromUtf8(profile.captions.valueCaptionName);
    });
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void initialState();
    void designAndLayout_data();
    void designAndLayout();
    void tooSmallAndPlacement();
    void clearPasteCopy();
    void noEngineTicked();
    void emptyArticle();
    void fullCheck();
    void cancelEndsOnlyThatRun_data();
    void cancelEndsOnlyThatRun();
    void stopButton_data();
    void stopButton();
    void doubleClickDoesNotStop();
    void networkFailureHasItsOwnQuestion();
    void networkFailureAnsweredForTheRestOfTheCheck();
    void engineLeftOutShowsNothingOfTheLastCheck();
    void gridClickOpens();
    void settingsFromLink();

private:
    // A window whose engines all query the test server.
    void makeWindow();
    // A window whose engines' host refuses every connection.
    void makeUnreachableWindow();
    template <typename T> T* control(const QString& objectName) const {
        T* widget = window_->findChild<T*>(objectName);
        if (!widget)
            qWarning("no control %s", qPrintable(objectName));
        return widget;
    }
    void tickOnly(std::initializer_list<EngineId> engines);
    // Gives the window this outer size (frame included), as the user would by dragging its border.
    void resizeOuter(int width, int height);
    QList<QMessageBox*> openBoxes() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ResultsServer> server_;
    QStringList opened_;
    // Destroyed first: the window answers its open boxes with Cancel and joins its run threads.
    std::unique_ptr<MainWindow> window_;
};

void MainWindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    server_ = std::make_unique<ResultsServer>();
    opened_.clear();
}

void MainWindowTest::cleanup() {
    window_.reset();
    server_.reset();
    dir_.reset();
}

void MainWindowTest::makeWindow() {
    MainWindowOptions options;
    for (EngineProfile& profile : options.profiles) {
        profile.searchHost = server_->host();
        profile.scheme = "http";
    }
    options.settingsPath = QDir(dir_->path()).filePath(QString::fromUtf8(SettingsFileName)).toStdString();
    options.opener = [this](const QString& address) {
        opened_.append(address);
    };
    options.advertAddress = QStringLiteral("about:blank");
    options.retryPause = std::chrono::milliseconds(50);
    window_ = std::make_unique<MainWindow>(std::move(options));
}

void MainWindowTest::makeUnreachableWindow() {
    MainWindowOptions options;
    for (EngineProfile& profile : options.profiles) {
        profile.searchHost = "127.0.0.1:" + std::to_string(refusedPort());
        profile.scheme = "http";
    }
    options.settingsPath = QDir(dir_->path()).filePath(QStringLiteral("x.ini")).toStdString();
    options.opener = [this](const QString& address) {
        opened_.append(address);
    };
    options.advertAddress = QStringLiteral("about:blank");
    options.retryPause = std::chrono::milliseconds(50);
    window_ = std::make_unique<MainWindow>(std::move(options));
}

void MainWindowTest::tickOnly(std::initializer_list<EngineId> engines) {
    for (const EngineProfile& profile : engineProfiles()) {
        const bool tick = std::find(engines.begin(), engines.end(), profile.id) != engines.end();
        control<QCheckBox>(QString::fromUtf8(profile.captions.checkBoxName))->setChecked(tick);
    }
}

void MainWindowTest::resizeOuter(int width, int height) {
    const QSize frame = window_->frameGeometry().size() - window_->size();
    window_->resize(width - frame.width(), height - frame.height());
}

QList<QMessageBox*> MainWindowTest::openBoxes() const {
    QList<QMessageBox*> boxes;
    for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
        if (box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

void MainWindowTest::initialState() {
    // The window as the program creates it, with its own advertising address.
    MainWindowOptions options;
    options.settingsPath = QDir(dir_->path()).filePath(QStringLiteral("x.ini")).toStdString();
    window_ = std::make_unique<MainWindow>(std::move(options));
    window_->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(window_->isMaximized());
    QVERIFY(window_->windowTitle().startsWith(QStringLiteral("墨衡文章原创度检测工具v1.0 ")));
    QVERIFY(window_->windowTitle().size() > QStringLiteral("墨衡文章原创度检测工具v1.0 ").size());

    auto* article = control<QPlainTextEdit>(QStringLiteral("编辑框_待检测原创度内容"));
    QCOMPARE(article->toPlainText(), sampleArticle());
    const GbkText sample = window_->articleText();
    QVERIFY2(sample.size() > 1000 && sample.size() < 1200, std::to_string(sample.size()).c_str());
    QVERIFY(sample.find("\r\n \r\n\xA1\xA1\xA1\xA1") != std::string::npos); // space line, full-width indent
    QVERIFY(!sampleArticle().contains(u'\r'));

    QCOMPARE(control<QLabel>(QStringLiteral("标签_文章字数"))->text(), QString());
    const QStringList tabs{QStringLiteral("百度"), QStringLiteral("谷歌"), QStringLiteral("360"),
                           QStringLiteral("搜狗"), QStringLiteral("必应")};
    auto* tabWidget = control<QTabWidget>(QStringLiteral("选择夹1"));
    QCOMPARE(tabWidget->count(), 7); // the five web engines, the library (本地库), then 来源
    QCOMPARE(tabWidget->tabText(5), QStringLiteral("本地库"));
    QCOMPARE(tabWidget->currentIndex(), 0);
    for (int i = 0; i < 5; ++i) {
        const EngineProfile& profile = engineProfiles()[static_cast<std::size_t>(i)];
        QCOMPARE(tabWidget->tabText(i), tabs[i]);
        QVERIFY(control<QCheckBox>(QString::fromUtf8(profile.captions.checkBoxName))->isChecked());
        QCOMPARE(control<QLabel>(QString::fromUtf8(profile.captions.valueLabelName))->text(), QString());
        auto* grid = control<ResultGrid>(QString::fromUtf8(profile.captions.gridName));
        QCOMPARE(grid->parentWidget(), tabWidget->widget(i));
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->cellText(0, 1), QStringLiteral("文本"));
        QCOMPARE(grid->columnWidth(3), 250);
    }
    QVERIFY(control<QPushButton>(QStringLiteral("按钮_检测"))->isEnabled());
    // The advert's web view comes after the window's first paint.
    QTRY_VERIFY(window_->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1")));
    auto* browser = control<QWebEngineView>(QStringLiteral("超文本浏览框1"));
    QCOMPARE(browser->url(), QUrl(QString::fromUtf8(AdvertPageAddress)));
    QCOMPARE(browser->zoomFactor(), 1.0);
    QCOMPARE(window_->runThreadCount(), 0);
}

void MainWindowTest::designAndLayout_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry"); // after a size change to 1001 x 674
    QTest::addColumn<QString>("caption");
    const QString window;
    auto row = [](const char* control, const QString& parent, QRect geometry, const char* caption) {
        QTest::newRow(control) << QString::fromUtf8(control) << parent << geometry << QString::fromUtf8(caption);
    };
    row("分组框_文章", window, {0, 16, 1001, 232}, "请将文章粘贴到这里，标题可以放到第一行");
    row("编辑框_待检测原创度内容", QStringLiteral("分组框_文章"), {8, 16, 989, 208}, "");
    row("按钮_清空文本", window, {14, 256, 64, 32}, "清空文本");
    row("按钮_复制进来", window, {86, 256, 64, 32}, "复制进来");
    row("按钮_检测", window, {158, 256, 64, 32}, "开始检测");
    row("按钮_拷贝出去", window, {230, 256, 64, 32}, "拷贝出去");
    row("标签6", window, {302, 256, 48, 32}, "文章字数");
    row("标签_文章字数", window, {352, 256, 56, 32}, "");
    // The engines' captions, values and ticks: placed for the table's engines (engineRowLayout).
    for (const EngineProfile& profile : engineProfiles()) {
        row(profile.captions.valueCaptionName.c_str(), window, {}, profile.captions.value.c_str());
        row(profile.captions.valueLabelName.c_str(), window, {}, "");
        row(profile.captions.checkBoxName.c_str(), window, {}, profile.captions.checkBox.c_str());
    }
    row("标签1", window, {888, 0, 80, 16}, "参数设置");
    row("分组框_搜索引擎", window, {0, 320, 700, 324}, "");
    row("选择夹1", QStringLiteral("分组框_搜索引擎"), {8, 16, 688, 300}, "");
    row("分组框_广告", window, {700, 320, 291, 324}, "");
    row("超文本浏览框1", QStringLiteral("分组框_广告"), {8, 16, 281, 300}, "");
    // The grids sit on the tab pages, placed in the tab control's coordinates below the tabs.
    for (const EngineProfile& profile : engineProfiles())
        row(profile.captions.gridName.c_str(), QStringLiteral("选择夹1"), {8, 40, 676, 252}, "");
}

void MainWindowTest::designAndLayout() {
    QFETCH(QString, control);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    makeWindow();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    resizeOuter(1001, 674);
    QCOMPARE(window_->frameGeometry().size(), QSize(1001, 674));

    QTRY_VERIFY(window_->findChild<QWidget*>(control));
    auto* widget = this->control<QWidget>(control);
    QVERIFY(widget);
    QWidget* reference = parent.isEmpty() ? window_.get() : this->control<QWidget>(parent);
    QVERIFY(reference->isAncestorOf(widget));
    if (!geometry.isNull())
        QCOMPARE(QRect(widget->mapTo(reference, QPoint()), widget->size()), geometry);
    if (parent.isEmpty() || parent == QStringLiteral("分组框_文章") || parent == QStringLiteral("分组框_搜索引擎") ||
        parent == QStringLiteral("分组框_广告")) {
        QCOMPARE(widget->parentWidget(), reference);
    }

    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        text = group->title();
    if (isValueCaption(control))
        text.remove(QLatin1Char('\n')); // in two lines where the engines' slots are narrow
    if (!qobject_cast<QPlainTextEdit*>(widget))
        QCOMPARE(text, caption);

    // Fonts and colours that belong to the design. Fonts given a height are in a face with Chinese
    // glyphs, whose Latin digits are narrow enough for the values.
    if (control.startsWith(QStringLiteral("标签_")) || control.startsWith(QStringLiteral("按钮_")) ||
        control == QStringLiteral("标签1") || isValueCaption(control) || control == QStringLiteral("标签6")) {
        const QString face = QFontInfo(widget->font()).family();
        QVERIFY2(QFontDatabase::writingSystems(face).contains(QFontDatabase::SimplifiedChinese), qPrintable(face));
    }
    if (control.startsWith(QStringLiteral("标签_"))) {
        auto* label = qobject_cast<QLabel*>(widget);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
        QCOMPARE(label->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(label->autoFillBackground());
        QCOMPARE(label->font().pixelSize(), 16);
        QVERIFY(label->font().bold());
        QCOMPARE(label->frameShadow(), QFrame::Sunken);
        // Every text a run writes shows whole, whatever Chinese face the machine picked: a face with
        // wide digits draws it smaller, never clipped and never unreadably small.
        auto* fitting = qobject_cast<FittingLabel*>(widget);
        QVERIFY(fitting);
        const QStringList texts = control == QStringLiteral("标签_文章字数")
                                      ? QStringList{QStringLiteral("0"), QStringLiteral("99999")}
                                      : valueTexts(label->font());
        for (const QString& text : texts) {
            label->setText(text);
            const QFont shown = fitting->shownFont();
            QVERIFY2(textExtent(shown, text) <= fitting->textArea().width(),
                     qPrintable(QStringLiteral("%1: %2 > %3")
                                    .arg(text)
                                    .arg(textExtent(shown, text))
                                    .arg(fitting->textArea().width())));
            QVERIFY2(shown.pixelSize() >= 11, qPrintable(text));
            QVERIFY(fitting->textArea().left() >= label->contentsRect().left());
            QVERIFY(fitting->textArea().right() <= label->contentsRect().right());
        }
    } else if (control == QStringLiteral("标签1")) {
        auto* label = qobject_cast<QLabel*>(widget);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 0xFF));
        QVERIFY(label->font().underline());
        QCOMPARE(label->font().pixelSize(), 12);
    } else if (control.startsWith(QStringLiteral("按钮_")) || isValueCaption(control) ||
               control == QStringLiteral("标签6")) {
        QCOMPARE(widget->font().pixelSize(), 12);
        QVERIFY(!widget->font().bold());
    }
}

void MainWindowTest::tooSmallAndPlacement() {
    makeWindow();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY(window_->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1")));
    // A size change of a normal window puts it at a quarter of the screen.
    window_->move(0, 0);
    resizeOuter(66, 350);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QCOMPARE(window_->frameGeometry().topLeft(), QPoint(screen.width() / 4, screen.height() / 4));
    // Outer width 66 leaves the browser no width; height 350 leaves the lower band no height.
    QCOMPARE(control<QWidget>(QStringLiteral("超文本浏览框1"))->size(), QSize(0, 0));
    QCOMPARE(control<QWidget>(QStringLiteral("分组框_广告"))->geometry(), QRect(46, 320, 10, 0));
    QCOMPARE(control<QWidget>(QStringLiteral("分组框_搜索引擎"))->size(), QSize(46, 0));
    QCOMPARE(control<QWidget>(QStringLiteral("选择夹1"))->size(), QSize(34, 0));
    QCOMPARE(control<QWidget>(QStringLiteral("高级表格_原创度搜狗"))->size(), QSize(22, 0));
    QCOMPARE(control<QWidget>(QStringLiteral("编辑框_待检测原创度内容"))->size(), QSize(54, 208));

    // Growing again restores the lower band; a maximised window stays where it is.
    resizeOuter(1001, 674);
    QCOMPARE(control<QWidget>(QStringLiteral("高级表格_原创度"))->size(), QSize(676, 252));
    window_->showMaximized();
    QTRY_VERIFY(window_->isMaximized());
    // The maximised window fills the screen: the placement rule leaves it there.
    QTRY_COMPARE(window_->frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
    QCOMPARE(control<QWidget>(QStringLiteral("分组框_文章"))->width(), window_->frameGeometry().width());
}

void MainWindowTest::clearPasteCopy() {
    makeWindow();
    window_->show();
    auto* article = control<QPlainTextEdit>(QStringLiteral("编辑框_待检测原创度内容"));
    QClipboard* clipboard = QGuiApplication::clipboard();

    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮_清空文本")), Qt::LeftButton);
    QCOMPARE(article->toPlainText(), QString());

    // Paste goes through code page 936: what it cannot hold becomes "?"; CR LF lines become lines.
    clipboard->setText(QStringLiteral("标题\r\n正文 text 😀 한 €"));
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮_复制进来")), Qt::LeftButton);
    QCOMPARE(article->toPlainText(), QStringLiteral("标题\n正文 text ? ? €"));
    QCOMPARE(window_->articleText(), utf8ToGbk("标题\r\n正文 text ? ? €"));

    // Paste replaces the whole content; a clipboard without text empties the box.
    auto* picture = new QMimeData;
    picture->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    clipboard->setMimeData(picture);
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮_复制进来")), Qt::LeftButton);
    QCOMPARE(article->toPlainText(), QString());

    // Copy puts the article, through code page 936, on the clipboard.
    article->setPlainText(QStringLiteral("第一行\n第二行 😀"));
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮_拷贝出去")), Qt::LeftButton);
    QCOMPARE(clipboard->text(), QStringLiteral("第一行\n第二行 ?"));
    // Copying an empty box leaves an empty text, replacing what was there.
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮_清空文本")), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮_拷贝出去")), Qt::LeftButton);
    QVERIFY(clipboard->mimeData()->hasText());
    QCOMPARE(clipboard->text(), QString());
}

void MainWindowTest::noEngineTicked() {
    makeWindow();
    window_->show();
    tickOnly({});
    auto* start = control<QPushButton>(QStringLiteral("按钮_检测"));
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(window_->runThreadCount(), 0);
    QVERIFY(!window_->checking());
    QCOMPARE(start->text(), QStringLiteral("开始检测"));
    QVERIFY(openBoxes().isEmpty());
    QCOMPARE(server_->requests(), 0);
}

void MainWindowTest::emptyArticle() {
    makeWindow();
    window_->show();
    tickOnly({EngineId::Baidu, EngineId::Google, EngineId::So360, EngineId::Sogou});
    // Earlier results stay: the grids are cleared only once a run has an article.
    auto* baiduGrid = control<ResultGrid>(QStringLiteral("高级表格_原创度"));
    baiduGrid->appendRow(QStringLiteral("1"), 1);
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮_清空文本")), Qt::LeftButton);
    auto* start = control<QPushButton>(QStringLiteral("按钮_检测"));
    QTest::mouseClick(start, Qt::LeftButton);

    // One message for the check, however many engines are ticked; every run waits on it.
    QTRY_COMPARE(openBoxes().size(), 1);
    QTest::qWait(200);
    QCOMPARE(openBoxes().size(), 1);
    QVERIFY(window_->checking());
    QCOMPARE(start->text(), QStringLiteral("停止检测"));
    for (QMessageBox* box : openBoxes()) {
        QCOMPARE(box->text(), QStringLiteral("请拷贝待检测文章"));
        QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }
    QTRY_VERIFY(!window_->checking());
    QCOMPARE(start->text(), QStringLiteral("开始检测"));
    QCOMPARE(openBoxes().size(), 0);
    QCOMPARE(baiduGrid->rowCount(), 2);
    QCOMPARE(server_->requests(), 0);
}

void MainWindowTest::fullCheck() {
    makeWindow();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    tickOnly({EngineId::Baidu, EngineId::Sogou});
    auto* article = control<QPlainTextEdit>(QStringLiteral("编辑框_待检测原创度内容"));
    article->setPlainText(testArticle());
    server_->holdBaidu();
    auto* start = control<QPushButton>(QStringLiteral("按钮_检测"));
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(window_->checking());
    QVERIFY(start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("停止检测"));

    // While Baidu's run waits for its first page, the window shows its progress and takes input.
    auto* baiduGrid = control<ResultGrid>(QStringLiteral("高级表格_原创度"));
    QTRY_COMPARE(baiduGrid->rowCount(), 2);
    QCOMPARE(baiduGrid->cellText(1, 2), QString());
    auto* tabs = control<QTabWidget>(QStringLiteral("选择夹1"));
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(3).center());
    QCOMPARE(tabs->currentIndex(), 3);
    article->setFocus();
    article->moveCursor(QTextCursor::End);
    QTest::keyClicks(article, QStringLiteral("abc"));
    QVERIFY(article->toPlainText().endsWith(QStringLiteral("abc")));
    QVERIFY(window_->checking());
    server_->releaseBaidu();

    auto* baiduValue = control<QLabel>(QStringLiteral("标签_原创值"));
    auto* sogouValue = control<QLabel>(QStringLiteral("标签_原创值搜狗"));
    QTRY_VERIFY(!window_->checking());
    QCOMPARE(start->text(), QStringLiteral("开始检测"));
    QCOMPARE(baiduValue->text(), QStringLiteral("0%"));
    QCOMPARE(sogouValue->text(), QStringLiteral("100%"));
    QCOMPARE(baiduValue->toolTip(), QStringLiteral("别灰心额，还需努力"));
    QCOMPARE(sogouValue->toolTip(), QStringLiteral("你乃神人，此文原创"));
    QCOMPARE(control<QLabel>(QStringLiteral("标签_文章字数"))->text(), QStringLiteral("100"));
    QCOMPARE(control<QLabel>(QStringLiteral("标签_原创值谷歌"))->text(), QString());

    const QString host = QString::fromStdString(server_->host());
    for (const char* gridName : {"高级表格_原创度", "高级表格_原创度搜狗"}) {
        auto* grid = control<ResultGrid>(QString::fromUtf8(gridName));
        QCOMPARE(grid->rowCount(), 4);
        const QString article100 = testArticle();
        const QStringList segments{article100.mid(0, 38), article100.mid(38, 38), article100.mid(76)};
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(grid->cellText(r, 0), QString::number(r));
            QCOMPARE(grid->cellText(r, 1), segments[r - 1]);
            QVERIFY(grid->cellText(r, 3).startsWith(QStringLiteral("http://") + host));
            QCOMPARE(grid->cellTextColour(r, 3), AddressColour);
        }
        QCOMPARE(grid->cellText(1, 2), QString::fromUtf8(gridName) == QStringLiteral("高级表格_原创度")
                                           ? QStringLiteral("1")
                                           : QStringLiteral("0"));
    }
    QCOMPARE(control<ResultGrid>(QStringLiteral("高级表格_原创度谷歌"))->rowCount(), 1);

    // The window keeps what each run found.
    const EngineReport& baidu = window_->engineReport(EngineId::Baidu);
    QVERIFY(baidu.finished);
    QCOMPARE(baidu.segments.size(), std::size_t(3));
    QCOMPARE(baidu.summary.caption, GbkText("0%"));
    QCOMPARE(baidu.segments[0].state, SegmentState::Hits);

    // A second check clears the grids first and fills them again.
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY(!window_->checking());
    QCOMPARE(control<ResultGrid>(QStringLiteral("高级表格_原创度"))->rowCount(), 4);
    QCOMPARE(window_->runThreadCount(), 2); // the first check's threads were joined
}

void MainWindowTest::cancelEndsOnlyThatRun_data() {
    QTest::addColumn<bool>("cancelBaidu"); // else Sogou's box is cancelled, Baidu's answered OK
    QTest::newRow("cancel Baidu") << true;
    QTest::newRow("cancel Sogou") << false;
}

void MainWindowTest::cancelEndsOnlyThatRun() {
    QFETCH(bool, cancelBaidu);
    makeWindow();
    window_->show();
    tickOnly({EngineId::Baidu, EngineId::Sogou});
    control<QPlainTextEdit>(QStringLiteral("编辑框_待检测原创度内容"))->setPlainText(testArticle());
    server_->block("/s", true);
    server_->block("/web", true);
    auto* start = control<QPushButton>(QStringLiteral("按钮_检测"));
    QTest::mouseClick(start, Qt::LeftButton);

    // Both runs ask at once, each in a box of its own; the main window stays usable.
    QTRY_COMPARE(openBoxes().size(), 2);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QMessageBox* baiduBox = nullptr;
    QMessageBox* sogouBox = nullptr;
    for (QMessageBox* box : openBoxes()) {
        QCOMPARE(box->windowModality(), Qt::NonModal);
        (box->windowTitle() == QStringLiteral("百度提示") ? baiduBox : sogouBox) = box;
    }
    QVERIFY(baiduBox && sogouBox);
    QCOMPARE(sogouBox->windowTitle(), QStringLiteral("搜狗提示"));
    QVERIFY(baiduBox->text().startsWith(QStringLiteral("百度可能暂时屏蔽本机搜索")));

    // Only the engine that goes on is let through: the cancelled engine's query, which the built-in
    // browser may open, still shows the block page, so its window stays open (a results page would
    // count as a challenge passed and close it).
    server_->block(cancelBaidu ? "/web" : "/s", false);
    QMessageBox* cancelled = cancelBaidu ? baiduBox : sogouBox;
    QMessageBox* continued = cancelBaidu ? sogouBox : baiduBox;
    QTest::mouseClick(cancelled->button(QMessageBox::Cancel), Qt::LeftButton);
    QTRY_COMPARE(openBoxes().size(), 1);
    QTest::mouseClick(continued->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!window_->checking());
    QCOMPARE(start->text(), QStringLiteral("开始检测"));

    auto* baiduGrid = control<ResultGrid>(QStringLiteral("高级表格_原创度"));
    auto* sogouGrid = control<ResultGrid>(QStringLiteral("高级表格_原创度搜狗"));
    auto* baiduValue = control<QLabel>(QStringLiteral("标签_原创值"));
    auto* sogouValue = control<QLabel>(QStringLiteral("标签_原创值搜狗"));
    ResultGrid* cancelledGrid = cancelBaidu ? baiduGrid : sogouGrid;
    ResultGrid* continuedGrid = cancelBaidu ? sogouGrid : baiduGrid;
    // The cancelled run stopped at its first segment: 未查 with the address asked about (an empty
    // 飘红 cell would read as a page without highlights), no score.
    QCOMPARE(cancelledGrid->rowCount(), 2);
    QCOMPARE(cancelledGrid->cellText(1, 2), QStringLiteral("未查"));
    QCOMPARE(cancelledGrid->cellTextColour(1, 2), UncheckedColour);
    QCOMPARE(
        cancelledGrid->cellText(1, 3),
        fromGbk(window_->engineReport(cancelBaidu ? EngineId::Baidu : EngineId::Sogou).segments.at(0).queryAddress));
    QVERIFY(cancelledGrid->cellText(1, 3).startsWith(QStringLiteral("http://")));
    QCOMPARE((cancelBaidu ? baiduValue : sogouValue)->text(), QString());
    // The other went on: its first segment had the empty page, so it went unchecked and the value
    // counts the two segments that were checked, marked as partial.
    QCOMPARE(continuedGrid->rowCount(), 4);
    QCOMPARE(continuedGrid->cellText(1, 2), QStringLiteral("未查"));
    QCOMPARE(continuedGrid->cellTextColour(1, 2), UncheckedColour);
    QVERIFY(continuedGrid->cellText(1, 3).startsWith(QStringLiteral("http://")));
    QCOMPARE(continuedGrid->cellTextColour(1, 3), AddressColour);
    QVERIFY(!continuedGrid->cellText(2, 3).isEmpty());
    QLabel* continuedValue = cancelBaidu ? sogouValue : baiduValue;
    QCOMPARE(continuedValue->text(), cancelBaidu ? QStringLiteral("100%*") : QStringLiteral("0%*"));
    QVERIFY(continuedValue->toolTip().endsWith(QStringLiteral("\n已查 2/3 段，1 段未能查询")));
    // Sogou's cancel opens its query in the built-in browser, which shares the checker's cookies,
    // not in the system's; Baidu's opens nothing.
    QCOMPARE(opened_, QStringList());
    auto* browserWindow = window_->findChild<ChallengeWindow*>();
    if (cancelBaidu) {
        QVERIFY(!browserWindow);
    } else {
        QVERIFY(browserWindow);
        QCOMPARE(browserWindow->engine(), EngineId::Sogou);
        QVERIFY(browserWindow->view()->url().toString().startsWith(
            QStringLiteral("http://%1/web?query=").arg(QString::fromStdString(server_->host()))));
        browserWindow->close();
    }
}

void MainWindowTest::stopButton_data() {
    QTest::addColumn<bool>("withQuestion"); // a block question of Baidu's is open when stop is pressed
    QTest::newRow("runs waiting on the network") << false;
    QTest::newRow("a block question open") << true;
}

// Stop while every engine's run waits: every run ends within a second, the rows written stay, the
// current row keeps its number and text, no value shows, and the next check runs normally.
void MainWindowTest::stopButton() {
    QFETCH(bool, withQuestion);
    makeWindow();
    window_->show();
    tickOnly({EngineId::Baidu, EngineId::Google, EngineId::So360, EngineId::Sogou, EngineId::Bing});
    control<QPlainTextEdit>(QStringLiteral("编辑框_待检测原创度内容"))->setPlainText(testArticle());
    auto* start = control<QPushButton>(QStringLiteral("按钮_检测"));
    if (withQuestion) {
        server_->block("/s", true); // Baidu (and 360 Search) get empty pages and ask
        server_->block("/web", true);
    } else {
        server_->holdAll();
    }
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(start->text(), QStringLiteral("停止检测"));
    if (withQuestion)
        QTRY_VERIFY(openBoxes().size() >= 3);
    else
        QTRY_COMPARE(server_->held(), static_cast<int>(engineProfiles().size()));
    QTest::qWait(StopButtonArmDelay.count() + 50);

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->checking(), 5000);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QCOMPARE(start->text(), QStringLiteral("开始检测"));
    QVERIFY(openBoxes().isEmpty());
    for (const EngineProfile& profile : engineProfiles()) {
        auto* grid = control<ResultGrid>(QString::fromUtf8(profile.captions.gridName));
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->cellText(1, 1), testArticle().mid(0, 38));
        // The segment under way was not searched: 未查 and the address of its first page.
        QCOMPARE(grid->cellText(1, 2), QStringLiteral("未查"));
        const std::vector<SegmentResult>& segments = window_->engineReport(profile.id).segments;
        QCOMPARE(segments.size(), std::size_t(1));
        QCOMPARE(segments[0].state, SegmentState::Unchecked);
        QVERIFY(segments[0].failure != FetchFailure::None);
        QCOMPARE(grid->cellText(1, 3), fromGbk(segments[0].queryAddress));
        QVERIFY(grid->cellText(1, 3).startsWith(QStringLiteral("http://") + QString::fromStdString(server_->host())));
        QCOMPARE(control<QLabel>(QString::fromUtf8(profile.captions.valueLabelName))->text(), QString());
        QCOMPARE(window_->engineReport(profile.id).summary.stopReason, StopReason::User);
    }
    server_->releaseAll();
    server_->block("/s", false);
    server_->block("/web", false);

    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY(!window_->checking());
    QCOMPARE(control<QLabel>(QStringLiteral("标签_原创值"))->text(), QStringLiteral("0%"));
    QCOMPARE(control<QLabel>(QStringLiteral("标签_原创值搜狗"))->text(), QStringLiteral("100%"));
    QCOMPARE(control<ResultGrid>(QStringLiteral("高级表格_原创度"))->rowCount(), 4);
}

// The second click of a double click on 开始检测 lands on 停止检测 at once: it must not stop the check.
void MainWindowTest::doubleClickDoesNotStop() {
    makeWindow();
    window_->show();
    tickOnly({EngineId::Sogou});
    control<QPlainTextEdit>(QStringLiteral("编辑框_待检测原创度内容"))->setPlainText(testArticle());
    server_->holdAll();
    auto* start = control<QPushButton>(QStringLiteral("按钮_检测"));
    QTest::mouseDClick(start, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(window_->checking());
    server_->releaseAll();
    QTRY_VERIFY(!window_->checking());
    QCOMPARE(control<QLabel>(QStringLiteral("标签_原创值搜狗"))->text(), QStringLiteral("100%"));
}

// A network failure asks a question of its own that names the engine and the cause; OK skips the
// segment, which shows as unchecked.
void MainWindowTest::networkFailureHasItsOwnQuestion() {
    makeUnreachableWindow();
    window_->show();
    tickOnly({EngineId::Sogou});
    control<QPlainTextEdit>(QStringLiteral("编辑框_待检测原创度内容"))->setPlainText(testArticle().left(38));
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮_检测")), Qt::LeftButton);
    QTRY_COMPARE(openBoxes().size(), 1);
    QMessageBox* box = openBoxes().first();
    QCOMPARE(box->windowTitle(), QStringLiteral("搜狗网络错误"));
    QVERIFY(box->text().contains(QStringLiteral("无法连接到服务器")));
    QVERIFY(!box->text().contains(QStringLiteral("屏蔽")));
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!window_->checking());
    auto* grid = control<ResultGrid>(QStringLiteral("高级表格_原创度搜狗"));
    QCOMPARE(grid->cellText(1, 2), QStringLiteral("未查"));
    // The mark shows whole in the narrow 飘红 column, not as "…".
    const QFont markFont = grid->table()->item(0, 1)->data(Qt::FontRole).value<QFont>();
    QVERIFY(QFontMetrics(markFont).horizontalAdvance(QStringLiteral("未查")) <=
            grid->columnWidth(2) - cellMargins(*grid->table()));
    QCOMPARE(control<QLabel>(QStringLiteral("标签_原创值搜狗"))->text(), QString());
    QCOMPARE(opened_, QStringList());
}

// With the network gone every segment fails: one answer in the box's tick serves the rest of the
// check, and the engine's next check asks again.
void MainWindowTest::networkFailureAnsweredForTheRestOfTheCheck() {
    makeUnreachableWindow();
    window_->show();
    tickOnly({EngineId::Sogou});
    control<QPlainTextEdit>(QStringLiteral("编辑框_待检测原创度内容"))->setPlainText(testArticle()); // 3 segments
    auto* grid = control<ResultGrid>(QStringLiteral("高级表格_原创度搜狗"));
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮_检测")), Qt::LeftButton);
        QTRY_COMPARE(openBoxes().size(), 1);
        QMessageBox* box = openBoxes().first();
        QCOMPARE(box->windowTitle(), QStringLiteral("搜狗网络错误"));
        auto* rest = box->findChild<QCheckBox*>(QStringLiteral("选择框_本次同样处理"));
        QVERIFY(rest);
        QCOMPARE(rest->text(), QStringLiteral("本次检测其余段落同样处理"));
        QVERIFY(!rest->isChecked());
        rest->setChecked(true);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!window_->checking());
        QVERIFY(openBoxes().isEmpty());
        for (int row = 1; row <= 3; ++row)
            QCOMPARE(grid->cellText(row, HitsColumn), QStringLiteral("未查"));
    }
}

// A check of other engines than the last one's: the engine left out keeps neither rows nor value,
// and the tab shown is one of an engine that runs, with its marks.
void MainWindowTest::engineLeftOutShowsNothingOfTheLastCheck() {
    makeWindow();
    window_->show();
    auto* tabs = control<QTabWidget>(QStringLiteral("选择夹1"));
    auto* box = control<QPlainTextEdit>(QStringLiteral("编辑框_待检测原创度内容"));
    box->setPlainText(testArticle());
    auto* baiduGrid = control<ResultGrid>(QStringLiteral("高级表格_原创度"));
    auto* sogouGrid = control<ResultGrid>(QStringLiteral("高级表格_原创度搜狗"));
    const auto indexOf = [](EngineId id) {
        const EngineTable& table = allEngineProfiles();
        return static_cast<int>(std::find_if(table.begin(), table.end(),
                                             [id](const EngineProfile& p) { return p.id == id; }) -
                                table.begin());
    };

    tabs->setCurrentIndex(indexOf(EngineId::Baidu));
    tickOnly({EngineId::Sogou});
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮_检测")), Qt::LeftButton);
    QCOMPARE(tabs->currentIndex(), indexOf(EngineId::Sogou));
    QTRY_VERIFY(!window_->checking());
    QCOMPARE(sogouGrid->rowCount(), 4);
    QCOMPARE(control<QLabel>(QStringLiteral("标签_原创值搜狗"))->text(), QStringLiteral("100%"));

    tickOnly({EngineId::Baidu});
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮_检测")), Qt::LeftButton);
    QCOMPARE(tabs->currentIndex(), indexOf(EngineId::Baidu));
    QCOMPARE(sogouGrid->rowCount(), 1); // the header row alone
    QCOMPARE(control<QLabel>(QStringLiteral("标签_原创值搜狗"))->text(), QString());
    QTRY_VERIFY(!window_->checking());
    QCOMPARE(baiduGrid->rowCount(), 4);
    QCOMPARE(control<QLabel>(QStringLiteral("标签_原创值"))->text(), QStringLiteral("0%"));
    QTRY_COMPARE(box->extraSelections().size(), 3); // every segment a copy
    // The engine left out is no part of the check's record either.
    const CheckReport report = window_->lastCheckReport();
    QCOMPARE(report.engines.size(), std::size_t(1));
    QCOMPARE(report.engines[0].key, allEngineProfiles()[static_cast<std::size_t>(indexOf(EngineId::Baidu))].key);
}

void MainWindowTest::gridClickOpens() {
    makeWindow();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    tickOnly({EngineId::Baidu});
    control<QPlainTextEdit>(QStringLiteral("编辑框_待检测原创度内容"))->setPlainText(testArticle());
    auto* start = control<QPushButton>(QStringLiteral("按钮_检测"));
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY(!window_->checking());

    auto* grid = control<ResultGrid>(QStringLiteral("高级表格_原创度"));
    QTableWidget* table = grid->table();
    auto click = [table](int row, int column) {
        const QRect cell = table->visualRect(table->model()->index(row - 1, column - 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    };
    click(2, 1);
    click(2, 2);
    QCOMPARE(opened_, QStringList());
    click(2, 3);
    QCOMPARE(opened_, QStringList{grid->cellText(2, 3)});
    QCOMPARE(grid->cellTextColour(2, 3), OpenedAddressColour);
    QCOMPARE(grid->cellTextColour(1, 3), AddressColour);
}

void MainWindowTest::settingsFromLink() {
    makeWindow();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTest::mousePress(control<QLabel>(QStringLiteral("标签1")), Qt::LeftButton);
    auto* settings = window_->findChild<SettingsWindow*>();
    QVERIFY(settings);
    QTRY_VERIFY(settings->isVisible());
    QVERIFY(settings->isModal());
    // The main window takes no input while it is open.
    QCOMPARE(QApplication::activeModalWidget(), settings);
    settings->saveSettings();
    QCOMPARE(
        readCheckSettings(QDir(dir_->path()).filePath(QString::fromUtf8(SettingsFileName)).toStdString()).segmentLength,
        38);
    settings->close();
    QTRY_VERIFY(!window_->findChild<SettingsWindow*>());
}

GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
