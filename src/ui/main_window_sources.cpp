// The main window's 来源 tab: the sources of the last check's engines, ranked while the runs go on,
// and the marks of the selected one in the article.

#include "ui/article_marks.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/sources_tab.h"

#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>

namespace {

// How long results gather before the tab is filled again while runs go on: often enough to follow
// a check, seldom enough that ranking a long article does not take the event loop's time.
constexpr int SourcesRefreshMs = 300;

} // namespace

void MainWindow::buildSourcesTab() {
    sourcesTab_ = new SourcesTab;
    sourcesTab_->setObjectName(QStringLiteral("来源页"));
    tabs_->addTab(sourcesTab_, QStringLiteral("来源"));
    sourcesTab_->onSelected([this](const ArticleSource* source) { showSourceMarks(source); });
    sourcesTimer_ = new QTimer(this);
    sourcesTimer_->setSingleShot(true);
    sourcesTimer_->setInterval(SourcesRefreshMs);
    connect(sourcesTimer_, &QTimer::timeout, this, &MainWindow::refreshSources);
}

void MainWindow::refreshSources() {
    QElapsedTimer took;
    took.start();
    sourcesTimer_->stop(); // what it would fill in is here now
    std::vector<const EngineReport*> engines;
    int articleChars = 0;
    for (std::size_t i = 0; i < reports_.size(); ++i) {
        if (!inLastCheck_[i] || !reports_[i] || !reports_[i]->report().started)
            continue;
        engines.push_back(&reports_[i]->report());
        articleChars = std::max(articleChars, reports_[i]->report().articleChars);
    }
    sourcesTab_->setSources(sourceGrouping_.ranked(engines, articleChars), [this](const std::string& key) {
        for (const EngineProfile& profile : options_.profiles) {
            if (profile.key == key)
                return fromGbk(profile.tabText);
        }
        return QString::fromStdString(key);
    });
    if (tabs_->currentWidget() == sourcesTab_)
        showSourceMarks(sourcesTab_->selected());
    longestSourcesRefresh_ = std::max(longestSourcesRefresh_, std::chrono::nanoseconds(took.nsecsElapsed()));
}

void MainWindow::showSourceMarks(const ArticleSource* source) {
    if (!source) {
        marker_->clear();
        return;
    }
    std::vector<const EngineReport*> engines;
    for (std::size_t i = 0; i < reports_.size(); ++i) {
        if (inLastCheck_[i] && reports_[i])
            engines.push_back(&reports_[i]->report());
    }
    marker_->show(sourceMarksReport(engines, *source));
}
