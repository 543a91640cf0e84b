#include "ui/result_grid.h"

#include "ui/library_article_view.h"

#include "checks/check_run.h"
#include "checks/sources.h"
#include "ui/qt_text.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>

namespace {

// The table has no column 0: it is the vertical header, and row 0 is the horizontal header.
int tableRow(int row) {
    return row - 1;
}
int tableColumn(int column) {
    return column - 1;
}

unsigned toColorRef(const QColor& colour) {
    return static_cast<unsigned>(colour.red()) | (static_cast<unsigned>(colour.green()) << 8) |
           (static_cast<unsigned>(colour.blue()) << 16);
}

// The grid's table: once the view has laid out its headers and viewport (after a resize, a column's
// new width, the row header appearing), `laidOut` runs, so that 来源 can take the room left. A
// resize event of the viewport alone comes too early for some of these.
class GridTable : public QTableWidget {
public:
    GridTable(int columns, QWidget* parent) : QTableWidget(0, columns, parent) {}
    std::function<void()> laidOut;

protected:
    void updateGeometries() override {
        QTableWidget::updateGeometries();
        if (laidOut)
            laidOut();
    }
};

// The row header is column 0 and has a fixed width. QHeaderView's own size hint measures the texts
// of up to 200 sections afresh after every inserted row, which made a long run's rows expensive.
class RowHeader : public QHeaderView {
public:
    explicit RowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    QSize sizeHint() const override { return QSize(minimumWidth(), length()); }
};

} // namespace

int cellMargins(const QTableWidget& table) {
    // The style's text margin on each side of a cell, and the grid line.
    return 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1) + 1;
}

namespace {

// The role that keeps a cell's link: the address a click opens, beside the title the cell shows.
constexpr int LinkRole = Qt::UserRole;
// What the tooltip names below the text instead of the link (setCellLink's `where`).
constexpr int WhereRole = Qt::UserRole + 1;

// A cell whose tooltip is its whole text when it sits in the 文本 column, which draws its segment
// on one line, or in the 来源 column, whose title is cut to the column, with its link (a library
// article's file) below it; in the narrow 飘红 column a text wider than a number (the mark "未查")
// is drawn in a smaller size of the table's face, so that it shows whole instead of as "…".
class GridItem : public QTableWidgetItem {
public:
    QTableWidgetItem* clone() const override { return new GridItem(*this); }
    QVariant data(int role) const override {
        if (role == Qt::ToolTipRole && column() == tableColumn(TextColumnIndex)) {
            const QString text = QTableWidgetItem::data(Qt::DisplayRole).toString();
            if (!text.isEmpty())
                return plainToolTip(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
        if (role == Qt::ToolTipRole && column() == tableColumn(SourceColumnIndex)) {
            const QString text = QTableWidgetItem::data(Qt::DisplayRole).toString();
            const QString where = QTableWidgetItem::data(WhereRole).toString();
            const QString link = where.isEmpty() ? QTableWidgetItem::data(LinkRole).toString() : where;
            if (!text.isEmpty() || !link.isEmpty())
                return plainToolTip(link.isEmpty() || text.isEmpty() ? text + link
                                                                     : text + QStringLiteral("\n") + link);
        }
        if (role == Qt::FontRole && column() == tableColumn(HitsColumnIndex) && tableWidget()) {
            const QString text = QTableWidgetItem::data(Qt::DisplayRole).toString();
            QFont font = tableWidget()->font();
            const int room = tableWidget()->columnWidth(column()) - cellMargins(*tableWidget());
            if (QFontMetrics(font).horizontalAdvance(text) > room) {
                for (int size = QFontInfo(font).pixelSize() - 1; size >= MinimumPixelSize; --size) {
                    font.setPixelSize(size);
                    if (QFontMetrics(font).horizontalAdvance(text) <= room)
                        break;
                }
                return font;
            }
        }
        return QTableWidgetItem::data(role);
    }
    static constexpr int TextColumnIndex = 1;
    static constexpr int HitsColumnIndex = 2;
    static constexpr int SourceColumnIndex = 4;
    static constexpr int MinimumPixelSize = 8;
};

// Draws a segment on one line: each line break (CR LF, LF or CR) shows as a mark. Only the drawing
// changes; the cell's text, what is copied from it and what is edited keep the segment exactly.
class OneLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        // The base turns LF into a line separator, which still breaks the line: the text is taken
        // as it is.
        if (value.userType() == QMetaType::QString)
            return oneLineText(value.toString());
        return QStyledItemDelegate::displayText(value, locale);
    }
};

void setAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, colour);
}

} // namespace

