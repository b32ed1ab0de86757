/*
 * Answers accessibility queries about one header or cell by asking the view and its model at the
 * time of the call; just the view pointer and the position are stored. The QPointer turns null
 * when the view is destroyed, and isValid then fails, as it does for a position past the present
 * row or column count. Text and rectangles are fetched after that check, and rectangles are
 * converted to screen coordinates.
 */
#include "app/widgets/resultcellaccessible.h"

#include "app/widgets/resultview.h"

#include <QHeaderView>

namespace {

QRect globalRect(const QWidget* widget, const QRect& local)
{
    // An empty rectangle stays empty; mapped, its corner would pass for a real place on the
    // screen.
    return local.isValid() ? QRect(widget->mapToGlobal(local.topLeft()), local.size()) : QRect();
}

QWindow* windowOf(const ResultView* view)
{
    return view ? view->window()->windowHandle() : nullptr;
}

} // namespace

int resultRows(const ResultView* view)
{
    return view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
}

int resultColumns(const ResultView* view)
{
    return view->model() ? view->model()->columnCount(view->rootIndex()) : 0;
}

bool ResultHeaderAccessible::isValid() const
{
    // Without a model the column count is 0, so passing this check also means that there is a
    // model to read.
    return m_view && m_column < resultColumns(m_view);
}

QWindow* ResultHeaderAccessible::window() const
{
    return windowOf(m_view);
}

QAccessibleInterface* ResultHeaderAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(m_view.data());
}

QString ResultHeaderAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return {};
    return m_view->model()->headerData(m_column, Qt::Horizontal).toString();
}

QAccessible::State ResultHeaderAccessible::state() const
{
    QAccessible::State state;
    state.invisible = !m_view || !m_view->horizontalHeader()->isVisible();
    return state;
}

QRect ResultHeaderAccessible::rect() const
{
    if (!isValid())
        return {};
    const QHeaderView* header = m_view->horizontalHeader();
    return globalRect(header, QRect(header->sectionViewportPosition(m_column), 0,
                                    header->sectionSize(m_column), header->height()));
}

bool ResultCellAccessible::isValid() const
{
    return m_view && m_row < resultRows(m_view) && m_column < resultColumns(m_view);
}

QWindow* ResultCellAccessible::window() const
{
    return windowOf(m_view);
}

QModelIndex ResultCellAccessible::index() const
{
    // Callers check isValid first, because the view and its model are both dereferenced here.
    return m_view->model()->index(m_row, m_column, m_view->rootIndex());
}

QString ResultCellAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    // Other kinds of text map to -1, which is no role, and come back empty.
    const int role = t == QAccessible::Name          ? Qt::DisplayRole
                     : t == QAccessible::Description ? Qt::ToolTipRole
                                                     : -1;
    return role < 0 ? QString() : index().data(role).toString();
}

QAccessible::State ResultCellAccessible::state() const
{
    QAccessible::State state;
    if (!isValid())
        return state;
    state.selectable = m_view->selectionMode() != QAbstractItemView::NoSelection;
    state.selected = isSelected();
    state.focusable = true;
    state.focused = m_view->hasFocus() && m_view->currentIndex() == index();
    const QRect shown = m_view->visualRect(index());
    // visualRect may be empty for a row far from the viewport; an empty rectangle intersects
    // nothing, so such a cell counts as invisible too.
    state.invisible = !m_view->isVisible() || !m_view->viewport()->rect().intersects(shown);
    state.offscreen = state.invisible;
    return state;
}

QRect ResultCellAccessible::rect() const
{
    return isValid() ? globalRect(m_view->viewport(), m_view->visualRect(index())) : QRect();
}

void* ResultCellAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast must stay: the table cell interface is the second base class, at another address
    // than the object's start, and a void pointer carries no type to correct that later.
    return type == QAccessible::TableCellInterface
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
}

bool ResultCellAccessible::isSelected() const
{
    return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(index());
}

QList<QAccessibleInterface*> ResultCellAccessible::columnHeaderCells() const
{
    // The header row comes first among the table's children.
    QAccessibleInterface* list = table();
    QAccessibleInterface* header = list ? list->child(m_column) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

QAccessibleInterface* ResultCellAccessible::table() const
{
    return QAccessible::queryAccessibleInterface(m_view.data());
}
