/*
 * Builds the 来源 table and the record that marks one source in the article. sourceMarksReport
 * copies the longest engine record's segments and counts only the source's own rows as hits.
 * SourcesTab::setSources replaces the stored list, which is capped at ListedSources, and fills
 * five read-only columns. It keeps the previous selection when an entry with the same link and
 * title comes back. The two connected lambdas pass selection changes and title-cell clicks to the
 * handlers given to onSelected and onOpened. The filling_ flag silences the selection handler
 * while the table is being rebuilt.
 */
#include "ui/sources_tab.h"

#include "ui/library_article_view.h"
#include "ui/qt_text.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// The result is started, finished and Scored whatever the input, so a caller can hand it to the
// marker directly.
EngineReport sourceMarksReport(const std::vector<const EngineReport*>& engines, const ArticleSource& source) {
    EngineReport marks;
    marks.started = true;
    marks.finished = true;
    marks.summary.outcome = RunOutcome::Scored;
    // Every segment of the longest record, so that each passage is found where it stands (a text
    // may occur earlier in the article too); the source's segments as one hit, the rest original.
    const EngineReport* longest = nullptr;
    // Ties keep the first record: for records of 5, 9 and 9 segments, the second one is taken,
    // because the third is not strictly longer.
    for (const EngineReport* engine : engines) {
        if (!longest || engine->segments.size() > longest->segments.size())
            longest = engine;
    }
    // With no engines the record has no segments, so nothing is marked.
    if (!longest)
        return marks;
    for (const SegmentResult& from : longest->segments) {
        SegmentResult segment;
        segment.row = from.row;
        segment.text = from.text;
        // Every segment gets the Hits state; a count of 0 is what leaves a segment shown as
        // original.
        segment.state = SegmentState::Hits;
        // binary_search needs source.rows sorted ascending. With rows {2, 5}, the segment at row 5
        // gets 1 hit and the one at row 3 gets 0.
        segment.hits = std::binary_search(source.rows.begin(), source.rows.end(), from.row) ? 1 : 0;
        marks.segments.push_back(std::move(segment));
    }
    marks.summary.segmentTotal = static_cast<int>(marks.segments.size());
    return marks;
}

namespace {

// The flags leave out ItemIsEditable, so a cell can be selected but never edited. The tooltip
// falls back to the cell's own text.
QTableWidgetItem* item(const QString& text, const QString& tip = {}) {
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    cell->setToolTip(plainToolTip(tip.isEmpty() ? text : tip));
    return cell;
}

// Gives the count, then at most the first eight rows, then an ellipsis. For rows 1 to 10 it lists
// 1 to 8 and then "…".
QString rowList(const std::vector<int>& rows) {
    QString out = QString::number(rows.size()) + QStringLiteral(" 段：");
    for (std::size_t i = 0; i < rows.size() && i < 8; ++i)
        out += (i == 0 ? QString() : QStringLiteral(" ")) + QString::number(rows[i]);
    if (rows.size() > 8)
        out += QStringLiteral(" …");
    return out;
}

} // namespace

SourcesTab::SourcesTab(QWidget* parent) : QWidget(parent), table_(new QTableWidget(0, 5, this)) {
    table_->setObjectName(QStringLiteral("表格_来源"));
    table_->setHorizontalHeaderLabels({QStringLiteral("来源"), QStringLiteral("网站"), QStringLiteral("占全文"),
                                       QStringLiteral("段落"), QStringLiteral("搜索引擎")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->verticalHeader()->setDefaultSectionSize(22);
    table_->setColumnWidth(SourceTitleColumn, 250);
    table_->setColumnWidth(SourceSiteColumn, 130);
    table_->setColumnWidth(SourceShareColumn, 60);
    table_->setColumnWidth(SourceRowsColumn, 110);
    table_->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(table_);
    // Selections made by setSources (clearSelection, selectRow) happen while filling_ is set, so
    // they never reach the handler.
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!filling_ && selected_)
            selected_(selected());
    });
    // Only the title column opens a source. The bounds check guards against a row beyond sources_,
    // such as one left after the list shrank.
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == SourceTitleColumn && opened_ && row >= 0 && row < static_cast<int>(sources_.size()))
            opened_(sources_[static_cast<std::size_t>(row)]);
    });
}

const ArticleSource* SourcesTab::selected() const {
    const QList<QTableWidgetItem*> items = table_->selectedItems();
    if (items.isEmpty())
        return nullptr;
    // Selection is whole rows and single, so the first selected item's row is the selected source.
    const int row = items.front()->row();
    return row >= 0 && row < static_cast<int>(sources_.size()) ? &sources_[static_cast<std::size_t>(row)] : nullptr;
}

void SourcesTab::setSources(std::vector<ArticleSource> sources,
                            const std::function<QString(const std::string&)>& engineName) {
    // The key is taken before sources_ is replaced, because the pointer from selected() points
    // into the old vector and dangles after the move.
    const ArticleSource* before = selected();
    const std::string keptLink = before ? before->result.link + '\n' + before->result.title : std::string();
    sources_ = std::move(sources);
    // Entries past the cap are dropped here, so sources() and the table always agree in length.
    if (sources_.size() > static_cast<std::size_t>(ListedSources))
        sources_.resize(static_cast<std::size_t>(ListedSources));
    filling_ = true;
    // Painting is held off while every cell is replaced and turned back on once the table is
    // complete.
    table_->setUpdatesEnabled(false);
    table_->clearSelection();
    table_->setRowCount(static_cast<int>(sources_.size()));
    int reselect = -1;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const ArticleSource& source = sources_[i];
        const int row = static_cast<int>(i);
        const QString title = fromGbk(source.result.title);
        // A library article is named by its file: its link ("library:ID") and the path's start say
        // nothing to the user.
        const bool inLibrary = libraryArticleId(fromGbk(source.result.link)).has_value();
        const QString address = fromGbk(inLibrary ? source.result.displayedAddress : source.address);
        table_->setItem(row, SourceTitleColumn, item(title, title + QStringLiteral("\n") + address));
        table_->setItem(row, SourceSiteColumn, inLibrary ? item(QFileInfo(address).fileName(), address)
                                                         : item(fromGbk(source.site)));
        table_->setItem(row, SourceShareColumn, item(QString::fromStdString(shareText(source.share))));
        table_->setItem(row, SourceRowsColumn, item(rowList(source.rows)));
        QString engines;
        for (const std::string& key : source.engines)
            engines += (engines.isEmpty() ? QString() : QStringLiteral("、")) + engineName(key);
        table_->setItem(row, SourceEnginesColumn, item(engines));
        // A source counts as the same one when both link and title match. If none matches, the
        // table ends up with nothing selected and the handler is not told.
        if (!keptLink.empty() && source.result.link + '\n' + source.result.title == keptLink)
            reselect = row;
    }
    if (reselect >= 0)
        table_->selectRow(reselect);
    table_->setUpdatesEnabled(true);
    filling_ = false;
}
