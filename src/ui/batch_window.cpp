/*
 * Runs a batch of article checks from a window. start launches runBatchJob on its own thread,
 * which calls checkArticle for each article; checkArticle runs every ticked engine at once, one
 * thread each, then gathers their reports. Each event for the window (the listing, an article's
 * start and end, an engine's end, a question) goes through RunLink::post to the window's thread,
 * where the table and progress line are filled. A run's question blocks its thread on a
 * PendingAnswer until a message box, or an answer remembered for the rest of the batch, gives it.
 * stop and shutDown end a batch through the shared stop source.
 */
#include "ui/batch_window.h"

#include "browser/challenge_window.h"
#include "checks/article_files.h"
#include "checks/check_report.h"
#include "checks/library_adding.h"
#include "checks/library_route.h"
#include "checks/report_format.h"
#include "config/atomic_file.h"
#include "config/check_settings.h"
#include "config/network_settings.h"
#include "text/codepage.h"
#include "ui/batch_columns.h"
#include "ui/chinese_ui.h"
#include "ui/qt_text.h"
#include "ui/run_link.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Converts between QString paths and the byte names of the local file system, through QFile's
// encodeName and decodeName.
std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString shownPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// What a batch's adding to the library came to, counted on the batch's thread.
struct LibraryAdds {
    int added = 0;
    int present = 0;
    LibraryError fault;
    void count(const LibraryAddResult& result) {
        added += result.kind == LibraryAddResult::Kind::Added ? 1 : 0;
        present += result.kind == LibraryAddResult::Kind::AlreadyThere ? 1 : 0;
        // Only the first fault is kept; a faulty article counts neither as added nor as present.
        if (result.kind == LibraryAddResult::Kind::Fault && fault.ok())
            fault = result.error;
    }
    void finished(const LibraryError& tidied) {
        // The fault of finishing the library is reported only when no article failed before it.
        if (fault.ok())
            fault = tidied;
    }
    QString note() const {
        QString text = QStringLiteral("本地库：新加入 %1 篇，%2 篇已在库中").arg(added).arg(present);
        if (!fault.ok())
            text += QStringLiteral("；有文章未能加入：%1").arg(QString::fromUtf8(libraryFaultWords(fault.kind)));
        return text;
    }
};

