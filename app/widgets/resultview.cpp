/*
 * Shows a model as rows of one fixed height, working out positions by arithmetic instead of
 * storing a size for each row. The vertical scroll bar holds the number of the top row, from which
 * painting, hit tests, selection and cell rectangles start, while a QHeaderView holds the column
 * widths and positions. updateGeometries keeps the header, margins and scroll ranges in step with
 * the model and the column widths. Keys pass through the base class, which asks moveCursor for the
 * next cell, and changes of current cell or selection are also announced for accessibility.
 */
#include "app/widgets/resultview.h"

#include "app/widgets/resultviewaccessible.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

ResultView::ResultView(QWidget* parent)
    : QAbstractItemView(parent), m_header(new QHeaderView(Qt::Horizontal, this))
{
    installResultViewAccessibility();
    setTabKeyNavigation(false);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    m_header->setSectionsClickable(true);
    m_header->setHighlightSections(false);
    m_header->setStretchLastSection(false);
    // A new width shifts the columns after it and changes the total length, so the horizontal
    // range and the painted cells are both out of date.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
}

void ResultView::setModel(QAbstractItemModel* model)
{
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
    // Row counts change in large batches; the scroll range follows each.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, [this] { updateGeometries(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { updateGeometries(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { updateGeometries(); });
    updateGeometries();
}

void ResultView::setColumnWidth(int column, int width)
{
    m_header->resizeSection(column, width);
}

int ResultView::columnWidth(int column) const
{
    return m_header->sectionSize(column);
}

void ResultView::setShowGrid(bool show)
{
    m_showGrid = show;
    viewport()->update();
}

int ResultView::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

int ResultView::rowsPerPage() const
{
    // Counts whole rows: at 20 pixels a row, a viewport 70 high gives 3. The floor of 1 keeps the
    // page keys moving in a viewport lower than one row.
    return std::max(1, viewport()->height() / kRowHeight);
}

int ResultView::rowAtY(int y) const
{
    // Negative positions are turned away before the division, which rounds towards zero and would
    // place a point just above the viewport in the top row.
    if (!model() || y < 0)
        return -1;
    const qint64 row = qint64(firstVisibleRow()) + y / kRowHeight;
    return row < model()->rowCount(rootIndex()) ? int(row) : -1;
}

QRect ResultView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    // Computed in 64 bits, since a distant row times the row height can exceed an int; the range
    // check below makes the later cast to int lossless.
    const qint64 y = (qint64(index.row()) - firstVisibleRow()) * kRowHeight;
    if (y < -kRowHeight || y > viewport()->height() + kRowHeight)
        return {}; // far outside the viewport: nothing on screen
    return QRect(m_header->sectionViewportPosition(index.column()), int(y),
                 m_header->sectionSize(index.column()), kRowHeight);
}

void ResultView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int first = firstVisibleRow();
    const int page = rowsPerPage();
    QScrollBar* bar = verticalScrollBar();
    switch (hint) {
    case PositionAtTop:
        bar->setValue(row);
        break;
    case PositionAtBottom:
        // With 10 rows to a page, row 25 gives 16, so rows 16 to 25 show. For early rows the
        // result is negative and the scroll bar limits it to its minimum, 0.
        bar->setValue(row - page + 1);
        break;
    case PositionAtCenter:
        bar->setValue(row - page / 2);
        break;
    case EnsureVisible:
        if (row < first)
            bar->setValue(row);
        else if (row >= first + page)
            bar->setValue(row - page + 1);
        break;
    }
    // Columns too: the cell comes into view across as well.
    const int left = m_header->sectionPosition(index.column());
    const int right = left + m_header->sectionSize(index.column());
    QScrollBar* across = horizontalScrollBar();
    // A column wider than the viewport is shown from its left edge: for 100 to 500 in a viewport
    // of 300, min picks 100 over 200. A narrower one at 400 to 500 moves just far enough, to 200.
    if (left < across->value())
        across->setValue(left);
    else if (right > across->value() + viewport()->width())
        across->setValue(std::min(left, right - viewport()->width()));
}

QModelIndex ResultView::indexAt(const QPoint& point) const
{
    const int row = rowAtY(point.y());
    const int column = m_header->logicalIndexAt(point.x());
    // A row of 0 or more also proves that there is a model, because rowAtY gives -1 without one.
    if (row < 0 || column < 0)
        return {};
    return model()->index(row, column, rootIndex());
}

QModelIndex ResultView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    if (!model())
        return {};
    const int rows = model()->rowCount(rootIndex());
    const int columns = model()->columnCount(rootIndex());
    // Besides having no cell to return, an empty model would give std::clamp an upper bound of -1
    // below its lower bound of 0, which is undefined.
    if (rows == 0 || columns == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex()); // the first press reaches the first row
    int row = current.row();
    int column = current.column();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row -= 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= rowsPerPage();
        break;
    case MovePageDown:
        row += rowsPerPage();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
        column -= 1;
        break;
    case MoveRight:
        column += 1;
        break;
    }
    // Steps past an edge stop there: Page Down from row 95 of 100 with 10 rows to a page asks for
    // 105 and gets 99.
    return model()->index(std::clamp(row, 0, rows - 1), std::clamp(column, 0, columns - 1),
                          rootIndex());
}

int ResultView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int ResultView::verticalOffset() const
{
    return firstVisibleRow() * kRowHeight;
}

