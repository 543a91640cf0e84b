#pragma once
// A result grid: five columns 编号, 文本, 飘红, 搜索, 来源, one row per segment of a check run. Rows and
// columns are numbered as the check runs number them: row 0 is the header row and row r >= 1 the
// r-th segment; column 0 holds each row's number. Row 0 and column 0 are drawn as fixed headers
// that do not scroll away (the table's horizontal and vertical headers), the other cells are
// ordinary cells the user may edit. All functions must be called on the window's thread.
//
// The grid is a widget holding a QTableWidget (table()), so that its operations keep the row and
// column numbers above without hiding the table's own functions of the same names.

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

struct SegmentResult;
struct SearchResult;

// Columns of a result grid: 编号, 文本, 飘红, 搜索, 来源.
enum GridColumn { NumberColumn = 0, TextColumn = 1, HitsColumn = 2, AddressColumn = 3, SourceColumn = 4 };

// Colours are COLORREF values 0x00BBGGRR.
inline constexpr unsigned AddressColour = 0xFF0000;       // blue: a query address
inline constexpr unsigned OpenedAddressColour = 0x800080; // purple: an address the user opened
inline constexpr unsigned UncheckedColour = 0x808080;     // grey: "未查", a segment without a page
inline constexpr unsigned RewordedColour = 0xC04080;      // violet: "改写", a segment a result holds reworded
// The pixel size of the value counting rewordings, under each engine's value.
inline constexpr int RewordedValuePixels = 10;

// Hands an address to the user's web browser.
using AddressOpener = std::function<void(const QString& address)>;

// How a cell draws its text: on one line, each line break (CR LF, LF or CR) shown as LineBreakMark.
inline constexpr char16_t LineBreakMark = u'\u21B5'; // ↵
QString oneLineText(const QString& text);

// Whether a grid click may hand this text to the browser: only web addresses, so that a cell the
// user edited can never make the desktop open a local file or start a program.
bool isWebAddress(const QString& text);
// The desktop's own opener (QDesktopServices::openUrl) for a web address; anything else is ignored.
void openInDesktopBrowser(const QString& address);
// What a 来源 cell's tooltip names below the title for a result: a library article's file (its
// displayed address); empty for a web page, whose link is named.
QString sourceWhere(const SearchResult& result);

class QTableWidget;
class QTableWidgetItem;

// The width of a cell that its text cannot use: the style's margins and the grid line.
int cellMargins(const QTableWidget& table);

class ResultGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 5;
    static constexpr int RowHeight = 24;
    static constexpr int SourceColumnWidth = 160; // the least the 来源 column takes
    static constexpr unsigned GridLineColour = 0xC0C0C0;
    static constexpr unsigned SelectionColour = 0xFF9933; // COLORREF (BGR): a light blue

    explicit ResultGrid(QWidget* parent = nullptr);
    ~ResultGrid() override;

    // The table that draws the grid and takes the user's clicks and edits, holding every row
    // appended so far.
    QTableWidget* table() const {
        flushRows();
        return table_;
    }

    // The opener a click on an address uses; openInDesktopBrowser unless replaced.
    void setOpener(AddressOpener opener);

    int rowCount() const;
    // False when the column does not exist.
    bool setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    // Cells outside the grid are left alone.
    void setCellText(int row, int column, const QString& text);
    void setCellNumber(int row, int column, int value);
    QString cellText(int row, int column) const;
    // The address a click on the cell opens, kept beside the text it shows (a 来源 cell shows a
    // title); empty when none was set.
    // `where`: what the cell's tooltip names below its text instead of the link (a library
    // article's file for its "library:ID"); empty: the link.
    void setCellLink(int row, int column, const QString& address, const QString& where = {});
    QString cellLink(int row, int column) const;
    // Inserts a row whose column 0 holds heading; a position below 1 or not below rowCount() means
    // at the end.
    bool appendRow(const QString& heading, int position);
    // Row 0 cannot be deleted.
    bool deleteRow(int row);
    // Deletes every row but the header row, from the last upward.
    void clearGrid();
    // Colours the text of every cell of the rectangle (COLORREF); last indices beyond the grid are
    // lowered to its last; nothing happens when a first index is negative or a last index is smaller
    // than its first.
    void setCellTextColour(int firstRow, int firstColumn, int lastRow, int lastColumn, unsigned colour);
    // COLORREF of the cell's text (black when never set); 0 for a cell outside the grid.
    unsigned cellTextColour(int row, int column) const;
    // The focus cell; 0 when no cell of a segment row has been made current.
    int currentRow() const;
    int currentColumn() const;
    // Column widths 30, 300, 30, 250, 160 and the header texts; 来源, the last, takes the room the
    // others leave.
    void setUpGrid();

    // The segment's row as a finished run leaves it: a counted page writes 飘红 and the blue 搜索
    // address, and 来源 the title of its first source (the engine's highest result that repeats
    // it) with that result's address as the cell's link, until showSource names the segment's best
    // source; an unchecked segment "未查" in grey and the address; a page without highlights leaves
    // the row as it is (编号 and 文本).
    void showSegmentResult(const SegmentResult& result);
    // The row's 来源 cell: the title on one line, blue, and the link a click opens. A cell that
    // shows them already is left as it is (an opened link keeps its colour).
    // `where` as for setCellLink.
    void showSource(int row, const QString& title, const QString& link, const QString& where = {});

    // What a click does: opens the current cell's address when it is a 搜索 cell of a segment row
    // holding a web address, or a 来源 cell whose link is one or names a library article
    // ("library:ID"), and colours it purple.
    void handleClick();

private:
    // A segment row appended at the end and not yet in the table, with what was written to it.
    struct PendingRow {
        QString heading;
        std::array<std::optional<QString>, ColumnCount - 1> texts;    // columns 1 to 4
        std::array<std::optional<unsigned>, ColumnCount - 1> colours; // COLORREF
        std::array<std::optional<QString>, ColumnCount - 1> links;
        std::array<std::optional<QString>, ColumnCount - 1> wheres;
    };
    // Rows appended at the end go into the table together, in one insertion, when the event loop
    // next runs or when anything looks at the table: each insertion makes the accessibility
    // interface renumber every cell it knows, so one insertion per row grew with the square of a
    // long check's rows while a screen reader followed the grid.
    PendingRow* pendingRow(int row) const;
    void flushRows() const;

    bool validCell(int row, int column) const;
    QTableWidgetItem* headerItem(int row, int column) const;
    QTableWidgetItem* cellItem(int row, int column, bool create);
    QWidget* cornerButton() const;
    void updateCorner();
    void fitSourceColumn();

    QTableWidget* table_;
    mutable std::vector<PendingRow> pending_;
    AddressOpener opener_;
    int sourceWidth_ = SourceColumnWidth;
    QString cornerText_;        // the header text of column 0, drawn in the table's corner
    unsigned cornerColour_ = 0; // and its colour

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