// Formats a duration as m:ss, or as h:mm:ss from one hour up: 125 s gives "2:05" and 3725 s gives
// "1:02:05".
QString clock(std::chrono::seconds seconds) {
    const long s = static_cast<long>(seconds.count());
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// An engine's cell: the value and its coverage, or why there is none.
QString engineCell(const std::string& value, int checked, int total, const std::string& status) {
    // An empty value means no result, and the status picks the words; any status other than
    // stopped and unchecked reads 无内容.
    if (value.empty()) {
        if (status == "stopped")
            return QStringLiteral("已停止");
        if (status == "unchecked")
            return QStringLiteral("未能查询");
        return QStringLiteral("无内容");
    }
    return QStringLiteral("%1（%2/%3）").arg(QString::fromStdString(value)).arg(checked).arg(total);
}

QString problemText(ArticleProblem problem) {
    // None gives an empty text, which articleFinished shows as 完成.
    switch (problem) {
    case ArticleProblem::Unreadable:
        return QStringLiteral("无法读取");
    case ArticleProblem::Empty:
        return QStringLiteral("空文件");
    case ArticleProblem::NotText:
        return QStringLiteral("不是文本");
    case ArticleProblem::Unwritable:
        return QStringLiteral("无法写入");
    case ArticleProblem::None:
        break;
    }
    return {};
}

// One engine's run for one article of the batch: its reports go to its ReportBuilder, its end to
// the window's table, its questions to a box unless an answer for the rest of the batch was given.
class BatchEngineRun : public RunObserver, public RunQuestions {
public:
    BatchEngineRun(std::shared_ptr<RunLink> link, BatchWindow* window, std::size_t index, std::size_t engine,
                   const EngineProfile& profile, std::shared_ptr<std::vector<std::atomic<int>>> remembered)
        : link_(std::move(link)), window_(window), index_(index), engine_(engine), builder_(profile),
          remembered_(std::move(remembered)) {}

    const EngineReport& report() const { return builder_.report(); }

    void runStarted(int articleChars, int segmentTotal) override { builder_.runStarted(articleChars, segmentTotal); }
    void segmentStarted(int row, const GbkText& text) override { builder_.segmentStarted(row, text); }
    void segmentFinished(const SegmentResult& result) override { builder_.segmentFinished(result); }
    // The summary is copied into the posted call, since the run's thread goes on while the
    // window's thread handles it.
    void runFinished(const RunSummary& summary) override {
        builder_.runFinished(summary);
        link_->post([w = window_, i = index_, e = engine_, summary] { w->engineFinished(i, e, summary); });
    }
    // The empty-article message: a batch has no empty articles (they are problems), so it is not
    // shown.
    void showMessage(const GbkText&, const GbkText&) override {}
    bool ask(const RunQuestion& question) override {
        // A remembered answer is 1 for OK and 2 for Cancel; 0 means none, and only then is the
        // window asked.
        if (const int given = (*remembered_)[engine_].load(); given != 0) {
            return given == 1;
        }
        std::shared_ptr<PendingAnswer> answer = link_->newAnswer();
        // With no pending answer to wait on, the question is taken as Cancel.
        if (!answer) {
            return false;
        }
        link_->post([w = window_, e = engine_, text = fromGbk(question.text), title = fromGbk(question.title), answer] {
            w->askQuestion(e, text, title, answer);
        });
        // Blocks the run's thread until the window's box, a stop, or the link's detaching gives
        // the answer.
        return answer->wait();
    }
    // A block message also offers the engine's challenge in the built-in browser when the window
    // can open it; once its window has closed, the same page is fetched again. Cancel opens no page
    // here, so the box does not say it does.
    QuestionAnswer answer(const RunQuestion& question) override {
        // Other questions, and a window offering no challenges, get the base class's answer.
        if (question.kind != RunQuestion::Kind::Blocked || !window_->offersChallenges())
            return RunQuestions::answer(question);
        if (const int given = (*remembered_)[engine_].load(); given != 0)
            return given == 1 ? QuestionAnswer::GoOn : QuestionAnswer::Stop;
        std::shared_ptr<PendingAnswer> answer = link_->newAnswer();
        if (!answer)
            return QuestionAnswer::Stop;
        const ChallengeOffer offer = challengeOfferFor(engine_, question);
        link_->post([w = window_, e = engine_, text = blockTextOfferingBrowser(fromGbk(question.text), false),
                     title = fromGbk(question.title), answer,
                     offer] { w->askQuestion(e, text, title, answer, offer); });
        const bool ok = answer->wait();
        return offeredAnswer(offer, ok);
    }
    void openAddress(const GbkText& address) override { builder_.addressOpened(address); }

private:
    std::shared_ptr<RunLink> link_;
    BatchWindow* window_;
    std::size_t index_;
    std::size_t engine_;
    ReportBuilder builder_;
    std::shared_ptr<std::vector<std::atomic<int>>> remembered_;
};

// The batch's course, forwarded to the window's thread.
class WindowBatchObserver : public BatchObserver {
public:
    WindowBatchObserver(std::shared_ptr<RunLink> link, BatchWindow* window) : link_(std::move(link)), window_(window) {}
    void batchListed(const std::vector<BatchArticle>& articles,
                     const std::vector<std::optional<BatchRecord>>& done) override {
        // Kept on the batch's thread so that the check in start can find an article's file path by
        // its index.
        articles_ = articles;
        link_->post([w = window_, articles, done] { w->listed(articles, done); });
    }
    void articleStarted(std::size_t index) override {
        link_->post([w = window_, index] { w->articleStarted(index); });
    }
    void articleFinished(std::size_t index, const BatchRecord& record, std::chrono::seconds elapsed,
                         std::chrono::seconds left) override {
        link_->post([=, w = window_] { w->articleFinished(index, record, elapsed, left); });
    }
    // Stored, not posted: start reads it after runBatchJob returns and passes it to batchEnded.
    void batchFailed(const std::string& problem) override { problem_ = problem; }
    const std::string& problem() const { return problem_; }
    // The batch's articles once listed (on the batch's thread).
    const std::vector<BatchArticle>& articles() const { return articles_; }

private:
    std::vector<BatchArticle> articles_;
    std::shared_ptr<RunLink> link_;
    BatchWindow* window_;
    std::string problem_;
};

} // namespace

