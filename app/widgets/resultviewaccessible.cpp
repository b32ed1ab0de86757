#include "app/widgets/resultviewaccessible.h"

#include "app/widgets/resultcellaccessible.h"
#include "app/widgets/resultview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <deque>

namespace {

// Cell interfaces kept at most; past it the oldest go that are neither on screen nor in the
// current row. A screen of cells is a few hundred, so a client reading a page keeps its cells.
constexpr int kMaxCells = 2048;
constexpr int kKeptCells = kMaxCells * 3 / 4;
// Far fewer than that: the cells a client asks for in one call all outlive the call.
constexpr int kMaxSelectedCells = 256;

// Children are numbered as Qt numbers a table's: the header row first, then row by row.
int childIndexOf(const ResultView* view, int row, int column)
{
    return (row + 1) * resultColumns(view) + column;
}

// The list itself. Child interfaces are made when asked for and kept by child number, a bounded
// number of them; the view's own events (model resets, rows added) keep the numbers right.
class TableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TableAccessible(ResultView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~TableAccessible() override
    {
        release([](int) { return true; });
    }

    ResultView* view() const { return static_cast<ResultView*>(widget()); }

    QAccessible::Role role() const override { return QAccessible::Table; }

    int childCount() const override
    {
        const qint64 count = (qint64(resultRows(view())) + 1) * resultColumns(view());
        return int(std::min<qint64>(count, INT_MAX));
    }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto kept = m_children.constFind(index); kept != m_children.constEnd())
            return QAccessible::accessibleInterface(*kept);
        const int columns = resultColumns(view());
        QAccessibleInterface* made = nullptr;
        if (index < columns)
            made = new ResultHeaderAccessible(view(), index);
        else
            made = new ResultCellAccessible(view(), index / columns - 1, index % columns);
        m_children.insert(index, QAccessible::registerAccessibleInterface(made));
        m_made.push_back(index);
        trim();
        return made;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !view()->model())
            return -1;
        if (const auto* cell = dynamic_cast<const ResultCellAccessible*>(child))
            return cell->view() == view()
                       ? childIndexOf(view(), cell->rowIndex(), cell->columnIndex())
                       : -1;
        if (const auto* header = dynamic_cast<const ResultHeaderAccessible*>(child))
            return header->view() == view() ? header->column() : -1;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint global(x, y);
        const QHeaderView* header = view()->horizontalHeader();
        const QPoint inHeader = header->mapFromGlobal(global);
        if (header->rect().contains(inHeader)) {
            const int column = header->logicalIndexAt(inHeader.x());
            return column < 0 ? nullptr : child(column);
        }
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(global));
        return index.isValid() ? child(childIndexOf(view(), index.row(), index.column())) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        if (!view()->hasFocus() || !current.isValid())
            return nullptr;
        return child(childIndexOf(view(), current.row(), current.column()));
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }

    QAccessibleInterface* cellAt(int row, int column) const override
    {
        if (row < 0 || column < 0 || row >= resultRows(view()) || column >= resultColumns(view()))
            return nullptr;
        return child(childIndexOf(view(), row, column));
    }

    int selectedCellCount() const override
    {
        qint64 count = 0;
        for (const QItemSelectionRange& range : selection())
            count += qint64(range.height()) * range.width();
        return int(std::min<qint64>(count, INT_MAX));
    }

    QList<QAccessibleInterface*> selectedCells() const override
    {
        // One row in this list; the bound keeps a wide selection from making a cell a row.
        QList<QAccessibleInterface*> cells;
        for (const QItemSelectionRange& range : selection())
            for (int row = range.top(); row <= range.bottom() && cells.size() < kMaxSelectedCells;
                 ++row)
                for (int column = range.left(); column <= range.right(); ++column)
                    cells.append(cellAt(row, column));
        return cells;
    }

    QString columnDescription(int column) const override
    {
        return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString()
                               : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return resultColumns(view()); }
    int rowCount() const override { return resultRows(view()); }

    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (view()->selectionModel())
            for (const QModelIndex& index : view()->selectionModel()->selectedRows())
                rows.append(index.row());
        return rows;
    }
    int selectedRowCount() const override { return int(selectedRows().size()); }

    bool isRowSelected(int row) const override
    {
        return view()->selectionModel()
               && view()->selectionModel()->isRowSelected(row, view()->rootIndex());
    }

    // Whole columns are never selected: the list selects rows.
    QList<int> selectedColumns() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    bool isColumnSelected(int) const override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    bool selectRow(int row) override
    {
        const QModelIndex index =
            view()->model() ? view()->model()->index(row, 0, view()->rootIndex()) : QModelIndex();
        if (!index.isValid() || !view()->selectionModel())
            return false;
        view()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect
                                                    | QItemSelectionModel::Rows);
        return true;
    }
    // One row is always picked once one was, as with the mouse.
    bool unselectRow(int) override { return false; }

    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        switch (event->modelChangeType()) {
        case QAccessibleTableModelChangeEvent::RowsInserted: {
            // Rows added at the end leave every place as it was.
            const int first = event->firstRow();
            release([this, first](int index) { return rowOfChild(index) >= first; });
            break;
        }
        case QAccessibleTableModelChangeEvent::DataChanged:
            announceChangedCells(*event);
            break;
        default: // a reset, removed rows, changed columns: every place may hold another row
            release([](int) { return true; });
            break;
        }
    }

