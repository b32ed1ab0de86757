#pragma once

#include <QAccessible>
#include <QPointer>

class ResultView;

// The rows and columns a result list has now, 0 without a model.
int resultRows(const ResultView* view);
int resultColumns(const ResultView* view);

// One column's header of the result list on the accessibility bus.
class ResultHeaderAccessible : public QAccessibleInterface {
public:
    ResultHeaderAccessible(ResultView* view, int column) : m_view(view), m_column(column) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override;
    QRect rect() const override;

    const ResultView* view() const { return m_view; }
    int column() const { return m_column; }

private:
    QPointer<ResultView> m_view;
    int m_column;
};

// One cell of the result list: a place in the list, which reads whatever row stands there now,
// so a new listing or order leaves it right.
class ResultCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    ResultCellAccessible(ResultView* view, int row, int column)
        : m_view(view), m_row(row), m_column(column)
    {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return table(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    // The name is the text shown; the description the cell's tool tip (a status's code text).
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    QRect rect() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableCellInterface
    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

    const ResultView* view() const { return m_view; }

private:
    QModelIndex index() const;

    QPointer<ResultView> m_view;
    int m_row;
    int m_column;
};
