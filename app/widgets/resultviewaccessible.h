#pragma once

class QItemSelection;
class QModelIndex;
class ResultView;

// The result list on the accessibility bus as a table, as Qt gives a QTableView: a row of column
// headers, then one cell a row and column, the current row and the selection. Counts and texts
// are asked of the model when a client asks; no object is made per row up front.

// Registers the factory that gives every ResultView that table. Safe to call again.
void installResultViewAccessibility();

// Tells accessibility clients that the current cell of a focused view moved.
void announceCurrentCell(ResultView* view, const QModelIndex& current);
// Tells accessibility clients that rows were selected or deselected.
void announceSelection(ResultView* view, const QItemSelection& selected,
                       const QItemSelection& deselected);
