#pragma once
// The main window: the article box and its buttons, the engine check boxes, the value labels, the
// tab control with a result grid per engine of its table (the web engines and the user's library of
// articles), the advertising browser box and the links to the settings, batch and library
// windows. Controls carry their control names as objectNames. The start button starts one check run
// per ticked engine, each on a thread of its own, and stops them while they go on; the runs reach
// the window only through a RunLink, as values that the window maps to its controls.

#include "browser/browser_session.h"
#include "checks/check_report.h"
#include "engines/engine_profile.h"
#include "engines/page_route.h"
#include "library/library_store.h"
#include "checks/sources.h"
#include "ui/challenge_offer.h"
#include "ui/library_article_view.h"
#include "ui/main_layout.h"
#include "ui/report_export.h"
#include "ui/result_grid.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWebEngineView;
class ArticleMarker;
class BatchWindow;
class LibraryWindow;
class ChallengeWindow;
class RunLink;
class TabProgress;
class SourcesTab;
class QTimer;
class PendingAnswer;

// The advertising page the browser box opens: plain HTTP on a host under a reserved example domain
// until the tool has a site of its own.
inline constexpr const char* AdvertPageAddress = "http://www.example.com/yuanchuangdu.html";

// The window caption.
QString mainWindowCaption();


// The character-count label that every run writes.
inline constexpr const char* CharCountLabel = "标签_文章字数";

// A press of the stop button counts only once it has shown its caption this long, so that the
// second click of a double click on 开始检测 does not stop the check it has just started.
inline constexpr std::chrono::milliseconds StopButtonArmDelay{500};

// What the window works with; tests replace the engines' hosts, the settings file, the browser
// opener, the fetch routes and the pause before a second try.
struct MainWindowOptions {
    // The engines: a tick, a value, a tab and a grid each, in the table's order; their names and
    // captions come from the profiles.
    EngineTable profiles = allEngineProfiles();
    std::string settingsPath; // empty: 配置.ini beside the executable
    // The library of articles that an engine searching no web (FetchRoute::SegmentSearch) looks
    // segments up in: a SQLite file or a PostgreSQL address; empty: the settings file's [本地库]
    // 数据库=, else library.sqlite in the data folder (as the command line chooses it).
    std::string libraryLocation;
    AddressOpener opener = openInDesktopBrowser;
    // What opens a report of the batch window (a file: address).
    AddressOpener reportOpener = openReportFile;
    QString advertAddress; // empty: AdvertPageAddress
    // The route an engine's pages are fetched by; empty: the route the settings file's section 网络
    // chooses for the engine (auto by default), with the built-in browser for pages built by script.
    std::function<std::unique_ptr<PageRoute>(const EngineProfile&)> routeFor;
    std::chrono::milliseconds retryPause{2000};
    // Where pages that the tool could not recognise are kept; empty: "unrecognised-pages" in the
    // application's data location.
    std::string keptPagesFolder;
    // The built-in browser. An empty cookie file: cookies.txt in the application's data location;
    // the agent is the settings file's 浏览器标识 unless given here.
    BrowserSettings browser;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
    // Stops the runs (see stopRuns) and waits for their threads, which then end at once.
    ~MainWindow() override;

