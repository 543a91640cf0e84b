#pragma once
// The 来源 tab: the pages that repeat the article, across the engines (checks/sources.h), one row
// each with its title, site, share, segments and engines; selecting one marks its segments in the
// article. All functions must be called on the window's thread.

#include "checks/sources.h"

#include <QWidget>

#include <functional>
#include <vector>

class QTableWidget;

// The columns of the sources table.
enum SourceColumn { SourceTitleColumn, SourceSiteColumn, SourceShareColumn, SourceRowsColumn, SourceEnginesColumn };

// The table lists at most this many sources: filling it stays well within one frame however long
// the article.
inline constexpr int ListedSources = 200;

// A record that marks the source's segments (as one hit each) and nothing else, for ArticleMarker:
// the segments of the longest of the engines' records, the others as original.
EngineReport sourceMarksReport(const std::vector<const EngineReport*>& engines, const ArticleSource& source);

class SourcesTab : public QWidget {
    Q_OBJECT
public:
    explicit SourcesTab(QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    // Replaces the list; the selected source stays selected when it is still there (same first
    // result). engineNames are the tab texts by engine key order of ArticleSource::engines.
    void setSources(std::vector<ArticleSource> sources, const std::function<QString(const std::string&)>& engineName);
    const std::vector<ArticleSource>& sources() const { return sources_; }
    // The selected source; nullptr when none.
    const ArticleSource* selected() const;
    // Called when the user selects a source (nullptr: none).
    void onSelected(std::function<void(const ArticleSource*)> handler) { selected_ = std::move(handler); }
    // Called when the user clicks a source's title (after onSelected's handler).
    void onOpened(std::function<void(const ArticleSource&)> handler) { opened_ = std::move(handler); }

private:
    QTableWidget* table_;
    std::vector<ArticleSource> sources_;
    std::function<void(const ArticleSource*)> selected_;
    std::function<void(const ArticleSource&)> opened_;
    bool filling_ = false;
};