// Gives the folder 检测结果 inside a source folder, or beside a source file: /a/b gives /a/b/检测结果, and
// /a/b/x.list gives /a/b/检测结果 as well.
QString defaultBatchOutFolder(const QString& source) {
    const QFileInfo info(source);
    const QString base = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDir(base).filePath(QStringLiteral("检测结果"));
}

// remembered_ holds one answer per engine, all 0 (none) at first, and is shared with every run of
// the batch.
BatchWindow::BatchWindow(BatchWindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window), options_(std::move(options)), link_(std::make_shared<RunLink>(this)),
      remembered_(std::make_shared<std::vector<std::atomic<int>>>(options_.profiles.size())) {
    setObjectName(QStringLiteral("窗口_批量检测"));
    setWindowTitle(QStringLiteral("批量检测"));
    setAcceptDrops(true);
    resize(820, 520);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("文章文件夹：")), 0, 0);
    sourceEdit_ = new QLineEdit;
    sourceEdit_->setObjectName(QStringLiteral("编辑框_文章文件夹"));
    sourceEdit_->setPlaceholderText(QStringLiteral("选择文件夹，或把 .txt 文件拖到这里"));
    // textEdited fires only for the user's typing, not for setText, so setting the text from code
    // does not loop back here.
    connect(sourceEdit_, &QLineEdit::textEdited, this, [this](const QString& text) { setSource(text); });
    grid->addWidget(sourceEdit_, 0, 1);
    auto* choose = new QPushButton(QStringLiteral("选择文件夹"));
    choose->setObjectName(QStringLiteral("按钮_选择文件夹"));
    connect(choose, &QPushButton::clicked, this, &BatchWindow::chooseFolder);
    grid->addWidget(choose, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("结果文件夹：")), 1, 0);
    outEdit_ = new QLineEdit;
    outEdit_->setObjectName(QStringLiteral("编辑框_结果文件夹"));
    // Once the user types an out folder, later changes of source no longer replace it.
    connect(outEdit_, &QLineEdit::textEdited, this, [this] { outChosen_ = true; });
    grid->addWidget(outEdit_, 1, 1, 1, 2);

    auto* engines = new QHBoxLayout;
    for (std::size_t i = 0; i < options_.profiles.size(); ++i) {
        auto* box = new QCheckBox(fromGbk(options_.profiles[i].tabText));
        box->setObjectName(QString::fromUtf8(options_.profiles[i].captions.batchCheckBoxName));
        // An engine without an entry in options_.ticked starts ticked.
        box->setChecked(i >= options_.ticked.size() || options_.ticked[i]);
        connect(box, &QCheckBox::toggled, this, &BatchWindow::showEngineColumns);
        engines->addWidget(box);
        checkBoxes_.push_back(box);
    }
    if (!options_.libraryLocation.empty()) {
        libraryTick_ = new QCheckBox(QStringLiteral("检测后加入本地库"));
        libraryTick_->setObjectName(QStringLiteral("选择框_检测后加入本地库"));
        libraryTick_->setToolTip(QStringLiteral("每篇文章检测完后加入本地库，之后的文章也与它比对"));
        engines->addSpacing(12);
        engines->addWidget(libraryTick_);
    }
    engines->addStretch();
    startButton_ = new QPushButton;
    startButton_->setObjectName(QStringLiteral("按钮_批量开始"));
    connect(startButton_, &QPushButton::clicked, this, [this] { running() ? stop() : start(); });
    engines->addWidget(startButton_);

    QStringList headers = {QStringLiteral("文章"), QStringLiteral("字数")};
    for (const EngineProfile& profile : options_.profiles)
        headers << fromGbk(profile.tabText);
    headers << QStringLiteral("状态");
    table_ = new QTableWidget(0, static_cast<int>(headers.size()));
    table_->setObjectName(QStringLiteral("表格_批量"));
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    setUpBatchColumns(*table_);
    // With no rows yet, only the ticked engines' columns are shown.
    showEngineColumns();
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openReport(row); });

    progress_ = new QLabel;
    progress_->setObjectName(QStringLiteral("标签_批量进度"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(engines);
    layout->addWidget(table_);
    layout->addWidget(progress_);
    showCaption();
}

BatchWindow::~BatchWindow() {
    shutDown();
}

void BatchWindow::shutDown() {
    stop_.request_stop();
    link_->detach(); // open questions are answered Cancel; nothing reaches the window any more
    // A box already closed has deleted itself, which leaves its QPointer null, and deleting null
    // does nothing.
    for (const QPointer<QMessageBox>& box : boxes_)
        delete box.data();
    boxes_.clear();
    // Joined last: the batch thread's calls use this window, and the stop and detach above let
    // that thread run to its end.
    if (batchThread_.joinable())
        batchThread_.join();
}

void BatchWindow::setSource(const QString& source) {
    // The text is set only when it differs, so the cursor is left alone while the user types.
    if (sourceEdit_->text() != source)
        sourceEdit_->setText(source);
    if (!outChosen_)
        outEdit_->setText(source.isEmpty() ? QString() : defaultBatchOutFolder(source));
}

bool BatchWindow::useFiles(const QStringList& files) {
    QStringList articles;
    for (const QString& file : files) {
        // Only existing .txt files are kept, by absolute path; when none are kept, nothing
        // changes.
        if (file.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) && QFileInfo(file).isFile())
            articles << QFileInfo(file).absoluteFilePath();
    }
    if (articles.isEmpty())
        return false;
    // The list goes into the chosen out folder, or into 检测结果 beside the first article, and then
    // becomes the batch's source.
    const QString out = outChosen_ ? outFolder() : defaultBatchOutFolder(articles.first());
    QDir().mkpath(out);
    const QString list = QDir(out).filePath(QStringLiteral("拖入的文章.list"));
    const FileWriteResult written =
        writeFileAtomically(localPath(list), (articles.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString());
    // If the list cannot be written, the source and the out folder stay as they were.
    if (!written.ok())
        return false;
    sourceEdit_->setText(list);
    outEdit_->setText(out);
    return true;
}

void BatchWindow::setOutFolder(const QString& folder) {
    outChosen_ = true;
    outEdit_->setText(folder);
}

QString BatchWindow::outFolder() const {
    return outEdit_->text();
}

void BatchWindow::chooseFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("选择文章文件夹"), sourceEdit_->text());
    if (!folder.isEmpty())
        setSource(folder);
}

