/*
 * Sizes the batch table's columns and hides each engine column that is neither ticked nor holding
 * a value.
 */
#include "ui/batch_columns.h"

#include <QHeaderView>
#include <QTableWidget>

void setUpBatchColumns(QTableWidget& table) {
    QHeaderView* header = table.horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Only 文章 stretches; the last column, 状态, stays as wide as its content.
    header->setStretchLastSection(false);
}

void showBatchEngineColumns(QTableWidget& table, int firstEngineColumn, const std::vector<bool>& ticked) {
    for (std::size_t engine = 0; engine < ticked.size(); ++engine) {
        const int column = firstEngineColumn + static_cast<int>(engine);
        bool shown = ticked[engine];
        for (int row = 0; !shown && row < table.rowCount(); ++row) {
            const QTableWidgetItem* item = table.item(row, column);
            shown = item && !item->text().isEmpty();
        }
        table.setColumnHidden(column, !shown);
    }
}
