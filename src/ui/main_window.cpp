#include "ui/main_window.h"

#include "browser/challenge_window.h"
#include "checks/check_run.h"
#include "checks/proxy_route.h"
#include "config/check_settings.h"
#include "config/network_settings.h"
#include "config/proxy_settings.h"
#include "ui/article_marks.h"
#include "ui/batch_window.h"
#include "ui/chinese_ui.h"
#include "ui/fitting_label.h"
#include "ui/qt_text.h"
#include "ui/run_link.h"
#include "ui/sample_article.h"
#include "ui/settings_window.h"
#include "ui/sources_tab.h"
#include "ui/tab_progress.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QQuickWidget>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <system_error>

namespace {

// Design positions and sizes of the upper band, which the layout leaves alone.
constexpr int ArticleGroupTop = 16;
constexpr int ArticleGroupHeight = 232;
constexpr int ArticleBoxHeight = 208;
constexpr int LowerBandTop = 320;
constexpr QPoint GridPosition{8, 40}; // in the tab control's coordinates
constexpr unsigned ValueLabelText = 0x0000FF;
constexpr unsigned LinkLabelText = 0xFF0000;

// The face for texts in the GB2312 character set: the application's own face when it has Chinese
// glyphs, else the first proportional face the platform lists for simplified Chinese. Left to the
// default face, Latin digits and "%" came from a wide Latin face and the value labels cut "66.67%".
QString chineseFace() {
    static const QString face = [] {
        const QStringList faces = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        const QString own = QFontInfo(QFont()).family();
        if (faces.contains(own))
            return own;
        for (const QString& candidate : faces) {
            if (!QFontDatabase::isFixedPitch(candidate))
                return candidate;
        }
        return faces.isEmpty() ? QString() : faces.first();
    }();
    return face;
}

QFont pixelFont(int height, bool bold = false) {
    QFont font;
    if (const QString face = chineseFace(); !face.isEmpty())
        font.setFamily(face);
    font.setPixelSize(height);
    font.setBold(bold);
    return font;
}

// A label that reacts to a left mouse press, like a link.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, QWidget* parent, std::function<void()> pressed)
        : QLabel(text, parent), pressed_(std::move(pressed)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && pressed_)
            pressed_();
        QLabel::mousePressEvent(event);
    }

private:
    std::function<void()> pressed_;
};

// The advertising page shows no dialog of its own and keeps its script messages to itself.
// When the page cannot be had, the box stays blank instead of showing the browser's error page.
class SilentPage : public QWebEnginePage {
public:
    SilentPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    }

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
};

// The front end of one run: every report is queued to the window's thread through the link, in
// order, as values; the texts are turned into Qt's strings on the run's thread. The window pointer
// is only used inside queued work, which runs only while the window exists.
class WindowRun : public RunObserver, public RunQuestions {
public:
    WindowRun(std::shared_ptr<RunLink> link, MainWindow* window, std::size_t engine)
        : link_(std::move(link)), window_(window), engine_(engine) {}