QString oneLineText(const QString& text) {
    const QChar mark(LineBreakMark);
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QString(mark));
    line.replace(u'\n', mark);
    line.replace(u'\r', mark);
    return line;
}

bool isWebAddress(const QString& text) {
    return text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://"));
}

void openInDesktopBrowser(const QString& address) {
    if (isWebAddress(address))
        QDesktopServices::openUrl(QUrl(address));
}

ResultGrid::ResultGrid(QWidget* parent)
    : QWidget(parent), table_(new GridTable(ColumnCount - 1, this)), opener_(openInDesktopBrowser) {
    // 来源 follows the room the other columns and the viewport leave.
    static_cast<GridTable*>(table_)->laidOut = [this] {
        fitSourceColumn();
    };
    setFocusProxy(table_);
    for (int c = 0; c < ColumnCount - 1; ++c)
        table_->setHorizontalHeaderItem(c, new QTableWidgetItem);

    QHeaderView* columns = table_->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setFixedHeight(RowHeight);

    table_->setVerticalHeader(new RowHeader(table_));
    QHeaderView* rows = table_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Interactive);
    rows->setSectionsClickable(false);
    rows->setHighlightSections(false);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(RowHeight);
    rows->setDefaultAlignment(Qt::AlignCenter);

    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setWordWrap(false);
    table_->setItemPrototype(new GridItem);
    table_->setItemDelegateForColumn(tableColumn(GridItem::TextColumnIndex), new OneLineDelegate(table_));

    QPalette palette = table_->palette();
    setAllGroups(palette, QPalette::Base, Qt::white);
    setAllGroups(palette, QPalette::Text, Qt::black);
    setAllGroups(palette, QPalette::Highlight, fromColorRef(SelectionColour));
    setAllGroups(palette, QPalette::HighlightedText, Qt::black);
    table_->setPalette(palette);
    table_->setStyleSheet(
        QStringLiteral("QTableView { gridline-color: %1; }").arg(fromColorRef(GridLineColour).name()));

    // The corner button would select the whole table; here it shows column 0's header text.
    table_->setCornerButtonEnabled(false);
    if (QWidget* corner = cornerButton())
        corner->installEventFilter(this);

    connect(table_, &QTableWidget::cellClicked, this, [this](int, int) { handleClick(); });
}

ResultGrid::~ResultGrid() {
    static_cast<GridTable*>(table_)->laidOut = nullptr; // the table outlives this part of the grid
}

