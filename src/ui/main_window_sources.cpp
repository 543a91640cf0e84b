// The main window's 来源 tab: the sources of the last check's engines, ranked while the runs go on,
// and the marks of the selected one in the article.

#include "ui/article_marks.h"
#include "ui/library_article_view.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/sources_tab.h"

#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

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
    // A library article opens as text, as from the grid's 来源.
    sourcesTab_->onOpened([this](const ArticleSource& source) {
        const QString link = fromGbk(source.result.link);
        if (libraryArticleId(link))
            openLink(link);
    });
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
    std::vector<ArticleSource> ranked = sourceGrouping_.ranked(engines, articleChars);
    showBestSources(ranked);
    sourcesTab_->setSources(std::move(ranked), [this](const std::string& key) {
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

void MainWindow::showBestSources(const std::vector<ArticleSource>& ranked) {
    // Each segment's 来源 names its best source by the ranking the report uses (rowSources), by the
    // source's title as the report shows it, and opens the engine's own result for the segment.
    for (std::size_t i = 0; i < reports_.size(); ++i) {
        if (!inLastCheck_[i] || !reports_[i] || !reports_[i]->report().started)
            continue;
        const EngineReport& report = reports_[i]->report();
        const std::vector<int> best = rowSources(ranked, report.key);
        for (const SegmentResult& segment : report.segments) {
            if (segment.row <= 0 || static_cast<std::size_t>(segment.row) >= best.size() ||
                best[static_cast<std::size_t>(segment.row)] < 0)
                continue;
            const ArticleSource& source = ranked[static_cast<std::size_t>(best[static_cast<std::size_t>(segment.row)])];
            const auto own = std::find_if(source.found.begin(), source.found.end(), [&](const SourceFind& find) {
                return find.engine == report.key && find.row == segment.row;
            });
            if (own == source.found.end() || own->result < 0 ||
                static_cast<std::size_t>(own->result) >= segment.sources.size())
                continue;
            const SearchResult& result = segment.sources[static_cast<std::size_t>(own->result)];
            grids_[i]->showSource(segment.row, fromGbk(source.result.title.empty() ? source.site : source.result.title),
                                  fromGbk(openableAddress(result, segment.queryAddress)), sourceWhere(result));
        }
    }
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