void BatchWindow::showCaption() {
    startButton_->setText(running() ? QStringLiteral("停止检测") : QStringLiteral("开始检测"));
}

// Joins only a thread that has flagged itself done, so the window never waits on a running batch.
// batchDone_ is read only once a thread exists, and start sets it for each one.
void BatchWindow::joinBatch() {
    if (batchThread_.joinable() && batchDone_->load())
        batchThread_.join();
}

void BatchWindow::start() {
    // A finished thread must be joined before batchThread_ is assigned again, because assigning to
    // a joinable std::thread terminates the program.
    joinBatch();
    std::vector<std::size_t> engines;
    for (std::size_t i = 0; i < checkBoxes_.size(); ++i) {
        if (checkBoxes_[i]->isChecked())
            engines.push_back(i);
    }
    if (running() || engines.empty() || sourceEdit_->text().isEmpty() || outFolder().isEmpty() || !link_->attached())
        return;
    // A fresh stop source, since the last one may have been stopped; the remembered answers and
    // the done flag also start over for each batch.
    stop_ = std::stop_source();
    for (std::atomic<int>& answer : *remembered_)
        answer = 0;
    batchDone_ = std::make_shared<std::atomic<bool>>(false);
    active_ = true;
    const BatchJob job{localPath(sourceEdit_->text()), localPath(outFolder()), true};
    progress_->setText(QStringLiteral("正在准备…"));
    libraryNote_.clear();
    const bool addToLibrary = libraryTick_ && libraryTick_->isChecked();
    batchThread_ = std::thread([this, job, engines, addToLibrary, stop = stop_.get_token(), done = batchDone_,
                                link = link_] {
        WindowBatchObserver observer(link, this);
        BatchLibraryAdder library(options_.libraryLocation);
        LibraryAdds adds;
        const ArticleCheck check = [&](std::size_t index, const GbkText& article) {
            // The path comes from the listing the observer kept. An index beyond it leaves the
            // path empty, and then nothing is added to the library.
            const std::string file = index < observer.articles().size() ? observer.articles()[index].path : "";
            std::optional<CheckedArticle> checked = checkArticle(index, article, file, engines, stop);
            // Only an article checked to its end is added, so the articles after it are compared
            // with it too.
            if (checked && addToLibrary && !file.empty())
                adds.count(library.add(article, file));
            return checked;
        };
        const ArticleDecoder decode = [](std::string_view bytes) {
            return articleFromBytes(bytes, InputEncoding::Auto);
        };
        const BatchOutcome outcome = runBatchJob(job, decode, check, observer, stop);
        if (addToLibrary)
            adds.finished(library.finish());
        // The flag is set before the end is posted, so that joinBatch in batchEnded finds it and
        // joins.
        done->store(true);
        link->post([this, end = outcome.end, problem = QString::fromStdString(observer.problem()),
                    note = addToLibrary ? adds.note() : QString()] {
            libraryAddsEnded(note);
            batchEnded(end, problem);
        });
    });
    showCaption();
}