    // The button handlers.
    void clearArticle();
    // The clipboard's text through code page 936 becomes the whole article; no text empties it.
    void pasteArticle();
    // The article through code page 936 goes on the clipboard.
    void copyArticle();
    // The start button: starts a check when none goes on, stops it otherwise (once the button has
    // shown 停止检测 for StopButtonArmDelay).
    void pressStartButton();
    // One run per ticked engine, in the table's order; nothing when none is
    // ticked or a check still goes on. The article is taken here, once, for all of them.
    void startChecks();
    // Stops every run under way at once: transfers end, open questions close as Cancel, rows written
    // so far stay, and the stopped engines show no value. The button reads 开始检测 again when the
    // last run has ended.
    void stopChecks();
    // Whether runs of the last check are still under way.
    bool checking() const { return std::find(engineBusy_.begin(), engineBusy_.end(), 1) != engineBusy_.end(); }
    // What the last run of the engine found (empty until it started).
    const EngineReport& engineReport(std::size_t engine) const;
    // The same for the first engine of the table with this id.
    const EngineReport& engineReport(EngineId engine) const;
    // Opens the settings window, modal to this window, and returns at once.
    void openSettings();
    // The link 导出报告: a save dialog for the last check's record as HTML, JSON or CSV.
    void openExportDialog();
    // The link 批量检测: the batch window (one; an open one comes to the front), with the engines
    // ticked here.
    BatchWindow* openBatchWindow();
    // The link 本地库: the library's window (one; an open one comes to the front).
    LibraryWindow* openLibraryWindow();
    // Where the library is (MainWindowOptions::libraryLocation as chosen).
    const std::string& libraryLocation() const { return libraryLocation_; }
    // Reads again whether the library holds articles, on a thread of its own, and shows it beside
    // the library engine's value: its caption reads 本地库为空 (and says how to fill it) while it
    // holds none. Returns at once; the window starts reading at its construction.
    void readLibraryState();
    // Whether the library's state has been read (or counted by its window) since the start.
    bool libraryStateKnown() const { return libraryKnown_; }
    // Writes the last check's record to path in one step; a failure is told in a message box that
    // names the file and the cause, and leaves no file behind.
    bool exportReport(const QString& path, ReportFileType type);
    // The record of the last check: the engines it ran, in the table's order.
    CheckReport lastCheckReport() const;
    // What the HTML page shows besides the record: the article the runs read, when, the settings.
    HtmlReportInput lastCheckInput() const;

    // The article box's text as the runs read it: CR LF line ends, code page 936.
    GbkText articleText() const;
    ResultGrid* grid(const QString& name) const;
    QLabel* label(const QString& name) const;
    // Threads started and not yet joined.
    int runThreadCount() const;

    // After this no run touches the window again: the runs are stopped, questions open in boxes are
    // answered Cancel and the boxes are closed. Called when the window closes; idempotent.
    void stopRuns();

    // What the runs report, on the window's thread.
    void runStarted(std::size_t engine, int articleChars, int segmentTotal);
    void segmentStarted(std::size_t engine, int row, const GbkText& text, const QString& shown);
    void segmentFinished(std::size_t engine, const SegmentResult& result);
    void runPaused(std::size_t engine, std::chrono::milliseconds length);
    void runFinished(std::size_t engine, const RunSummary& summary);
    // With forTheRest, the box offers its answer for the engine's later questions in this check
    // (kept there: 1 OK, 2 Cancel) and a box for a question already answered so gives it at once.
    void showRunBox(const QString& text, const QString& title, bool withCancel, std::shared_ptr<PendingAnswer> answer,
                    std::optional<ChallengeOffer> challenge = std::nullopt,
                    std::shared_ptr<std::atomic<int>> forTheRest = nullptr);
    // The engine's browser window at the address (one per engine: an open one loads the address);
    // `closed` runs when the window closes.
    ChallengeWindow* openChallenge(std::size_t engine, const QUrl& address, std::function<void()> closed = {});
    // openChallenge for boxes of this window and of its batch window; does nothing once it is gone.
    ChallengeOpener challengeOpener();
    BrowserSession* browserSession() const { return browserSession_; }
    void runOpenedAddress(std::size_t engine, const GbkText& address);
    void openAddress(const QString& address);
    QPushButton* startButton() const { return startButton_; }
    // The 来源 tab (main_window_sources.cpp), after the engines' tabs.
    SourcesTab* sourcesTab() const { return sourcesTab_; }
    // Ranks the sources of the last check's engines again and fills the 来源 tab.
    void refreshSources();
    // The longest that one refreshSources has held the window's thread so far (a benchmark's figure).
    std::chrono::nanoseconds longestSourcesRefresh() const { return longestSourcesRefresh_; }

