// The main window's side of the library of articles: the engine that searches it (told apart by
// its route, which fetches no page), its caption while the library is empty (read off the window's
// thread), the window of 本地库, and a library article opened from a 来源.

#include "checks/library_adding.h"
#include "ui/library_article_view.h"
#include "ui/library_window.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/run_link.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>

#include <system_error>
#include <thread>

namespace {

// The caption while the library cannot give a value: the engine's name and the state, split into
// two lines where the value caption was.
QString stateCaption(const QString& valueCaption, const QString& engineName, const QString& state) {
    return valueCaption.contains(QLatin1Char('\n')) ? engineName + QLatin1Char('\n') + state : engineName + state;
}

} // namespace

int MainWindow::libraryEngine() const {
    for (std::size_t i = 0; i < options_.profiles.size(); ++i) {
        if (options_.profiles[i].fetchRoute == FetchRoute::SegmentSearch)
            return static_cast<int>(i);
    }
    return -1;
}

void MainWindow::readLibraryState() {
    if (libraryEngine() < 0)
        return;
    if (libraryReading_) {
        libraryReadAgain_ = true; // the read under way may have started before the change
        return;
    }
    // On a thread of its own, left to end by itself: a server that does not answer holds that
    // thread alone, never the window, its start or its closing. The answer comes back through the
    // link, which drops it once the window is gone.
    try {
        std::thread([link = link_, location = libraryLocation_, window = this] {
            LibraryError problem;
            const bool holds = libraryHoldsArticles(location, problem);
            link->post([window, holds, problem] { window->libraryStateRead(holds, problem); });
        }).detach();
        libraryReading_ = true;
    } catch (const std::system_error&) {
        // No thread could be had: the state stays as last shown.
    }
}

void MainWindow::libraryStateRead(bool holdsArticles, const LibraryError& problem) {
    libraryReading_ = false;
    libraryKnown_ = true;
    libraryProblem_ = problem;
    showLibraryState(holdsArticles, problem);
    // A first start ticks the library once it is known to hold articles.
    if (tickFilledLibrary_ && holdsArticles) {
        QCheckBox* tick = checkBoxes_[static_cast<std::size_t>(libraryEngine())];
        const QSignalBlocker quiet(tick); // as restoreTicks: the ticks of a first start are not remembered
        tick->setChecked(true);
    }
    tickFilledLibrary_ = false;
    if (libraryReadAgain_) {
        libraryReadAgain_ = false;
        readLibraryState();
    }
}

LibraryArticleShown MainWindow::librarySourceShown(std::int64_t id) const {
    // What the last check's results tell of the article: its title, file and the passages shared.
    LibraryArticleShown shown;
    shown.id = id;
    const GbkText link = "library:" + std::to_string(id);
    for (std::size_t i = 0; i < reports_.size(); ++i) {
        if (!inLastCheck_[i])
            continue;
        for (const SegmentResult& segment : reports_[i]->report().segments) {
            for (const SearchResult& result : segment.sources) {
                if (result.link != link)
                    continue;
                if (shown.title.isEmpty())
                    shown.title = fromGbk(result.title);
                if (shown.source.isEmpty())
                    shown.source = fromGbk(result.displayedAddress);
                for (const GbkText& passage : result.highlights) {
                    const QString text = fromGbk(passage);
                    if (!shown.passages.contains(text))
                        shown.passages << text;
                }
            }
        }
    }
    return shown;
}

void MainWindow::showLibraryState(bool holdsArticles, const LibraryError& problem) {
    const int engine = libraryEngine();
    if (engine < 0)
        return;
    libraryHolds_ = holdsArticles;
    libraryKnown_ = true;
    libraryProblem_ = problem;
    const EngineProfile& profile = options_.profiles[static_cast<std::size_t>(engine)];
    QLabel* caption = label(QString::fromUtf8(profile.captions.valueCaptionName));
    QLabel* value = valueLabels_[static_cast<std::size_t>(engine)];
    const QString name = fromGbk(profile.tabText);
    QString hint;
    if (holdsArticles) {
        caption->setText(libraryCaption_);
    } else if (problem.ok()) {
        caption->setText(stateCaption(libraryCaption_, name, QStringLiteral("为空")));
        hint = QStringLiteral("本地库里还没有文章，检测不出原创度。\n点右上角的“本地库”添加文章后再检测。");
    } else {
        caption->setText(stateCaption(libraryCaption_, name, QStringLiteral("不可用")));
        hint = QStringLiteral("本地库无法使用：%1\n点右上角的“本地库”查看。")
                   .arg(QString::fromUtf8(libraryFaultWords(problem.kind)));
    }
    caption->setToolTip(hint);
    // A library that gives no value keeps none from before it was emptied (a run under way shows
    // its own end).
    if (!holdsArticles && !engineBusy_[static_cast<std::size_t>(engine)])
        value->clear();
    if (value->text().isEmpty())
        value->setToolTip(hint);
}

LibraryWindow* MainWindow::openLibraryWindow() {
    if (!libraryWindow_) {
        libraryWindow_ = new LibraryWindow(libraryLocation_, this);
        // Articles added to an empty library are what the user means to check against: its tick
        // goes on (a first start left it off while the library was empty).
        // The window has just counted them: a count needs no reading again, a fault (-1) does.
        connect(libraryWindow_, &LibraryWindow::libraryChanged, this, [this](qint64 articles) {
            if (libraryEngine() < 0)
                return;
            const bool wasEmpty = !libraryHolds_;
            if (libraryReading_)
                libraryReadAgain_ = true; // what it brings may be from before the change
            if (articles < 0) {
                readLibraryState();
                return;
            }
            showLibraryState(articles > 0, {});
            if (wasEmpty && libraryHolds_)
                checkBoxes_[static_cast<std::size_t>(libraryEngine())]->setChecked(true);
        });
    }
    libraryWindow_->show();
    libraryWindow_->raise();
    libraryWindow_->activateWindow();
    return libraryWindow_;
}
