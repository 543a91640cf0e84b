/*
 * Drives the single-article main window. On construction it fills in default paths and routes,
 * builds the controls, sizes them from the primary screen and reads the library's state. The
 * article box's text passes through GBK on paste and on copy, and is converted to GBK with CRLF
 * line ends for checking. reports_, engineBusy_, inLastCheck_, challenges_ and checkBoxes_ are
 * indexed in the order of options_.profiles, so index i means the same engine in each of them.
 * Export reads only the engines flagged in inLastCheck_, and the ticks are saved to the settings
 * file as a comma list of unticked engine keys.
 */
#include "ui/main_window.h"

#include "browser/challenge_window.h"
#include "checks/check_run.h"
#include "engines/proxy_route.h"
#include "config/check_settings.h"
#include "config/data_folder.h"
#include "config/network_settings.h"
#include "config/proxy_settings.h"
#include "config/settings_file.h"
#include "text/codepage.h"
#include "ui/article_marks.h"
#include "ui/batch_window.h"
#include "checks/library_adding.h"
#include "library/library_location.h"
#include "ui/library_article_view.h"
#include "ui/library_window.h"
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
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QQuickWidget>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>

#include <system_error>

QString mainWindowCaption() {
    return QStringLiteral("墨衡文章原创度检测工具v1.0 作者联系：author@example.com");
}

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), link_(std::make_shared<RunLink>(this)) {
    // Empty paths fall back to defaults; the cookie file and the kept-pages folder stay empty when
    // the platform gives no app-data location.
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
    libraryLocation_ = chosenLibraryLocation(options_.libraryLocation, options_.settingsPath, defaultDataFolder());
    if (!options_.routeFor)
        options_.routeFor = [this](const EngineProfile& profile) {
            return settingsRoute(profile);
        };
    const std::size_t engines = options_.profiles.size();
    // One slot per engine, in the order of options_.profiles.
    engineBusy_.assign(engines, 0);
    inLastCheck_.assign(engines, 0);
    challenges_.resize(engines);
    for (const EngineProfile& profile : options_.profiles)
        reports_.push_back(std::make_unique<ReportBuilder>(profile));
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
    // Without a primary screen the design size 1001×674 is used. The window is placed at its
    // design geometry while the controls are laid out for the screen's size.
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1001, 674);
    setGeometry(50, 50, 1001, 674);
    applyLayout(layoutMainWindow(screenSize.width(), screenSize.height()), true);
    for (ResultGrid* grid : grids_)
        grid->setUpGrid();
    readLibraryState();
}

MainWindow::~MainWindow() {
    // Runs are stopped before the windows that share the session are deleted. Run threads are
    // joined before the pages and the session they may use are destroyed.
    stopRuns();
    delete batchWindow_.data(); // its runs may use the browser session
    delete libraryWindow_.data(); // waits for an adding under way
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

// Moves and resizes of any watched object re-place the grids; the event is still passed on.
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
    // Line ends become LF in the box; articleText turns them back into CRLF when the article is
    // checked.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    articleBox_->setPlainText(throughGbk(text));
}

void MainWindow::copyArticle() {
    QGuiApplication::clipboard()->setText(throughGbk(articleBox_->toPlainText()));
}

GbkText MainWindow::articleText() const {
    QString text = articleBox_->toPlainText();
    // Each LF becomes CRLF before the text is converted to GBK.
    text.replace(u'\n', QStringLiteral("\r\n"));
    return toGbk(text);
}

