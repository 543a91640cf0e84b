#pragma once
// The window of 批量检测: a folder of articles (or files dropped on it) checked one after another
// with the ticked engines, a table of the articles whose engine cells fill as each engine's run
// ends, and stop and resume. The batch keeps the command-line checker's out folder layout
// (checks/batch_folder.h), so either can take over the other's folder. With 检测后加入本地库 ticked,
// each article goes into the library of articles after its check (as the command line's
// --add-to-library). The batch and its engine runs go on threads of their own and reach the window
// only through a RunLink.

#include "checks/batch_run.h"
#include "engines/engine_profile.h"
#include "engines/page_route.h"
#include "ui/challenge_offer.h"
#include "ui/report_export.h"
#include "ui/result_grid.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QTableWidget;
class RunLink;
class PendingAnswer;

struct BatchWindowOptions {
    EngineTable profiles = engineProfiles();
    std::string settingsPath;
    // The route of an engine's pages, called on the engine run's thread; empty: the standard route.
    std::function<std::unique_ptr<PageRoute>(const EngineProfile&)> routeFor;
    // The engines ticked when the window opens, in the table's order; an engine past its end is ticked.
    std::vector<bool> ticked;
    AddressOpener opener = openReportFile; // opens an article's report (a file: address)
    std::chrono::milliseconds retryPause{2000};
    // Opens an engine's challenge in the built-in browser; when set, a block box offers the button
    // 在内置浏览器中验证 (as the main window's does) and the run fetches the page again after it.
    ChallengeOpener openChallenge;
    // The library of articles (a SQLite file or a PostgreSQL address) that the tick 检测后加入本地库
    // adds each checked article to, and that the engine searching no web looks segments up in when
    // routeFor is empty; empty: no such tick.
    std::string libraryLocation;
};

// Columns of the table: 文章, 字数, one per engine, 状态 (BatchWindow::stateColumn).
inline constexpr int BatchEngineColumn = 2;

// The out folder a batch of this folder or list uses unless the user chooses another: the folder's
// (or the list's folder's) sub-folder 检测结果.
QString defaultBatchOutFolder(const QString& source);

class BatchWindow : public QWidget {
    Q_OBJECT
public:
    explicit BatchWindow(BatchWindowOptions options, QWidget* parent = nullptr);
    // The column 状态: after the engines' columns.
    int stateColumn() const { return BatchEngineColumn + static_cast<int>(options_.profiles.size()); }
    // Stops the batch and waits for its threads.
    ~BatchWindow() override;

    // A folder of articles or a list of them; the out folder follows unless chosen apart.
    void setSource(const QString& source);
    // Files dropped on the window: a list of them is written into the out folder of the first one's
    // folder and becomes the source. The .txt files only; false when there are none.
    bool useFiles(const QStringList& files);
    void setOutFolder(const QString& folder);
    QString outFolder() const;

    // Starts the batch (a resume, when the out folder holds articles done before); nothing while one
    // goes on. The start button.
    void start();
    // Stops the batch: the article under way is left unrecorded, its open questions close as Cancel.
    void stop();
    // From the start until the batch's end has reached the window (every update before it shown).
    bool running() const { return active_; }
    // Opens the report of the table's row through the opener: the HTML page when there is one.
    void openReport(int row);
    // After this no thread touches the window; idempotent. The window's close and destruction.
    void shutDown();

    // What the batch reports, on the window's thread.
    void listed(const std::vector<BatchArticle>& articles, const std::vector<std::optional<BatchRecord>>& done);
    void articleStarted(std::size_t index);
    void engineFinished(std::size_t index, std::size_t engine, const RunSummary& summary);
    void articleFinished(std::size_t index, const BatchRecord& record, std::chrono::seconds elapsed,
                         std::chrono::seconds left);
    void batchEnded(BatchEnd end, const QString& problem);
    // A question of an engine's run; the box offers to apply the answer to the rest of the batch.
    // A block question with `challenge` also offers the engine's challenge in the built-in browser.
    void askQuestion(std::size_t engine, const QString& text, const QString& title,
                     std::shared_ptr<PendingAnswer> answer, std::optional<ChallengeOffer> challenge = std::nullopt);
    bool offersChallenges() const { return static_cast<bool>(options_.openChallenge); }
    // What adding to the library did in the batch, shown after its end (empty when nothing was added).
    void libraryAddsEnded(const QString& note) { libraryNote_ = note; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void chooseFolder();
    void showCaption();
    // The table's columns of the engines ticked or holding values (ui/batch_columns.h).
    void showEngineColumns();
    void joinBatch();
    // Checks one article (read from `file`) with the ticked engines, each on a thread of its own; on
    // the batch thread.
    std::optional<CheckedArticle> checkArticle(std::size_t index, const GbkText& article, const std::string& file,
                                               const std::vector<std::size_t>& engines, std::stop_token stop);

    BatchWindowOptions options_;
    std::shared_ptr<RunLink> link_;
    std::thread batchThread_;
    std::shared_ptr<std::atomic<bool>> batchDone_ = std::make_shared<std::atomic<bool>>(false);
    std::stop_source stop_;
    // Per engine: the answer that applies to the rest of the batch (0: ask, 1: OK, 2: Cancel).
    std::shared_ptr<std::vector<std::atomic<int>>> remembered_;
    std::vector<BatchArticle> articles_;
    std::vector<QPointer<QMessageBox>> boxes_;
    bool outChosen_ = false;
    QString libraryNote_;
    bool active_ = false;

    QLineEdit* sourceEdit_ = nullptr;
    QLineEdit* outEdit_ = nullptr;
    std::vector<QCheckBox*> checkBoxes_;
    QCheckBox* libraryTick_ = nullptr; // 检测后加入本地库
    QPushButton* startButton_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* progress_ = nullptr;
};