    // The settings key (the tool's own section) that keeps the engines left unticked, by key,
    // separated by commas: a first start (no key) ticks every engine, later starts the last ticks.
    static GbkText untickedEnginesKey();

    // The layout for an outer size, applied. The window's own width is set only when setWindowWidth.
    void applyLayout(const MainLayout& layout, bool setWindowWidth);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RunThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void buildControls();
    void restoreTicks();
    void rememberTicks() const;
    void placeGrids();
    void joinFinishedRuns();
    void showStartCaption();
    std::unique_ptr<PageRoute> settingsRoute(const EngineProfile& profile) const;
    void createAdvertView();
    void closeChallenges();
    void showMarks(int tab);
    // Writes each segment's best source (rowSources over the ranking) into its engine's 来源 cell.
    void showBestSources(const std::vector<ArticleSource>& ranked);
    void buildSourcesTab();
    void showSourceMarks(const ArticleSource* source);
    void showNotice(const QString& text);
    // main_window_library.cpp
    int libraryEngine() const; // the table's index of the engine searching the library, or -1
    void showLibraryState(bool holdsArticles, const LibraryError& problem);
    void libraryStateRead(bool holdsArticles, const LibraryError& problem);
    // The library article of a link "library:ID" as the last check's results show it.
    LibraryArticleShown librarySourceShown(std::int64_t id) const;
    // A grid's link: a web address to the browser, a library article ("library:ID") as text.
    void openLink(const QString& link);

    MainWindowOptions options_;
    std::shared_ptr<RunLink> link_;
    std::vector<RunThread> runs_;
    std::stop_source checkStop_;       // one per check: the runs of one press of the start button
    std::vector<char> engineBusy_; // the engine's run has started and not yet reported its end
    std::vector<std::unique_ptr<ReportBuilder>> reports_;
    QElapsedTimer stopArmed_; // since the button shows 停止检测
    std::vector<char> inLastCheck_;
    HtmlReportInput lastCheckInput_;
    QString exportFolder_; // where the last report was saved; empty: the user's documents
    ArticleMarker* marker_ = nullptr;
    TabProgress* progress_ = nullptr;
    SourcesTab* sourcesTab_ = nullptr;
    QTimer* sourcesTimer_ = nullptr; // fills the 来源 tab a little after results came in
    std::chrono::nanoseconds longestSourcesRefresh_{0};
    SourceGrouping sourceGrouping_; // the last check's sources, grouped as its rows came in
    bool shown_ = false;

    QGroupBox* articleGroup_ = nullptr;
    QPlainTextEdit* articleBox_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QGroupBox* engineGroup_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QGroupBox* advertGroup_ = nullptr;
    QWebEngineView* browser_ = nullptr; // created after the window's first paint
    bool advertScheduled_ = false;
    QSize browserSize_;
    BrowserSession* browserSession_ = nullptr;
    std::vector<QPointer<ChallengeWindow>> challenges_;
    std::vector<QCheckBox*> checkBoxes_;
    std::vector<ResultGrid*> grids_;
    std::vector<QLabel*> valueLabels_;
    QLabel* charCountLabel_ = nullptr;
    QLabel* settingsLink_ = nullptr;
    QLabel* exportLink_ = nullptr;
    QLabel* batchLink_ = nullptr;
    QLabel* libraryLink_ = nullptr;
    QPointer<BatchWindow> batchWindow_;
    QPointer<LibraryWindow> libraryWindow_;
    std::string libraryLocation_;
    bool libraryHolds_ = false;
    bool libraryKnown_ = false;    // libraryHolds_ and libraryProblem_ have been read
    LibraryError libraryProblem_;
    bool libraryReading_ = false;  // a read is under way
    bool libraryReadAgain_ = false; // and another is wanted after it
    bool tickFilledLibrary_ = false; // a first start: the library's tick goes on once it holds articles
    QString libraryCaption_; // the library engine's caption as built (本地库原创度, maybe in two lines)
    QHash<QString, ResultGrid*> gridsByName_;
    QHash<QString, QLabel*> labelsByName_;
};
