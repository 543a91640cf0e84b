// The main window's controls: building them, the design's fonts and colours, and placing them
// as the window's size changes.

#include "ui/main_window.h"

#include "browser/challenge_window.h"
#include "checks/check_run.h"
#include "checks/library_route.h"
#include "engines/proxy_route.h"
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
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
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

// The band right of the character count where the engines' captions and values stand, in equal
// slots: a caption in one line when that leaves its value room enough, else in two.
constexpr int ValueBandLeft = 410;
constexpr int ValueBandRight = 968;
constexpr int MinimumValueWidth = 48;
// The ticks' row below the buttons.
constexpr int TickRowLeft = 16;
constexpr int TickRowTop = 296;
constexpr int TickGap = 8;
// An engine standing apart from the band: in the ticks' row, its caption on one line.
constexpr int ApartTop = 293;
constexpr int ApartHeight = 26;
constexpr int ApartValueWidth = 72;

} // namespace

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
    // Each engine's caption and value in an equal slot of the band, its tick in the row below.
    const QFont captionFont = pixelFont(12);
    // The web engines share the band; an engine that searches the user's own library (no web page)
    // stands apart at the right end of the ticks' row, so that six slots do not squeeze the values.
    const auto standsApart = [this](std::size_t i) {
        return options_.profiles[i].fetchRoute == FetchRoute::SegmentSearch;
    };
    int banded = 0;
    for (std::size_t i = 0; i < options_.profiles.size(); ++i)
        banded += standsApart(i) ? 0 : 1;
    const int slot = (ValueBandRight - ValueBandLeft) / std::max(1, banded);
    int bandIndex = 0;
    // Right-aligned with the band's last value.
    int apartRight = banded > 0 ? ValueBandLeft + banded * slot - 4 : ValueBandRight;
    int tickLeft = TickRowLeft;
    for (std::size_t i = 0; i < options_.profiles.size(); ++i) {
        const EngineCaptions& captions = options_.profiles[i].captions;
        const QString caption = QString::fromUtf8(captions.value);
        int captionWidth = textExtent(captionFont, caption) + 4;
        QString shown = caption;
        QRect captionBox;
        QRect valueBox;
        if (standsApart(i)) {
            const int left = apartRight - (captionWidth + 2 + ApartValueWidth);
            captionBox = {left, ApartTop, captionWidth, ApartHeight};
            valueBox = {left + captionWidth + 2, ApartTop, ApartValueWidth, ApartHeight};
            apartRight = left - 3 * TickGap;
        } else {
            const int left = ValueBandLeft + bandIndex++ * slot;
            if (slot - captionWidth - 6 < MinimumValueWidth) {
                // Two lines, the longer below: 百度 over 原创度.
                const qsizetype first = caption.size() / 2;
                shown = caption.left(first) + QLatin1Char('\n') + caption.mid(first);
                captionWidth = std::max(textExtent(captionFont, caption.left(first)),
                                        textExtent(captionFont, caption.mid(first))) +
                               4;
            }
            captionBox = {left, 256, captionWidth, 32};
            valueBox = {left + captionWidth + 2, 256, slot - captionWidth - 6, 32};
        }
        QLabel* captionLabel = addLabel(QString::fromUtf8(captions.valueCaptionName), shown, captionBox);
        if (static_cast<int>(i) == libraryEngine())
            libraryCaption_ = shown;
        captionLabel->setFont(captionFont);
        valueLabels_.push_back(addValueLabel(QString::fromUtf8(captions.valueLabelName), valueBox));
        auto* box = new QCheckBox(QString::fromUtf8(captions.checkBox), this);
        box->setObjectName(QString::fromUtf8(captions.checkBoxName));
        const int tickWidth = box->sizeHint().width() + 4;
        box->setGeometry(tickLeft, TickRowTop, tickWidth, 24);
        tickLeft += tickWidth + TickGap;
        box->setChecked(true);
        checkBoxes_.push_back(box);
    }
    restoreTicks();
    for (QCheckBox* box : checkBoxes_)
        connect(box, &QCheckBox::toggled, this, [this] {
            tickFilledLibrary_ = false; // the user's own tick holds
            rememberTicks();
        });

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
    libraryLink_ = addLink(QStringLiteral("标签_本地库"), QStringLiteral("本地库"), SettingsLinkLeft - 3 * LinkWidth,
                           [this] { openLibraryWindow(); });

    engineGroup_ = new QGroupBox(this);
    engineGroup_->setObjectName(QStringLiteral("分组框_搜索引擎"));
    engineGroup_->setGeometry(0, LowerBandTop, 700, 320);
    tabs_ = new QTabWidget(engineGroup_);
    tabs_->setObjectName(QStringLiteral("选择夹1"));
    tabs_->setGeometry(8, 16, 688, 296);
    for (const EngineProfile& profile : options_.profiles) {
        auto* page = new QWidget;
        tabs_->addTab(page, fromGbk(profile.tabText));
        auto* grid = new ResultGrid(page);
        grid->setObjectName(QString::fromUtf8(profile.captions.gridName));
        grid->setGeometry(QRect(GridPosition, QSize(672, 248)));
        grid->setOpener([this](const QString& link) { openLink(link); });
        grids_.push_back(grid);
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
    // The library's route opens the library on the run's thread, at its first segment.
    if (profile.fetchRoute == FetchRoute::SegmentSearch)
        return std::make_unique<LibraryRoute>(libraryLocation_);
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
    libraryLink_->move(std::max(0, l.exportLinkLeft - 2 * LinkWidth), 0);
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
