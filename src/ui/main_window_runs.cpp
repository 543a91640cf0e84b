// The main window's check runs: starting and stopping them, their reports forwarded to the
// window's thread, and the questions they ask the user.

#include "ui/main_window.h"

#include "config/set_aside_settings.h"
#include "ui/article_open.h"

#include "browser/challenge_window.h"
#include "checks/check_run.h"
#include "checks/library_adding.h"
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
#include <QDateTime>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <system_error>

namespace {

// The front end of one run: every report is queued to the window's thread through the link, in
// order, as values; the texts are turned into Qt's strings on the run's thread. The window pointer
// is only used inside queued work, which runs only while the window exists.
class WindowRun : public RunObserver, public RunQuestions {
public:
    // forTheRest: the answer the user gave for the rest of this run's check (0: none, 1 OK, 2 Cancel).
    WindowRun(std::shared_ptr<RunLink> link, MainWindow* window, std::size_t engine,
              std::shared_ptr<std::atomic<int>> forTheRest)
        : link_(std::move(link)), window_(window), engine_(engine), forTheRest_(std::move(forTheRest)) {}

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
        if (const int given = forTheRest_->load(); given != 0)
            return given == 1 ? QuestionAnswer::GoOn : QuestionAnswer::Stop;
        std::shared_ptr<PendingAnswer> answer = link_->newAnswer();
        if (!answer)
            return QuestionAnswer::Stop;
        const ChallengeOffer offer = challengeOfferFor(engine_, question);
        post([text = blockTextOfferingBrowser(fromGbk(question.text)), title = fromGbk(question.title), answer,
              offer, rest = forTheRest_](MainWindow* w) { w->showRunBox(text, title, true, answer, offer, rest); });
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
        if (const int given = forTheRest_->load(); withCancel && given != 0)
            return given == 1;
        std::shared_ptr<PendingAnswer> answer = link_->newAnswer();
        if (!answer)
            return false;
        post([text = fromGbk(text), title = fromGbk(title), withCancel, answer,
              rest = withCancel ? forTheRest_ : nullptr](MainWindow* w) {
            w->showRunBox(text, title, withCancel, answer, std::nullopt, rest);
        });
        return answer->wait();
    }

    std::shared_ptr<RunLink> link_;
    MainWindow* window_;
    std::size_t engine_;
    std::shared_ptr<std::atomic<int>> forTheRest_;
};

} // namespace

void MainWindow::pressStartButton() {
    if (!checking()) {
        startChecks();
        return;
    }
    if (stopArmed_.isValid() && stopArmed_.elapsed() >= StopButtonArmDelay.count())
        stopChecks();
}