QWidget* ResultGrid::cornerButton() const {
    return table_->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void ResultGrid::updateCorner() {
    if (QWidget* corner = cornerButton())
        corner->update();
}

void ResultGrid::setOpener(AddressOpener opener) {
    opener_ = std::move(opener);
}

int ResultGrid::rowCount() const {
    return table_->rowCount() + 1 + static_cast<int>(pending_.size());
}

ResultGrid::PendingRow* ResultGrid::pendingRow(int row) const {
    const int index = tableRow(row) - table_->rowCount();
    if (index < 0 || index >= static_cast<int>(pending_.size()))
        return nullptr;
    return &pending_[static_cast<std::size_t>(index)];
}

void ResultGrid::flushRows() const {
    if (pending_.empty())
        return;
    std::vector<PendingRow> rows;
    rows.swap(pending_);
    const int first = table_->rowCount();
    table_->setRowCount(first + static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = first + static_cast<int>(i);
        table_->setVerticalHeaderItem(row, new QTableWidgetItem(rows[i].heading));
        for (int c = 0; c < ColumnCount - 1; ++c) {
            const auto& text = rows[i].texts[static_cast<std::size_t>(c)];
            const auto& colour = rows[i].colours[static_cast<std::size_t>(c)];
            const auto& link = rows[i].links[static_cast<std::size_t>(c)];
            const auto& where = rows[i].wheres[static_cast<std::size_t>(c)];
            if (!text && !colour && !link)
                continue;
            // Filled in before it goes into the table: one change for the view to report.
            QTableWidgetItem* item = table_->itemPrototype()->clone();
            if (text)
                item->setText(*text);
            if (colour)
                item->setForeground(QBrush(fromColorRef(*colour)));
            if (link)
                item->setData(LinkRole, *link);
            if (where)
                item->setData(WhereRole, *where);
            table_->setItem(row, c, item);
        }
    }
}

bool ResultGrid::setColumnWidth(int column, int width) {
    if (column < 0 || column >= ColumnCount)
        return false;
    if (column == 0) {
        table_->verticalHeader()->setFixedWidth(std::max(width, 0));
    } else if (column == SourceColumn) {
        sourceWidth_ = std::max(width, 0);
        table_->setColumnWidth(tableColumn(column), sourceWidth_);
        fitSourceColumn();
    } else {
        table_->setColumnWidth(tableColumn(column), width);
    }
    return true;
}

int ResultGrid::columnWidth(int column) const {
    if (column < 0 || column >= ColumnCount)
        return 0;
    if (column == 0)
        return table_->verticalHeader()->minimumWidth();
    return table_->columnWidth(tableColumn(column));
}

bool ResultGrid::validCell(int row, int column) const {
    return row >= 0 && row < rowCount() && column >= 0 && column < ColumnCount;
}

QTableWidgetItem* ResultGrid::headerItem(int row, int column) const {
    if (row == 0 && column >= 1)
        return table_->horizontalHeaderItem(tableColumn(column));
    if (column == 0 && row >= 1)
        return table_->verticalHeaderItem(tableRow(row));
    return nullptr;
}

QTableWidgetItem* ResultGrid::cellItem(int row, int column, bool create) {
    if (!validCell(row, column) || (row == 0 && column == 0))
        return nullptr;
    if (row == 0 || column == 0) {
        QTableWidgetItem* item = headerItem(row, column);
        if (!item && create && column == 0) {
            item = new QTableWidgetItem;
            table_->setVerticalHeaderItem(tableRow(row), item);
        }
        return item;
    }
    QTableWidgetItem* item = table_->item(tableRow(row), tableColumn(column));
    if (!item && create) {
        item = table_->itemPrototype()->clone();
        table_->setItem(tableRow(row), tableColumn(column), item);
    }
    return item;
}

void ResultGrid::setCellText(int row, int column, const QString& text) {
    if (column >= 1 && column < ColumnCount) {
        if (PendingRow* pending = pendingRow(row)) {
            pending->texts[static_cast<std::size_t>(tableColumn(column))] = text;
            return;
        }
    }
    flushRows();
    if (row == 0 && column == 0) {
        cornerText_ = text;
        updateCorner();
        return;
    }
    if (QTableWidgetItem* item = cellItem(row, column, true))
        item->setText(text);
}

void ResultGrid::setCellNumber(int row, int column, int value) {
    setCellText(row, column, QString::number(value));
}

QString ResultGrid::cellText(int row, int column) const {
    flushRows();
    if (row == 0 && column == 0)
        return cornerText_;
    if (!validCell(row, column))
        return {};
    if (row == 0 || column == 0) {
        QTableWidgetItem* item = headerItem(row, column);
        return item ? item->text() : QString();
    }
    QTableWidgetItem* item = table_->item(tableRow(row), tableColumn(column));
    return item ? item->text() : QString();
}

void ResultGrid::setCellLink(int row, int column, const QString& address, const QString& where) {
    if (row < 1 || column < 1 || column >= ColumnCount)
        return;
    if (PendingRow* pending = pendingRow(row)) {
        pending->links[static_cast<std::size_t>(tableColumn(column))] = address;
        pending->wheres[static_cast<std::size_t>(tableColumn(column))] = where;
        return;
    }
    flushRows();
    if (QTableWidgetItem* item = cellItem(row, column, true)) {
        item->setData(LinkRole, address);
        item->setData(WhereRole, where);
    }
}

QString ResultGrid::cellLink(int row, int column) const {
    flushRows();
    if (row < 1 || column < 1 || !validCell(row, column))
        return {};
    QTableWidgetItem* item = table_->item(tableRow(row), tableColumn(column));
    return item ? item->data(LinkRole).toString() : QString();
}

bool ResultGrid::appendRow(const QString& heading, int position) {
    if (position < 1 || position >= rowCount()) {
        if (pending_.empty())
            QTimer::singleShot(0, this, [this] { flushRows(); });
        pending_.push_back(PendingRow{heading, {}, {}, {}, {}});
        return true;
    }
    flushRows();
    table_->insertRow(tableRow(position));
    table_->setVerticalHeaderItem(tableRow(position), new QTableWidgetItem(heading));
    return true;
}

bool ResultGrid::deleteRow(int row) {
    flushRows();
    if (row < 1 || row >= rowCount())
        return false;
    table_->removeRow(tableRow(row));
    return true;
}

void ResultGrid::clearGrid() {
    // Removing all segment rows at once leaves the same grid as deleting them from the last upward.
    pending_.clear();
    table_->setRowCount(0);
}

void ResultGrid::setCellTextColour(int firstRow, int firstColumn, int lastRow, int lastColumn, unsigned colour) {
    lastRow = std::min(lastRow, rowCount() - 1);
    lastColumn = std::min(lastColumn, ColumnCount - 1);
    if (firstRow < 0 || firstColumn < 0 || lastRow < firstRow || lastColumn < firstColumn)
        return;
    if (firstRow == lastRow && firstColumn >= 1) {
        if (PendingRow* pending = pendingRow(firstRow)) {
            for (int c = firstColumn; c <= lastColumn; ++c)
                pending->colours[static_cast<std::size_t>(tableColumn(c))] = colour;
            return;
        }
    }
    flushRows();
    const QBrush brush(fromColorRef(colour));
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstColumn; c <= lastColumn; ++c) {
            if (r == 0 && c == 0) {
                cornerColour_ = colour;
                updateCorner();
            } else if (QTableWidgetItem* item = cellItem(r, c, true)) {
                item->setForeground(brush);
            }
        }
    }
}

