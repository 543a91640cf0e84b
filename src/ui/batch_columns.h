#pragma once
// The columns of the batch window's table: 文章, 字数, one per engine of the table, 状态. Only the
// engines a batch checks (ticked, or holding a value from an earlier batch) have a column shown, so
// that however long the engine table grows, 状态 and the values stay in sight; each column but
// 文章 is as wide as its content, and 文章 takes the rest.

#include <vector>

class QTableWidget;

// Sets the columns' widths to follow their content; the table has its columns already.
void setUpBatchColumns(QTableWidget& table);

// Shows the column of each engine (its index + firstEngineColumn) that is ticked or has text in a
// row, and hides the others.
void showBatchEngineColumns(QTableWidget& table, int firstEngineColumn, const std::vector<bool>& ticked);