    void runStarted(int articleChars, int segmentTotal) override {
        post([=, e = engine_](MainWindow* w) { w->runStarted(e, articleChars, segmentTotal); });
    }
    void segmentStarted(int row, const GbkText& text) override {
        post(
            [row, text, shown = fromGbk(text), e = engine_](MainWindow* w) { w->segmentStarted(e, row, text, shown); });
    }
    void segmentFinished(const SegmentResult& result) override {
        post([result, e = engine_](MainWindow* w) { w->segmentFinished(e, result); });
    }
    void runFinished(const RunSummary& summary) override {
        post([summary, e = engine_](MainWindow* w) { w->runFinished(e, summary); });
    }
    void pauseStarted(std::chrono::milliseconds length) override {
        post([length, e = engine_](MainWindow* w) { w->runPaused(e, length); });
    }
    void showMessage(const GbkText& text, const GbkText& title) override { ask(text, title, false); }
    bool ask(const RunQuestion& question) override { return ask(question.text, question.title, true); }
    // A block message also offers the engine's challenge in the built-in browser: once its window
    // has closed, the same page is fetched again.
    QuestionAnswer answer(const RunQuestion& question) override {
        if (question.kind != RunQuestion::Kind::Blocked)
            return RunQuestions::answer(question);
        std::shared_ptr<PendingAnswer> answer = link_->newAnswer();
        if (!answer)
            return QuestionAnswer::Stop;
        const ChallengeOffer offer = challengeOfferFor(engine_, question);
        post([text = blockTextOfferingBrowser(fromGbk(question.text)), title = fromGbk(question.title), answer,
              offer](MainWindow* w) { w->showRunBox(text, title, true, answer, offer); });
        const bool ok = answer->wait();
        return offeredAnswer(offer, ok);
    }
    void openAddress(const GbkText& address) override {
        post([address, e = engine_](MainWindow* w) { w->runOpenedAddress(e, address); });
    }

private:
    template <typename Work> void post(Work work) {
        link_->post([window = window_, work = std::move(work)] { work(window); });
    }

    bool ask(const GbkText& text, const GbkText& title, bool withCancel) {
        std::shared_ptr<PendingAnswer> answer = link_->newAnswer();
        if (!answer)
            return false;
        post([text = fromGbk(text), title = fromGbk(title), withCancel, answer](MainWindow* w) {
            w->showRunBox(text, title, withCancel, answer);
        });
        return answer->wait();
    }

    std::shared_ptr<RunLink> link_;
    MainWindow* window_;
    std::size_t engine_;
};

const std::array<EngineControls, 4> ControlsOfEngines = {{
    {"选择框_查百度", "标签_原创值", "高级表格_原创度"},
    {"选择框_查谷歌", "标签_原创值谷歌", "高级表格_原创度谷歌"},
    {"选择框_查360", "标签_原创值360", "高级表格_原创度360"},
    {"选择框_查搜狗", "标签_原创值搜狗", "高级表格_原创度搜狗"},
}};

} // namespace

const EngineControls& engineControls(EngineId engine) {
    return ControlsOfEngines[static_cast<std::size_t>(engine)];
}

QString mainWindowCaption() {
    return QStringLiteral("墨衡文章原创度检测工具v1.0 作者联系：author@example.com");
}

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), link_(std::make_shared<RunLink>(this)) {
    if (options_.settingsPath.empty())
        options_.settingsPath = defaultSettingsPath();
    if (options_.browser.cookieFilePath.empty()) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!data.isEmpty())
            options_.browser.cookieFilePath = (data + QStringLiteral("/cookies.txt")).toStdString();
    }
    if (options_.keptPagesFolder.empty()) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!data.isEmpty())
            options_.keptPagesFolder = (data + QStringLiteral("/unrecognised-pages")).toStdString();
    }
    if (options_.browser.agent.empty())
        options_.browser.agent = readBrowserAgent(options_.settingsPath);
    if (!options_.routeFor)
        options_.routeFor = [this](const EngineProfile& profile) {
            return settingsRoute(profile);
        };
    for (std::size_t i = 0; i < reports_.size(); ++i)
        reports_[i] = std::make_unique<ReportBuilder>(options_.profiles[i]);
    if (options_.advertAddress.isEmpty())
        options_.advertAddress = QString::fromUtf8(AdvertPageAddress);

    setWindowTitle(mainWindowCaption());
    buildControls();
    // The advert's web view draws through a texture. A window that gains its first such child after
    // it is on screen replaces its native window (losing its maximised state, with a flicker); with
    // one from the start, the native window is created fit for it.
    auto* textureChild = new QQuickWidget(this);
    textureChild->setObjectName(QStringLiteral("纹理占位"));
    textureChild->setGeometry(0, 0, 0, 0);
    textureChild->hide();
    // Cheap until a page first needs it: the web engine starts with the advert's view.
    browserSession_ = new BrowserSession(options_.browser, this);

    // Created with the screen's size: the window takes the screen's width, the controls follow.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1001, 674);
    setGeometry(50, 50, 1001, 674);
    applyLayout(layoutMainWindow(screenSize.width(), screenSize.height()), true);
    for (ResultGrid* grid : grids_)
        grid->setUpGrid();
}