void BatchWindow::stop() {
    // Rejecting a box fires its finished handler, which gives Cancel to the run waiting on it, and
    // remembers Cancel when the box's tick is set.
    stop_.request_stop();
    for (const QPointer<QMessageBox>& box : boxes_) {
        if (box)
            box->reject();
    }
}

std::optional<CheckedArticle> BatchWindow::checkArticle(std::size_t index, const GbkText& article,
                                                        const std::string& file,
                                                        const std::vector<std::size_t>& engines, std::stop_token stop) {
    CheckedArticle checked;
    // The settings are read again for each article, so a segment length changed during a batch
    // takes effect at the next article.
    const int configured = readCheckSettings(options_.settingsPath).segmentLength;
    checked.html = {article, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString(),
                    effectiveSegmentLength(configured)};
    std::vector<std::unique_ptr<BatchEngineRun>> runs;
    for (std::size_t engine : engines)
        runs.push_back(
            std::make_unique<BatchEngineRun>(link_, this, index, engine, options_.profiles[engine], remembered_));
    {
        std::vector<std::jthread> threads;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            // The lambda takes article, file, engines, runs and stop by reference. These outlive
            // the threads, which are all joined before the block ends.
            threads.emplace_back([&, r] {
                yieldToWindowThread();
                const EngineProfile& profile = options_.profiles[engines[r]];
                // A routeFor in the options comes first. Otherwise a SegmentSearch engine reads
                // the local library, given the article's source path when the file is known, and
                // every other engine gets its standard route.
                const std::unique_ptr<PageRoute> route =
                    options_.routeFor ? options_.routeFor(profile)
                    : profile.fetchRoute == FetchRoute::SegmentSearch
                        ? std::make_unique<LibraryRoute>(options_.libraryLocation,
                                                     file.empty() ? "" : articleSourcePath(file))
                        : standardRoute(profile);
                CheckRunInput input;
                input.article = article;
                input.settingsPath = options_.settingsPath;
                input.retryPause = options_.retryPause;
                input.pace = readEngineNetworkSettings(options_.settingsPath, profile.tabText).pace;
                checkRun(profile, input, *route, *runs[r], *runs[r], stop);
            });
        }
    } // joined here
    // A stopped article returns no result, so a half-checked article is never recorded.
    if (stop.stop_requested())
        return std::nullopt;
    for (const auto& run : runs) {
        checked.report.engines.push_back(run->report());
        // Reports follow the order of the ticked engines, and the article's length is the largest
        // any run counted.
        checked.report.articleChars = std::max(checked.report.articleChars, run->report().articleChars);
    }
    return checked;
}

