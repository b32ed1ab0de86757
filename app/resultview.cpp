/*
 * Turns a table view into a list of rows by adjusting what the base class does: each key or focus
 * event goes to QTableView first, and the outcome is then compared or corrected. Tool tip events
 * are the exception, answered here from toolTipAt.
 */
#include "app/resultview.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QToolTip>

ResultView::ResultView(QWidget* parent)
    : QTableView(parent)
{
    setTabKeyNavigation(false);
}

void ResultView::keyPressEvent(QKeyEvent* event)
{
    const int before = currentIndex().row();
    QTableView::keyPressEvent(event);
    // Moving along the row leaves the row number unchanged and emits nothing. With no current
    // index before is -1, so arriving at row 0 counts as a change.
    if (currentIndex().isValid() && currentIndex().row() != before)
        emit rowReachedByKeyboard();
}

void ResultView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    if (selectionModel() && !selectionModel()->hasSelection())
        selectionModel()->clearCurrentIndex();
}

QModelIndex ResultView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // A table's Home and End go along the row; in a list of rows they go to the first and last.
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

QString ResultView::toolTipAt(const QPoint& viewportPosition) const
{
    const QModelIndex index = indexAt(viewportPosition);
    if (!index.isValid())
        return {};
    const QString own = index.data(Qt::ToolTipRole).toString();
    if (!own.isEmpty())
        return own;
    const QString text = index.data(Qt::DisplayRole).toString();
    // The room the item delegate gives the text: the cell less its margins on both sides.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // With a margin of 3, a cell 100 pixels wide leaves 94: a text 94 wide gets no tip, one 95
    // wide does.
    const int room = visualRect(index).width() - 2 * margin;
    return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

bool ResultView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipAt(help->pos());
    if (tip.isEmpty()) {
        // A tip still showing from a neighbouring cell would otherwise stay up over this one.
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(indexAt(help->pos())));
    }
    return true;
}