MainWindow::~MainWindow() {
    stopRuns();
    delete batchWindow_.data(); // its runs may use the browser session
    for (RunThread& run : runs_) {
        if (run.thread.joinable())
            run.thread.join();
    }
    // Every page goes before the profile they share.
    for (QPointer<ChallengeWindow>& window : challenges_)
        delete window.data();
    delete browser_;
    delete browserSession_;
}

void MainWindow::buildControls() {
    articleGroup_ = new QGroupBox(QStringLiteral("请将文章粘贴到这里，标题可以放到第一行"), this);
    articleGroup_->setObjectName(QStringLiteral("分组框_文章"));
    articleGroup_->setGeometry(0, ArticleGroupTop, 976, ArticleGroupHeight);

    articleBox_ = new QPlainTextEdit(articleGroup_);
    articleBox_->setObjectName(QStringLiteral("编辑框_待检测原创度内容"));
    articleBox_->setGeometry(8, 16, 960, ArticleBoxHeight);
    articleBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    articleBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    articleBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    articleBox_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    {
        QPalette palette = articleBox_->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        articleBox_->setPalette(palette);
    }
    articleBox_->setPlainText(sampleArticle());

    auto addButton = [this](const QString& name, const QString& caption, int left, void (MainWindow::*handler)()) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setGeometry(left, 256, 64, 32);
        button->setFont(pixelFont(12));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    addButton(QStringLiteral("按钮_清空文本"), QStringLiteral("清空文本"), 14, &MainWindow::clearArticle);
    addButton(QStringLiteral("按钮_复制进来"), QStringLiteral("复制进来"), 86, &MainWindow::pasteArticle);
    startButton_ =
        addButton(QStringLiteral("按钮_检测"), QStringLiteral("开始检测"), 158, &MainWindow::pressStartButton);
    addButton(QStringLiteral("按钮_拷贝出去"), QStringLiteral("拷贝出去"), 230, &MainWindow::copyArticle);

    auto addLabel = [this](const QString& name, const QString& caption, const QRect& geometry, bool fitting = false) {
        QLabel* label = fitting ? new FittingLabel(caption, this) : new QLabel(caption, this);
        label->setObjectName(name);
        label->setGeometry(geometry);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        labelsByName_.insert(name, label);
        return label;
    };
    auto addValueLabel = [&](const QString& name, const QRect& geometry) {
        // A value shows whole whatever Chinese face the machine picks: a face with wider digits
        // draws it smaller.
        QLabel* label = addLabel(name, QString(), geometry, true);
        QLabel* valueLabel = label;
        label->setFont(pixelFont(16, true));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        // The text starts right inside the edge; a framed label would otherwise indent it by half an
        // "x", and a value such as "66.67%" no longer fits the narrower labels.
        label->setIndent(0);
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, fromColorRef(ValueLabelText));
        label->setPalette(palette);
        return valueLabel;
    };
    addLabel(QStringLiteral("标签6"), QStringLiteral("文章字数"), {302, 256, 48, 32})->setFont(pixelFont(12));
    charCountLabel_ = addValueLabel(QString::fromUtf8(CharCountLabel), {352, 256, 56, 32});
    addLabel(QStringLiteral("标签5"), QStringLiteral("百度原创度"), {410, 256, 62, 32})->setFont(pixelFont(12));
    addLabel(QStringLiteral("标签2"), QStringLiteral("谷歌原创度"), {544, 264, 80, 24});
    addLabel(QStringLiteral("标签3"), QStringLiteral("360原创度"), {672, 264, 64, 24});
    addLabel(QStringLiteral("标签4"), QStringLiteral("搜狗原创度"), {808, 264, 64, 24});
    // The value labels, check boxes and grids of the engines.
    const std::array<QRect, 4> valueLabels = {QRect(478, 256, 66, 32), QRect(608, 256, 56, 32), QRect(736, 256, 64, 32),
                                              QRect(880, 256, 64, 32)};
    const std::array<QRect, 4> checkBoxes = {QRect(16, 296, 72, 24), QRect(96, 296, 72, 24), QRect(168, 296, 72, 24),
                                             QRect(232, 296, 56, 24)};
    const std::array<QString, 4> checkCaptions = {QStringLiteral("查百度"), QStringLiteral("查谷歌"),
                                                  QStringLiteral("查360"), QStringLiteral("查搜狗")};
    for (std::size_t i = 0; i < 4; ++i) {
        const EngineControls& controls = engineControls(options_.profiles[i].id);
        valueLabels_[i] = addValueLabel(QString::fromUtf8(controls.valueLabel), valueLabels[i]);
        auto* box = new QCheckBox(checkCaptions[i], this);
        box->setObjectName(QString::fromUtf8(controls.checkBox));
        box->setGeometry(checkBoxes[i]);
        box->setChecked(true);
        checkBoxes_[i] = box;
    }

    auto addLink = [this](const QString& name, const QString& caption, int left, std::function<void()> pressed) {
        auto* link = new LinkLabel(caption, this, std::move(pressed));
        link->setObjectName(name);
        link->setGeometry(left, 0, LinkWidth, LinkHeight);
        QFont linkFont = pixelFont(12);
        linkFont.setUnderline(true);
        link->setFont(linkFont);
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, fromColorRef(LinkLabelText));
        link->setPalette(palette);
        labelsByName_.insert(link->objectName(), link);
        return link;
    };
    settingsLink_ =
        addLink(QStringLiteral("标签1"), QStringLiteral("参数设置"), SettingsLinkLeft, [this] { openSettings(); });
    exportLink_ = addLink(QStringLiteral("标签_导出报告"), QStringLiteral("导出报告"), SettingsLinkLeft - LinkWidth,
                          [this] { openExportDialog(); });
    batchLink_ = addLink(QStringLiteral("标签_批量检测"), QStringLiteral("批量检测"), SettingsLinkLeft - 2 * LinkWidth,
                         [this] { openBatchWindow(); });

    engineGroup_ = new QGroupBox(this);
    engineGroup_->setObjectName(QStringLiteral("分组框_搜索引擎"));
    engineGroup_->setGeometry(0, LowerBandTop, 700, 320);
    tabs_ = new QTabWidget(engineGroup_);
    tabs_->setObjectName(QStringLiteral("选择夹1"));
    tabs_->setGeometry(8, 16, 688, 296);
    for (std::size_t i = 0; i < 4; ++i) {
        auto* page = new QWidget;
        tabs_->addTab(page, fromGbk(options_.profiles[i].tabText));
        auto* grid = new ResultGrid(page);
        grid->setObjectName(QString::fromUtf8(engineControls(options_.profiles[i].id).grid));
        grid->setGeometry(QRect(GridPosition, QSize(672, 248)));
        grid->setOpener([this](const QString& address) { openAddress(address); });
        grids_[i] = grid;
        gridsByName_.insert(grid->objectName(), grid);
    }
    buildSourcesTab();
    tabs_->setCurrentIndex(0);
    // The marks of the engine whose tab is shown; a click on a 文本 cell selects its passage.
    marker_ = new ArticleMarker(articleBox_);
    progress_ = new TabProgress(tabs_);
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::showMarks);
    for (std::size_t i = 0; i < grids_.size(); ++i) {
        connect(grids_[i]->table(), &QTableWidget::cellClicked, this, [this, i](int row, int column) {
            if (column == TextColumn - 1)
                marker_->selectSegment(reports_[i]->report(), row + 1);
        });
    }
    // The tab control moves its pages when it lays itself out; the grids keep their place in it.
    if (auto* stack = tabs_->findChild<QStackedWidget*>())
        stack->installEventFilter(this);

    advertGroup_ = new QGroupBox(this);
    advertGroup_->setObjectName(QStringLiteral("分组框_广告"));
    advertGroup_->setGeometry(704, LowerBandTop, 272, 320);
    browserSize_ = QSize(264, 296);
}