namespace {

// The value counting rewordings (e.g. "改写后 55%") as a second line inside the value's box: small,
// violet as the rewordings' marks, under the value, which moves up to make room. The box keeps the
// geometry the band gives it; in a box too low for both lines at their sizes (the library's, beside
// the ticks) the value is drawn smaller while the line shows. An empty text leaves the value alone
// again, in its own font.
void showRewordedValue(QLabel* value, const QString& text) {
    const QString name = value->objectName() + QStringLiteral("_改写后");
    auto* line = value->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
    const char* ownFont = "originalityOwnFont";
    if (text.isEmpty()) {
        if (line)
            line->hide();
        if (value->property(ownFont).isValid())
            value->setFont(value->property(ownFont).value<QFont>());
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
    if (!line) {
        line = new FittingLabel(value);
        line->setObjectName(name);
        line->setIndent(0);
        line->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, fromColorRef(RewordedColour));
        line->setPalette(palette);
        value->setProperty(ownFont, value->font());
    }
    const QRect area = value->contentsRect();
    const int height = RewordedValuePixels + 2;
    QFont valueFont = value->property(ownFont).value<QFont>();
    while (valueFont.pixelSize() > RewordedValuePixels && QFontMetrics(valueFont).ascent() + height > area.height() + 1)
        valueFont.setPixelSize(valueFont.pixelSize() - 1);
    value->setFont(valueFont);
    QFont font = valueFont;
    font.setBold(false);
    font.setPixelSize(RewordedValuePixels);
    line->setFont(font);
    line->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
    line->setText(text);
    line->show();
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

} // namespace

void MainWindow::startChecks() {
    std::vector<std::size_t> ticked;
    for (std::size_t i = 0; i < checkBoxes_.size(); ++i) {
        if (checkBoxes_[i]->isChecked())
            ticked.push_back(i);
    }
    // An empty library gives no value: its engine is left out, its caption says how to fill it. The
    // state as last read decides (a library not yet read is searched: its run says when it is
    // empty); it is read again for the next check, off the window's thread.
    if (const int library = libraryEngine(); library >= 0 && checkBoxes_[static_cast<std::size_t>(library)]->isChecked() &&
                                             !checking()) {
        if (libraryKnown_ && !libraryHolds_ && libraryProblem_.ok()) {
            std::erase(ticked, static_cast<std::size_t>(library));
            showLibraryState(false, libraryProblem_);
        }
        readLibraryState();
    }
    if (ticked.empty() || checking() || !link_->attached())
        return;
    // The engines left out of this check show nothing of an earlier one, and the tab shown is one
    // of an engine that runs.
    for (std::size_t i = 0; i < checkBoxes_.size(); ++i) {
        if (std::find(ticked.begin(), ticked.end(), i) != ticked.end() || engineBusy_[i])
            continue;
        grids_[i]->clearGrid();
        reports_[i] = std::make_unique<ReportBuilder>(options_.profiles[i]);
        valueLabels_[i]->clear();
        if (static_cast<int>(i) != libraryEngine() || libraryHolds_)
            valueLabels_[i]->setToolTip(QString()); // an empty library's keeps how to fill it
    }
    if (const int shown = tabs_->currentIndex();
        shown >= 0 && shown < static_cast<int>(checkBoxes_.size()) &&
        std::find(ticked.begin(), ticked.end(), static_cast<std::size_t>(shown)) == ticked.end())
        tabs_->setCurrentIndex(static_cast<int>(ticked.front()));
    joinFinishedRuns();
    const GbkText article = articleText();
    const std::vector<SetAsidePassage> setAside = findSetAside(
        article, readSetAsideRules(options_.settingsPath), locateQuotations(article, openedQuotations_));
    lastSetAside_ = setAsideEntries(article, setAside);
    marker_->checkStarted(articleBox_->toPlainText(), article, setAside);
    lastCheckInput_ = {article, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString(),
                       effectiveSegmentLength(readCheckSettings(options_.settingsPath).segmentLength)};
    inLastCheck_.assign(options_.profiles.size(), 0);
    sourcesTimer_->stop();
    sourceGrouping_ = SourceGrouping(); // the reports start again
    refreshSources();
    checkStop_ = std::stop_source();
    for (std::size_t i : ticked) {
        if (engineBusy_[i])
            continue; // a run of this engine is still ending
        valueLabels_[i]->clear();
        valueLabels_[i]->setToolTip(QString());
        showRewordedValue(valueLabels_[i], QString());
        CheckRunInput input;
        input.article = article;
        input.setAside = setAside;
        input.settingsPath = options_.settingsPath;
        input.retryPause = options_.retryPause;
        input.keptPagesFolder = options_.keptPagesFolder;
        input.pace = engineNetworkSettings(options_.profiles[i], options_.settingsPath).pace;
        const BackOffSettings backOff = readBackOffSettings(options_.settingsPath);
        input.minimumBackOff = backOff.minimum;
        input.maximumBackOff = backOff.maximum;
        std::shared_ptr<PageRoute> route = options_.routeFor(options_.profiles[i]);
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([link = link_, profile = options_.profiles[i], input = std::move(input), route, done,
                                stop = checkStop_.get_token(), window = this, i] {
                yieldToWindowThread();
                WindowRun run(link, window, i, std::make_shared<std::atomic<int>>(0));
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

const EngineReport& MainWindow::engineReport(std::size_t engine) const {
    return reports_[engine]->report();
}

const EngineReport& MainWindow::engineReport(EngineId engine) const {
    for (std::size_t i = 0; i < options_.profiles.size(); ++i) {
        if (options_.profiles[i].id == engine)
            return engineReport(i);
    }
    static const EngineReport none;
    return none;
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
    showRewordedValue(valueLabels_[engine], summary.rewordedCaption.empty()
                                                ? QString()
                                                : QStringLiteral("改写后 ") + fromGbk(summary.rewordedCaption));
    reports_[engine]->runFinished(summary);
    // The segment under way at a stop or a Cancel was not searched: it reads 未查, not as a page
    // without highlights.
    if (const SegmentResult* unfinished = reports_[engine]->unfinishedSegment())
        grids_[engine]->showSegmentResult(*unfinished);
    progress_->runFinished(static_cast<int>(engine));
    // The article's marks and the 来源 tab each take tens of milliseconds for a long article: each
    // goes in a turn of the event loop of its own, after the other runs' queued reports, so that
    // the window paints and takes input between them. The engine counts as checking until both
    // are in place. Each waits a frame: timers that are due together run back to back, and a zero
    // wait would be a posted call, which runs back to back with the others.
    constexpr int Turn = 16;
    QTimer::singleShot(Turn, this, [this, engine] {
        if (tabs_->currentIndex() == static_cast<int>(engine))
            showMarks(tabs_->currentIndex());
        QTimer::singleShot(Turn, this, [this, engine] {
            refreshSources();
            engineBusy_[engine] = false;
            showStartCaption();
        });
    });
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
                            std::shared_ptr<PendingAnswer> answer, std::optional<ChallengeOffer> challenge,
                            std::shared_ptr<std::atomic<int>> forTheRest) {
    if (forTheRest && forTheRest->load() != 0) {
        answer->give(forTheRest->load() == 1); // answered for the rest of the check while this one waited
        return;
    }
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
    // The engine's later questions in this check may take the same answer without a box each (a
    // network gone asks at every segment).
    QCheckBox* rest = nullptr;
    if (forTheRest) {
        rest = new QCheckBox(QStringLiteral("本次检测其余段落同样处理"));
        rest->setObjectName(QStringLiteral("选择框_本次同样处理"));
        box->setCheckBox(rest);
    }
    // The browser button hands the answer to the engine's browser window, which gives it on closing;
    // a pass is no answer for the rest.
    auto handedOver = std::make_shared<bool>(false);
    connect(box, &QMessageBox::finished, box, [this, box, answer, verify, challenge, handedOver, rest, forTheRest] {
        if (verify && box->clickedButton() == verify) {
            *handedOver = true;
            takeChallengeOffer(*challenge, challengeOpener(), answer);
            return;
        }
        const bool ok = box->clickedButton() == box->button(QMessageBox::Ok);
        if (rest && rest->isChecked())
            *forTheRest = ok ? 1 : 2;
        answer->give(ok);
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