private:
    QItemSelection selection() const
    {
        return view()->selectionModel() ? view()->selectionModel()->selection() : QItemSelection();
    }

    // -1 for a header.
    int rowOfChild(int index) const
    {
        const int columns = resultColumns(view());
        return columns > 0 ? index / columns - 1 : -1;
    }

    bool onScreenOrCurrent(int row) const
    {
        if (row < 0 || row == view()->currentIndex().row())
            return true;
        const int first = view()->verticalScrollBar()->value();
        return row >= first && row <= first + view()->viewport()->height() / ResultView::kRowHeight;
    }

    // Lets the oldest cells go that are neither on screen nor in the current row, never the one
    // made last, which its caller is about to use.
    void trim() const
    {
        if (m_children.size() <= kMaxCells)
            return;
        std::deque<int> staying;
        for (size_t i = 0; i < m_made.size(); ++i) {
            const int index = m_made[i];
            if (i + 1 < m_made.size() && m_children.size() > kKeptCells
                && !onScreenOrCurrent(rowOfChild(index))) {
                QAccessible::deleteAccessibleInterface(m_children.take(index));
            } else {
                staying.push_back(index);
            }
        }
        m_made.swap(staying);
    }

    template <typename Pred> void release(Pred goes) const
    {
        for (auto kept = m_children.begin(); kept != m_children.end();) {
            if (goes(kept.key())) {
                QAccessible::deleteAccessibleInterface(*kept);
                kept = m_children.erase(kept);
            } else {
                ++kept;
            }
        }
        std::erase_if(m_made, [this](int index) { return !m_children.contains(index); });
    }

    // A status set by a batch: clients that hold the cell hear its new text.
    void announceChangedCells(const QAccessibleTableModelChangeEvent& change) const
    {
        const int columns = resultColumns(view());
        for (auto kept = m_children.cbegin(); kept != m_children.cend(); ++kept) {
            const int row = rowOfChild(kept.key());
            const int column = columns > 0 ? kept.key() % columns : -1;
            if (row < change.firstRow() || row > change.lastRow() || column < change.firstColumn()
                || column > change.lastColumn())
                continue;
            if (QAccessibleInterface* cell = QAccessible::accessibleInterface(*kept)) {
                QAccessibleEvent event(cell, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&event);
            }
        }
    }

    mutable QHash<int, QAccessible::Id> m_children; // by child number
    mutable std::deque<int> m_made;                 // child numbers, oldest first
};

QAccessibleInterface* resultViewFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("ResultView"))
        if (auto* view = qobject_cast<ResultView*>(object))
            return new TableAccessible(view);
    return nullptr;
}

} // namespace

void installResultViewAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(resultViewFactory);
        return true;
    }();
    (void)installed;
}

void announceCurrentCell(ResultView* view, const QModelIndex& current)
{
    // A row reached in a list without focus is not where the user is.
    if (!QAccessible::isActive() || !current.isValid() || !view->hasFocus())
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(childIndexOf(view, current.row(), current.column()));
    QAccessible::updateAccessibility(&event);
}

void announceSelection(ResultView* view, const QItemSelection& selected,
                       const QItemSelection& deselected)
{
    if (!QAccessible::isActive())
        return;
    // The first cell of a range stands for it, as QTableView reports a selection.
    for (const auto& [ranges, type] : {std::pair{&selected, QAccessible::SelectionAdd},
                                       std::pair{&deselected, QAccessible::SelectionRemove}}) {
        const QModelIndex first =
            ranges->isEmpty() ? QModelIndex() : QModelIndex(ranges->first().topLeft());
        if (!first.isValid() || first.row() >= resultRows(view))
            continue;
        QAccessibleEvent event(view, type);
        event.setChild(childIndexOf(view, first.row(), first.column()));
        QAccessible::updateAccessibility(&event);
    }
}