void MainWindow::createAdvertView() {
    if (browser_)
        return;
    browser_ = new QWebEngineView(advertGroup_);
    browser_->setObjectName(QStringLiteral("超文本浏览框1"));
    browser_->setGeometry(QRect(QPoint(8, 16), browserSize_));
    browser_->setPage(new SilentPage(browserSession_->profile(), browser_));
    browser_->setZoomFactor(1.0);
    browser_->setUrl(QUrl(options_.advertAddress));
    browser_->show();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The web engine takes a noticeable time to start: the window shows first.
    if (!advertScheduled_) {
        advertScheduled_ = true;
        QTimer::singleShot(0, this, &MainWindow::createAdvertView);
    }
}

std::unique_ptr<PageRoute> MainWindow::settingsRoute(const EngineProfile& profile) const {
    const EngineNetworkSettings network = readEngineNetworkSettings(options_.settingsPath, profile.tabText);
    BrowserSession* session = browserSession_;
    return chosenRouteWithProxies(profile, network.route, options_.browser.agent,
                                  readEngineProxies(options_.settingsPath, profile.tabText),
                                  [session] { return std::make_unique<BrowserRoute>(session); });
}

void MainWindow::applyLayout(const MainLayout& l, bool setWindowWidth) {
    if (setWindowWidth)
        resize(l.windowWidth, height());
    articleGroup_->resize(l.articleGroupWidth, ArticleGroupHeight);
    articleBox_->resize(l.articleBoxWidth, ArticleBoxHeight);
    engineGroup_->resize(l.engineGroupWidth, l.engineGroupHeight);
    tabs_->resize(l.tabWidth, l.tabHeight);
    for (ResultGrid* grid : grids_)
        grid->resize(l.gridWidth, l.gridHeight);
    advertGroup_->setGeometry(l.adGroupLeft, LowerBandTop, l.adGroupWidth, l.adGroupHeight);
    browserSize_ = QSize(l.browserWidth, l.browserHeight);
    if (browser_)
        browser_->resize(browserSize_);
    settingsLink_->move(l.settingsLinkLeft, 0);
    exportLink_->move(l.exportLinkLeft, 0);
    batchLink_->move(std::max(0, l.exportLinkLeft - LinkWidth), 0);
    placeGrids();
}