bool ResultView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void ResultView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags)
{
    if (!model() || !selectionModel())
        return;
    const QRect normal = rect.normalized();
    // A rectangle dragged above the viewport has a negative top, which counts as the top visible
    // row.
    int top = rowAtY(std::max(0, normal.top()));
    int bottom = rowAtY(normal.bottom());
    // No row lies at the top edge, as in the blank area below the last row, so the selection model
    // is not called.
    if (top < 0)
        return;
    if (bottom < 0)
        bottom = model()->rowCount(rootIndex()) - 1;
    const int lastColumn = model()->columnCount(rootIndex()) - 1;
    const QItemSelection selection(model()->index(top, 0, rootIndex()),
                                   model()->index(bottom, lastColumn, rootIndex()));
    selectionModel()->select(selection, flags | QItemSelectionModel::Rows);
}

QRegion ResultView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int first = firstVisibleRow();
    // One row more than the whole ones, to cover a row cut off at the bottom: with 3 whole rows
    // from row 10, rows 10 to 13 are considered.
    const int last = first + rowsPerPage();
    for (const QItemSelectionRange& range : selection) {
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top > bottom)
            continue;
        region += QRect(0, (top - first) * kRowHeight, viewport()->width(),
                        (bottom - top + 1) * kRowHeight);
    }
    return region;
}

void ResultView::updateGeometries()
{
    const int headerHeight = m_header->sizeHint().height();
    // The margin comes first because it moves the viewport, whose new geometry then places the
    // header in the strip freed above it.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    m_header->setOffset(horizontalScrollBar()->value());

    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    verticalScrollBar()->setPageStep(rowsPerPage());
    verticalScrollBar()->setSingleStep(1);
    // The range is in rows: 100 rows with 10 to a page scroll from 0 to 90, where the last page is
    // just filled.
    verticalScrollBar()->setRange(0, std::max(0, rows - rowsPerPage()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(kRowHeight);
    horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - viewport()->width()));
    QAbstractItemView::updateGeometries();
}

void ResultView::scrollContentsBy(int dx, int dy)
{
    // The header is a widget of its own and keeps its own offset; left behind, its captions would
    // no longer stand over their columns.
    if (dx != 0)
        m_header->setOffset(horizontalScrollBar()->value());
    // Rows scroll by whole rows; repainting the viewport is as cheap as moving it.
    (void)dy;
    viewport()->update();
}

void ResultView::paintEvent(QPaintEvent* event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    const int rows = model()->rowCount(rootIndex());
    const int columns = model()->columnCount(rootIndex());
    // Visits just the rows that the exposed area touches, so the cost does not grow with the
    // model. With 20 pixel rows and row 10 on top, an area from 40 to 79 gives rows 12 and 13.
    const int first = firstVisibleRow() + std::max(0, event->rect().top()) / kRowHeight;
    const int last = std::min(rows - 1, firstVisibleRow() + event->rect().bottom() / kRowHeight);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QPen gridPen(QColor(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this))));
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model()->index(row, column, rootIndex());
            option.rect = visualRect(index);
            if (!option.rect.intersects(event->rect()))
                continue;
            // One option serves all the cells, so its state starts afresh here; otherwise a
            // selected cell would pass its highlight on to the next.
            option.state = QStyle::State_Enabled;
            if (isEnabled() && window()->isActiveWindow())
                option.state |= QStyle::State_Active;
            if (selectionModel() && selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (index == current && hasFocus())
                option.state |= QStyle::State_HasFocus;
            const QRect cell = option.rect;
            // Keeps the last pixel column and line free for the grid, while cell retains the full
            // rectangle for drawing it.
            if (m_showGrid)
                option.rect.adjust(0, 0, -1, -1);
            itemDelegateForIndex(index)->paint(&painter, option, index);
            if (m_showGrid) {
                // Set again for each cell, as the delegate paints with the same painter and may
                // leave another pen in it.
                painter.setPen(gridPen);
                painter.drawLine(cell.topRight(), cell.bottomRight());
                painter.drawLine(cell.bottomLeft(), cell.bottomRight());
            }
        }
    }
}

void ResultView::keyPressEvent(QKeyEvent* event)
{
    const int before = currentIndex().row();
    QAbstractItemView::keyPressEvent(event);
    // The row before is -1 when nothing was current, so the first press, which lands on row 0, is
    // reported as well.
    if (currentIndex().isValid() && currentIndex().row() != before)
        emit rowReachedByKeyboard();
}

void ResultView::focusInEvent(QFocusEvent* event)
{
    QAbstractItemView::focusInEvent(event);
    // On gaining focus the base class may make the first cell current without selecting it. Left
    // so, the first Down would go on to the second row.
    if (selectionModel() && !selectionModel()->hasSelection())
        selectionModel()->clearCurrentIndex();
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
    const int room = visualRect(index).width() - 2 * margin;
    return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

bool ResultView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QAbstractItemView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipAt(help->pos());
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // Given the cell's rectangle, Qt hides the tip once the mouse leaves that cell.
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(indexAt(help->pos())));
    }
    return true;
}

void ResultView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base class goes first because it may scroll the new cell into view; a position read in
    // answer to the announcement is then up to date.
    QAbstractItemView::currentChanged(current, previous);
    announceCurrentCell(this, current);
}

void ResultView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    announceSelection(this, selected, deselected);
}