unsigned ResultGrid::cellTextColour(int row, int column) const {
    flushRows();
    if (!validCell(row, column))
        return 0;
    if (row == 0 && column == 0)
        return cornerColour_;
    const QTableWidgetItem* item =
        (row == 0 || column == 0) ? headerItem(row, column) : table_->item(tableRow(row), tableColumn(column));
    if (!item || item->foreground().style() == Qt::NoBrush)
        return 0;
    return toColorRef(item->foreground().color());
}

int ResultGrid::currentRow() const {
    return table_->currentRow() < 0 ? 0 : table_->currentRow() + 1;
}

int ResultGrid::currentColumn() const {
    return table_->currentColumn() < 0 ? 0 : table_->currentColumn() + 1;
}

void ResultGrid::setUpGrid() {
    static const std::array<int, ColumnCount> widths = {30, 300, 30, 250, SourceColumnWidth};
    const std::array<QString, ColumnCount> headers = {QStringLiteral("编号"), QStringLiteral("文本"),
                                                      QStringLiteral("飘红"), QStringLiteral("搜索"),
                                                      QStringLiteral("来源")};
    for (int c = 0; c < ColumnCount; ++c)
        setColumnWidth(c, widths[c]);
    for (int c = 0; c < ColumnCount; ++c)
        setCellText(0, c, headers[c]);
}