void MainWindow::placeGrids() {
    for (ResultGrid* grid : grids_) {
        // The page's place in the tab control is the tab control's own; the grid keeps its place in
        // the tab control's coordinates, below the tabs.
        grid->move(GridPosition - grid->parentWidget()->mapTo(tabs_, QPoint()));
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize outer = frameGeometry().size();
    applyLayout(layoutMainWindow(outer.width(), outer.height()), false);
    // Placement: a window that is not maximised goes to a quarter of the screen, its size kept.
    // Not on the size that the first showing brings.
    if (shown_ && !(windowState() & Qt::WindowMaximized)) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QSize size = screen->geometry().size();
            move(size.width() / 4, size.height() / 4);
        }
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_ = true;
    placeGrids();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        placeGrids();
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    stopRuns();
    QWidget::closeEvent(event);
}

void MainWindow::clearArticle() {
    articleBox_->setPlainText(QString());
}

void MainWindow::pasteArticle() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QString text = data && data->hasText() ? data->text() : QString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    articleBox_->setPlainText(throughGbk(text));
}

void MainWindow::copyArticle() {
    QGuiApplication::clipboard()->setText(throughGbk(articleBox_->toPlainText()));
}

GbkText MainWindow::articleText() const {
    QString text = articleBox_->toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return toGbk(text);
}