void MainWindow::openSettings() {
    auto* settings = new SettingsWindow(options_.settingsPath, this, options_.profiles);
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

void MainWindow::openAddress(const QString& address) {
    if (isWebAddress(address) && options_.opener)
        options_.opener(address);
}

void MainWindow::openLink(const QString& link) {
    // "library:ID" links open a library article window; any other link goes to openAddress, which
    // opens it only if it is a web address and an opener is set.
    if (const std::optional<std::int64_t> id = libraryArticleId(link))
        openLibraryArticle(libraryLocation_, librarySourceShown(*id), this);
    else
        openAddress(link);
}

void MainWindow::showMarks(int tab) {
    // Indices 0..reports_.size()-1 are the engines' tabs; any other index is compared with the
    // sources tab.
    if (tab >= 0 && tab < static_cast<int>(reports_.size()))
        marker_->show(reports_[static_cast<std::size_t>(tab)]->report());
    else if (tabs_->widget(tab) == sourcesTab_)
        showSourceMarks(sourcesTab_->selected());
}

CheckReport MainWindow::lastCheckReport() const {
    CheckReport report;
    // Only engines of the last check are included. articleChars comes from the last of them that
    // started and keeps its default when none did.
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
    // Nothing can be exported until at least one engine has taken part in a check.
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
    // exportFolder_ is tried first, then the documents folder, then home; each is used only if it
    // exists.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    dialog->setDirectory(folder);
    dialog->selectFile(QDir(folder).filePath(QStringLiteral("原创度检测报告.html")));
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString& file) {
        exportFolder_ = QFileInfo(file).absolutePath();
        // The report type comes from the selected filter, not from the typed name.
        const ReportFileType type = reportTypeOfFilter(dialog->selectedNameFilter());
        exportReport(withReportSuffix(file, type), type);
    });
    dialog->open();
}

GbkText MainWindow::untickedEnginesKey() {
    return utf8ToGbk("未勾选引擎");
}

void MainWindow::restoreTicks() {
    // readProfileString returns this default when the key is absent, which tells a first start
    // apart from a saved empty list meaning every engine is ticked.
    const GbkText missing = "\x01";
    const GbkText unticked = readProfileString(options_.settingsPath, settingsSection(), untickedEnginesKey(), missing);
    if (unticked == missing) {
        // A first start: every engine ticked, the library once it is known to hold articles.
        if (const int library = libraryEngine(); library >= 0) {
            // The library engine is ticked only when libraryHolds_ is set, and tickFilledLibrary_
            // records the opposite.
            checkBoxes_[static_cast<std::size_t>(library)]->setChecked(libraryHolds_);
            tickFilledLibrary_ = !libraryHolds_;
        }
        return;
    }
    const QStringList keys = QString::fromStdString(unticked).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // An engine is ticked unless its trimmed key is in the list: a saved "b,d" unticks the engines
    // keyed b and d and ticks all the others.
    for (std::size_t i = 0; i < checkBoxes_.size(); ++i)
        checkBoxes_[i]->setChecked(!keys.contains(QString::fromStdString(options_.profiles[i].key).trimmed()));
}

void MainWindow::rememberTicks() const {
    GbkText unticked;
    for (std::size_t i = 0; i < checkBoxes_.size(); ++i) {
        // Keys are joined without a leading comma: unticked engines keyed a and c give "a,c".
        if (!checkBoxes_[i]->isChecked())
            unticked += (unticked.empty() ? "" : ",") + options_.profiles[i].key;
    }
    writeProfileString(options_.settingsPath, settingsSection(), untickedEnginesKey(), unticked);
}

BatchWindow* MainWindow::openBatchWindow() {
    // There is only one batch window at a time. While it lives, later calls reuse it; once it
    // closes and deletes itself the QPointer clears, and the next call builds a new one with the
    // current ticks.
    if (!batchWindow_) {
        BatchWindowOptions batch;
        batch.profiles = options_.profiles;
        batch.settingsPath = options_.settingsPath;
        batch.routeFor = options_.routeFor;
        batch.opener = options_.reportOpener;
        batch.retryPause = options_.retryPause;
        batch.openChallenge = challengeOpener();
        batch.libraryLocation = libraryLocation_;
        for (QCheckBox* box : checkBoxes_)
            batch.ticked.push_back(box->isChecked());
        batchWindow_ = new BatchWindow(std::move(batch), this);
        batchWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    batchWindow_->show();
    batchWindow_->raise();
    batchWindow_->activateWindow();
    return batchWindow_;
}

bool MainWindow::exportReport(const QString& path, ReportFileType type) {
    // Writes the last check's report in the chosen type; a failed write is shown to the user and
    // false is returned.
    const FileWriteResult result = writeReportFile(path, reportFileContent(type, lastCheckReport(), lastCheckInput_));
    if (!result.ok())
        showNotice(reportWriteFailureText(path, result));
    return result.ok();
}