void ResultGrid::fitSourceColumn() {
    // 来源 takes what the other columns leave of the visible width, and at least its own width, so
    // that a wide window shows long titles and a narrow one still shows a few characters of them.
    int others = 0;
    for (int c = 0; c < tableColumn(SourceColumn); ++c)
        others += table_->columnWidth(c);
    const int room = table_->viewport()->width() - others;
    const int width = std::max(sourceWidth_, room);
    if (table_->columnWidth(tableColumn(SourceColumn)) != width)
        table_->setColumnWidth(tableColumn(SourceColumn), width);
}

void ResultGrid::showSegmentResult(const SegmentResult& result) {
    switch (result.state) {
    case SegmentState::Hits:
        setCellNumber(result.row, HitsColumn, result.hits);
        setCellText(result.row, AddressColumn, fromGbk(result.queryAddress));
        setCellTextColour(result.row, AddressColumn, result.row, AddressColumn, AddressColour);
        if (!result.sources.empty()) {
            const SearchResult& first = result.sources.front();
            showSource(result.row, fromGbk(first.title.empty() ? resultSite(first) : first.title),
                       fromGbk(openableAddress(first, result.queryAddress)), sourceWhere(first));
        } else if (result.reworded) {
            // No literal copy, but a result holds the segment reworded: the row says so and names it.
            setCellText(result.row, HitsColumn, QStringLiteral("改写"));
            setCellTextColour(result.row, HitsColumn, result.row, HitsColumn, RewordedColour);
            SearchResult holder;
            holder.link = result.reworded->address;
            showSource(result.row, fromGbk(result.reworded->title),
                       fromGbk(openableAddress(holder, result.queryAddress)));
        }
        break;
    case SegmentState::Unchecked:
        setCellText(result.row, HitsColumn, QStringLiteral("未查"));
        setCellTextColour(result.row, HitsColumn, result.row, HitsColumn, UncheckedColour);
        setCellText(result.row, AddressColumn, fromGbk(result.queryAddress));
        setCellTextColour(result.row, AddressColumn, result.row, AddressColumn, AddressColour);
        break;
    case SegmentState::NoHighlight:
        break;
    }
}

QString sourceWhere(const SearchResult& result) {
    return libraryArticleId(fromGbk(result.link)) ? fromGbk(result.displayedAddress) : QString();
}

void ResultGrid::showSource(int row, const QString& title, const QString& link, const QString& where) {
    const QString shown = title.simplified();
    if (cellText(row, SourceColumn) == shown && cellLink(row, SourceColumn) == link)
        return;
    setCellText(row, SourceColumn, shown);
    setCellLink(row, SourceColumn, link, where);
    setCellTextColour(row, SourceColumn, row, SourceColumn, AddressColour);
}

void ResultGrid::handleClick() {
    const int row = currentRow();
    const int column = currentColumn();
    if (row < 1 || (column != AddressColumn && column != SourceColumn))
        return;
    const QString address = column == AddressColumn ? cellText(row, column) : cellLink(row, column);
    // A source may also be an article of the user's library, which the opener shows as text.
    if (!isWebAddress(address) && !(column == SourceColumn && libraryArticleId(address)))
        return;
    if (opener_)
        opener_(address);
    setCellTextColour(row, column, row, column, OpenedAddressColour);
}

bool ResultGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == cornerButton()) {
        auto* corner = static_cast<QWidget*>(watched);
        QStyleOptionHeader option;
        option.initFrom(corner);
        option.state |= QStyle::State_Raised;
        option.rect = corner->rect();
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.text = cornerText_;
        option.textAlignment = Qt::AlignCenter;
        option.palette.setColor(QPalette::ButtonText, fromColorRef(cornerColour_));
        QStylePainter painter(corner);
        painter.drawControl(QStyle::CE_Header, option);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ResultGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    table_->setGeometry(rect());
}