void MainWindow::pressStartButton() {
    if (!checking()) {
        startChecks();
        return;
    }
    if (stopArmed_.isValid() && stopArmed_.elapsed() >= StopButtonArmDelay.count())
        stopChecks();
}

void MainWindow::startChecks() {
    std::vector<std::size_t> ticked;
    for (std::size_t i = 0; i < checkBoxes_.size(); ++i) {
        if (checkBoxes_[i]->isChecked())
            ticked.push_back(i);
    }
    if (ticked.empty() || checking() || !link_->attached())
        return;
    joinFinishedRuns();
    const GbkText article = articleText();
    marker_->checkStarted(articleBox_->toPlainText(), article);
    lastCheckInput_ = {article, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString(),
                       effectiveSegmentLength(readCheckSettings(options_.settingsPath).segmentLength)};
    inLastCheck_ = {};
    sourcesTimer_->stop();
    refreshSources();
    checkStop_ = std::stop_source();
    for (std::size_t i : ticked) {
        if (engineBusy_[i])
            continue; // a run of this engine is still ending
        valueLabels_[i]->clear();
        valueLabels_[i]->setToolTip(QString());
        CheckRunInput input;
        input.article = article;
        input.settingsPath = options_.settingsPath;
        input.retryPause = options_.retryPause;
        input.keptPagesFolder = options_.keptPagesFolder;
        input.pace = readEngineNetworkSettings(options_.settingsPath, options_.profiles[i].tabText).pace;
        const BackOffSettings backOff = readBackOffSettings(options_.settingsPath);
        input.minimumBackOff = backOff.minimum;
        input.maximumBackOff = backOff.maximum;
        std::shared_ptr<PageRoute> route = options_.routeFor(options_.profiles[i]);
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([link = link_, profile = options_.profiles[i], input = std::move(input), route, done,
                                stop = checkStop_.get_token(), window = this, i] {
                WindowRun run(link, window, i);
                checkRun(profile, input, *route, run, run, stop);
                done->store(true);
            });
            runs_.push_back({std::move(thread), done});
            engineBusy_[i] = true;
            inLastCheck_[i] = true;
        } catch (const std::system_error&) {
            // No thread could be had: this engine's run never starts.
        }
    }
    showStartCaption();
}

void MainWindow::stopChecks() {
    checkStop_.request_stop();
    // Open questions of the runs close as Cancel; the runs see their stop and end.
    for (QMessageBox* box : findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly))
        box->close();
    closeChallenges();
}

void MainWindow::closeChallenges() {
    for (QPointer<ChallengeWindow>& window : challenges_) {
        if (window)
            window->close();
    }
}

void MainWindow::showStartCaption() {
    if (checking()) {
        if (startButton_->text() != QStringLiteral("停止检测")) {
            startButton_->setText(QStringLiteral("停止检测"));
            stopArmed_.start();
        }
    } else {
        startButton_->setText(QStringLiteral("开始检测"));
        stopArmed_.invalidate();
    }
}

const EngineReport& MainWindow::engineReport(EngineId engine) const {
    return reports_[static_cast<std::size_t>(engine)]->report();
}

void MainWindow::runStarted(std::size_t engine, int articleChars, int segmentTotal) {
    charCountLabel_->setText(QString::number(articleChars));
    grids_[engine]->clearGrid();
    reports_[engine]->runStarted(articleChars, segmentTotal);
    progress_->runStarted(static_cast<int>(engine), segmentTotal);
}

void MainWindow::segmentStarted(std::size_t engine, int row, const GbkText& text, const QString& shown) {
    ResultGrid* grid = grids_[engine];
    grid->appendRow(QString::number(row), row);
    grid->setCellText(row, TextColumn, shown);
    reports_[engine]->segmentStarted(row, text);
    progress_->segmentStarted(static_cast<int>(engine), row);
}