void BatchWindow::listed(const std::vector<BatchArticle>& articles,
                         const std::vector<std::optional<BatchRecord>>& done) {
    articles_ = articles;
    table_->setRowCount(static_cast<int>(articles.size()));
    for (std::size_t i = 0; i < articles.size(); ++i) {
        const int row = static_cast<int>(i);
        // Every cell gets an item, so the later setText calls never meet a null item.
        for (int column = 0; column < table_->columnCount(); ++column)
            table_->setItem(row, column, new QTableWidgetItem);
        table_->item(row, 0)->setText(QString::fromStdString(articleDisplayName(articles[i].name)));
        if (done[i]) {
            // A record from an earlier batch fills the row with zero times, which leaves the
            // progress line alone except for the last row; the state then reads 已完成（上次） instead of
            // 完成.
            articleFinished(i, *done[i], {}, {});
            table_->item(row, stateColumn())->setText(QStringLiteral("已完成（上次）"));
        } else {
            table_->item(row, stateColumn())->setText(QStringLiteral("等待"));
        }
    }
    progress_->setText(QStringLiteral("共 %1 篇").arg(articles.size()));
    showEngineColumns();
}

void BatchWindow::showEngineColumns() {
    std::vector<bool> ticked;
    for (const QCheckBox* box : checkBoxes_)
        ticked.push_back(box->isChecked());
    showBatchEngineColumns(*table_, BatchEngineColumn, ticked);
}

void BatchWindow::articleStarted(std::size_t index) {
    const int row = static_cast<int>(index);
    if (row >= table_->rowCount())
        return;
    // Clears the engine cells an earlier batch filled, from BatchEngineColumn up to the state
    // column.
    for (int column = BatchEngineColumn; column < stateColumn(); ++column)
        table_->item(row, column)->setText({});
    table_->item(row, stateColumn())->setText(QStringLiteral("检测中"));
    table_->scrollToItem(table_->item(row, 0));
    progress_->setText(QStringLiteral("第 %1/%2 篇：%3")
                           .arg(index + 1)
                           .arg(articles_.size())
                           .arg(QString::fromStdString(articleDisplayName(articles_[index].name))));
}

void BatchWindow::engineFinished(std::size_t index, std::size_t engine, const RunSummary& summary) {
    const int row = static_cast<int>(index);
    if (row >= table_->rowCount())
        return;
    table_->item(row, BatchEngineColumn + static_cast<int>(engine))
        ->setText(engineCell(toUtf8(summary.caption), summary.checkedCount, summary.segmentTotal,
                             std::string(statusName(summary.outcome))));
}

void BatchWindow::articleFinished(std::size_t index, const BatchRecord& record, std::chrono::seconds elapsed,
                                  std::chrono::seconds left) {
    const int row = static_cast<int>(index);
    if (row >= table_->rowCount())
        return;
    table_->item(row, 1)->setText(QString::number(record.characters));
    for (const BatchEngineRow& engine : record.engines) {
        for (std::size_t e = 0; e < options_.profiles.size(); ++e) {
            // Record engines are matched to profiles by key, and one with no profile is left out.
            if (options_.profiles[e].key == engine.engine)
                table_->item(row, BatchEngineColumn + static_cast<int>(e))
                    ->setText(engineCell(engine.value, engine.checked, engine.total, engine.status));
        }
    }
    const QString problem = problemText(record.problem);
    table_->item(row, stateColumn())->setText(problem.isEmpty() ? QStringLiteral("完成") : problem);
    // Zero times, as listed passes them, update the progress line only for the last article.
    if (elapsed.count() > 0 || left.count() > 0 || index + 1 == articles_.size())
        progress_->setText(QStringLiteral("第 %1/%2 篇完成，已用 %3，约剩 %4")
                               .arg(index + 1)
                               .arg(articles_.size())
                               .arg(clock(elapsed), clock(left)));
}

