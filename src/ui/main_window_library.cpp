// The main window's side of the library of articles: the engine that searches it (told apart by
// its route, which fetches no page), its caption while the library is empty, and the window of
// 本地库.

#include "checks/library_adding.h"
#include "ui/library_window.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

#include <QCheckBox>
#include <QLabel>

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
    LibraryError problem;
    const bool holds = libraryHoldsArticles(libraryLocation_, problem);
    showLibraryState(holds, problem);
}

void MainWindow::showLibraryState(bool holdsArticles, const LibraryError& problem) {
    const int engine = libraryEngine();
    if (engine < 0)
        return;
    libraryHolds_ = holdsArticles;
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
    if (value->text().isEmpty())
        value->setToolTip(hint);
}

LibraryWindow* MainWindow::openLibraryWindow() {
    if (!libraryWindow_) {
        libraryWindow_ = new LibraryWindow(libraryLocation_, this);
        // Articles added to an empty library are what the user means to check against: its tick
        // goes on (a first start left it off while the library was empty).
        connect(libraryWindow_, &LibraryWindow::libraryChanged, this, [this] {
            const bool wasEmpty = !libraryHolds_;
            readLibraryState();
            if (wasEmpty && libraryHolds_)
                checkBoxes_[static_cast<std::size_t>(libraryEngine())]->setChecked(true);
        });
    }
    libraryWindow_->show();
    libraryWindow_->raise();
    libraryWindow_->activateWindow();
    return libraryWindow_;
}