void MainWindow::runPaused(std::size_t engine, std::chrono::milliseconds length) {
    progress_->pauseStarted(static_cast<int>(engine), length);
}

void MainWindow::segmentFinished(std::size_t engine, const SegmentResult& result) {
    grids_[engine]->showSegmentResult(result);
    reports_[engine]->segmentFinished(result);
    if (!result.sources.empty() && !sourcesTimer_->isActive())
        sourcesTimer_->start();
}

void MainWindow::runFinished(std::size_t engine, const RunSummary& summary) {
    browserSession_->saveCookies();
    valueLabels_[engine]->setText(fromGbk(valueLabelText(summary)));
    valueLabels_[engine]->setToolTip(fromGbk(valueLabelHint(summary)));
    reports_[engine]->runFinished(summary);
    // The segment under way at a stop or a Cancel was not searched: it reads 未查, not as a page
    // without highlights.
    if (const SegmentResult* unfinished = reports_[engine]->unfinishedSegment())
        grids_[engine]->showSegmentResult(*unfinished);
    progress_->runFinished(static_cast<int>(engine));
    if (tabs_->currentIndex() == static_cast<int>(engine))
        showMarks(tabs_->currentIndex());
    refreshSources();
    engineBusy_[engine] = false;
    showStartCaption();
}

void MainWindow::joinFinishedRuns() {
    std::erase_if(runs_, [](RunThread& run) {
        if (!run.done->load())
            return false;
        run.thread.join();
        return true;
    });
}

int MainWindow::runThreadCount() const {
    return static_cast<int>(runs_.size());
}

void MainWindow::openSettings() {
    auto* settings = new SettingsWindow(options_.settingsPath, this);
    settings->setAttribute(Qt::WA_DeleteOnClose);
    settings->setWindowModality(Qt::WindowModal);
    settings->show();
}

ResultGrid* MainWindow::grid(const QString& name) const {
    return gridsByName_.value(name);
}

QLabel* MainWindow::label(const QString& name) const {
    return labelsByName_.value(name);
}

void MainWindow::stopRuns() {
    if (!link_->attached())
        return;
    checkStop_.request_stop();
    link_->detach();
    if (batchWindow_)
        batchWindow_->shutDown();
    for (QMessageBox* box : findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly))
        box->close();
    closeChallenges();
}

void MainWindow::showRunBox(const QString& text, const QString& title, bool withCancel,
                            std::shared_ptr<PendingAnswer> answer, std::optional<ChallengeOffer> challenge) {
    // Runs that tell the same (the empty article, to every engine ticked) share one box.
    if (!withCancel && !challenge) {
        for (QMessageBox* open : findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (open->isVisible() && open->standardButtons() == QMessageBox::Ok && open->text() == text &&
                open->windowTitle() == title) {
                connect(open, &QObject::destroyed, [answer] { answer->give(true); });
                return;
            }
        }
    }
    // A box of its own for each question; it blocks only the run that waits on it.
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text,
                                withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    useChineseButtonCaptions(*box);
    QPushButton* verify = nullptr;
    if (challenge)
        verify = addChallengeButton(*box);
    // The browser button hands the answer to the engine's browser window, which gives it on closing.
    auto handedOver = std::make_shared<bool>(false);
    connect(box, &QMessageBox::finished, box, [this, box, answer, verify, challenge, handedOver] {
        if (verify && box->clickedButton() == verify) {
            *handedOver = true;
            takeChallengeOffer(*challenge, challengeOpener(), answer);
            return;
        }
        answer->give(box->clickedButton() == box->button(QMessageBox::Ok));
    });
    connect(box, &QObject::destroyed, [answer, handedOver] {
        if (!*handedOver)
            answer->give(false);
    });
    box->show();
}

