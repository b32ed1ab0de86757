#pragma once

#include <QAbstractItemView>

class QHeaderView;

// The result list: a report of rows of one height under a header of columns. Row positions are
// computed, never stored, so a list of millions of rows costs the view nothing per row; only the
// eight columns have state. Tab leaves it; the arrows, the page keys, Home and End move through
// the rows; a row reached with the keyboard is reported like a clicked one; a cell cut off by its
// column shows its whole text as a tool tip.
class ResultView : public QAbstractItemView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;

    explicit ResultView(QWidget* parent = nullptr);

    QHeaderView* horizontalHeader() const { return m_header; }
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    void setShowGrid(bool show);

    // The tool tip for the cell at a viewport position: the model's own, else the cell's text
    // when the column is too narrow for it; empty when there is none.
    QString toolTipAt(const QPoint& viewportPosition) const;

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    void rowReachedByKeyboard();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Entered with no row picked, none is current, so the first arrow press reaches the first.
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Accessibility clients hear the current row and the selection, as a QTableView's do.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    int firstVisibleRow() const;
    int rowsPerPage() const;
    int rowAtY(int y) const;

    QHeaderView* m_header;
    bool m_showGrid = true;
};