void BatchWindow::batchEnded(BatchEnd end, const QString& problem) {
    active_ = false;
    joinBatch();
    showCaption();
    switch (end) {
    case BatchEnd::Done:
        progress_->setText(QStringLiteral("全部完成：%1 篇，结果在 %2").arg(articles_.size()).arg(outFolder()));
        break;
    case BatchEnd::Stopped:
        progress_->setText(QStringLiteral("已停止；再按开始检测从停下的文章接着检测"));
        break;
    case BatchEnd::Failed:
        progress_->setText(QStringLiteral("无法继续：%1").arg(problem));
        break;
    }
    if (!libraryNote_.isEmpty())
        progress_->setText(progress_->text() + QStringLiteral("\n") + libraryNote_);
}

void BatchWindow::askQuestion(std::size_t engine, const QString& text, const QString& title,
                              std::shared_ptr<PendingAnswer> answer, std::optional<ChallengeOffer> challenge) {
    // After a stop, Cancel is given at once and no box is shown.
    if (stop_.stop_requested()) {
        answer->give(false);
        return;
    }
    if (const int given = (*remembered_)[engine].load(); given != 0) {
        answer->give(given == 1); // answered for the rest of the batch while this one waited
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok | QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("批量提问框"));
    // The box deletes itself when closed. open() shows it without blocking, so the window's thread
    // keeps serving the other runs' posts.
    box->setAttribute(Qt::WA_DeleteOnClose);
    useChineseButtonCaptions(*box);
    auto* rest = new QCheckBox(QStringLiteral("本批其余文章同样处理"));
    rest->setObjectName(QStringLiteral("选择框_本批同样处理"));
    box->setCheckBox(rest);
    QPushButton* verify = challenge && options_.openChallenge ? addChallengeButton(*box) : nullptr;
    connect(box, &QMessageBox::finished, this, [this, box, rest, engine, answer, verify, challenge](int result) {
        // The browser's window gives the answer when it closes; a pass is not an answer for the rest.
        if (verify && box->clickedButton() == verify) {
            takeChallengeOffer(*challenge, options_.openChallenge, answer);
            return;
        }
        // OK is read from the result code or from the button that was clicked.
        const bool ok = result == QMessageBox::Ok || box->clickedButton() == box->button(QMessageBox::Ok);
        // When ticked, the answer is kept for this engine (1 for OK, 2 for Cancel), and later
        // questions in ask, answer and here use it.
        if (rest->isChecked())
            (*remembered_)[engine] = ok ? 1 : 2;
        answer->give(ok);
    });
    // Closed boxes leave null pointers, which are pruned before the new box is added, so the list
    // does not grow over a batch.
    boxes_.erase(std::remove_if(boxes_.begin(), boxes_.end(), [](const auto& b) { return b.isNull(); }), boxes_.end());
    boxes_.push_back(box);
    box->open();
}

void BatchWindow::openReport(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= articles_.size())
        return;
    const std::string out = localPath(outFolder());
    // Opens the HTML report if there is one, otherwise the JSON one; with neither, nothing
    // happens.
    for (const char* ext : {"html", "json"}) {
        const QString path = shownPath(batchReportPath(out, articles_[static_cast<std::size_t>(row)].name, ext));
        if (QFileInfo(path).isFile()) {
            options_.opener(QUrl::fromLocalFile(path).toString());
            return;
        }
    }
}

void BatchWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Drops are taken only while no batch runs.
    if (event->mimeData()->hasUrls() && !running())
        event->acceptProposedAction();
}

void BatchWindow::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    // A single folder becomes the source; any other drop goes to useFiles, which keeps only its
    // .txt files.
    if (files.size() == 1 && QFileInfo(files.first()).isDir())
        setSource(files.first());
    else
        useFiles(files);
    event->acceptProposedAction();
}

void BatchWindow::closeEvent(QCloseEvent* event) {
    // Stops the batch without waiting for it; the thread is joined by shutDown when the window is
    // destroyed.
    stop();
    QWidget::closeEvent(event);
}