ChallengeWindow* MainWindow::openChallenge(std::size_t engine, const QUrl& address, std::function<void()> closed) {
    ChallengeWindow* window = challenges_[engine];
    if (window) {
        window->open(address);
    } else {
        window = new ChallengeWindow(browserSession_, options_.profiles[engine], address, this);
        challenges_[engine] = window;
    }
    if (closed)
        connect(window, &ChallengeWindow::closed, this, std::move(closed));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

ChallengeOpener MainWindow::challengeOpener() {
    return
        [window = QPointer<MainWindow>(this)](std::size_t engine, const QUrl& address, std::function<void()> closed) {
            if (window)
                window->openChallenge(engine, address, std::move(closed));
        };
}

void MainWindow::runOpenedAddress(std::size_t engine, const GbkText& address) {
    reports_[engine]->addressOpened(address);
    // The built-in browser shares the checker's cookies: a challenge passed there frees the runs.
    openChallenge(engine, QUrl::fromEncoded(QByteArray::fromStdString(address)));
}

void MainWindow::openAddress(const QString& address) {
    if (isWebAddress(address) && options_.opener)
        options_.opener(address);
}

void MainWindow::showMarks(int tab) {
    if (tab >= 0 && tab < static_cast<int>(reports_.size()))
        marker_->show(reports_[static_cast<std::size_t>(tab)]->report());
    else if (tabs_->widget(tab) == sourcesTab_)
        showSourceMarks(sourcesTab_->selected());
}

CheckReport MainWindow::lastCheckReport() const {
    CheckReport report;
    for (std::size_t i = 0; i < reports_.size(); ++i) {
        if (!inLastCheck_[i])
            continue;
        report.engines.push_back(reports_[i]->report());
        if (report.engines.back().started)
            report.articleChars = report.engines.back().articleChars;
    }
    return report;
}

HtmlReportInput MainWindow::lastCheckInput() const {
    return lastCheckInput_;
}

void MainWindow::showNotice(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("导出报告"), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void MainWindow::openExportDialog() {
    if (checking()) {
        showNotice(QStringLiteral("检测还在进行，请在检测结束后导出报告。"));
        return;
    }
    if (std::none_of(inLastCheck_.begin(), inLastCheck_.end(), [](bool ran) { return ran; })) {
        showNotice(QStringLiteral("还没有检测结果可以导出。"));
        return;
    }
    auto* dialog = new QFileDialog(this, QStringLiteral("导出报告"));
    dialog->setObjectName(QStringLiteral("导出报告对话框"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters(reportFileFilters());
    // The user's documents, then the folder last saved to; never the program's own folder.
    QString folder = exportFolder_;
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    dialog->setDirectory(folder);
    dialog->selectFile(QDir(folder).filePath(QStringLiteral("原创度检测报告.html")));
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString& file) {
        exportFolder_ = QFileInfo(file).absolutePath();
        const ReportFileType type = reportTypeOfFilter(dialog->selectedNameFilter());
        exportReport(withReportSuffix(file, type), type);
    });
    dialog->open();
}

BatchWindow* MainWindow::openBatchWindow() {
    if (!batchWindow_) {
        BatchWindowOptions batch;
        batch.profiles = options_.profiles;
        batch.settingsPath = options_.settingsPath;
        batch.routeFor = options_.routeFor;
        batch.opener = options_.opener;
        batch.retryPause = options_.retryPause;
        batch.openChallenge = challengeOpener();
        for (std::size_t i = 0; i < checkBoxes_.size(); ++i)
            batch.ticked[i] = checkBoxes_[i]->isChecked();
        batchWindow_ = new BatchWindow(std::move(batch), this);
        batchWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    batchWindow_->show();
    batchWindow_->raise();
    batchWindow_->activateWindow();
    return batchWindow_;
}

bool MainWindow::exportReport(const QString& path, ReportFileType type) {
    const FileWriteResult result = writeReportFile(path, reportFileContent(type, lastCheckReport(), lastCheckInput_));
    if (!result.ok())
        showNotice(reportWriteFailureText(path, result));
    return result.ok();
}
