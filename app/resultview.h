#pragma once

#include <QTableView>

// The result list: Tab leaves it, the arrows, Home and End move through the rows as in a list,
// a row reached with the keyboard is reported like a clicked one, and a cell cut off by its column shows its whole text
// as a tool tip.
class ResultView : public QTableView {
    Q_OBJECT
public:
    explicit ResultView(QWidget* parent = nullptr);

    // The tool tip for the cell at a viewport position: the model's own, else the cell's text
    // when the column is too narrow for it; empty when there is none.
    QString toolTipAt(const QPoint& viewportPosition) const;

signals:
    void rowReachedByKeyboard();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Entered with no row picked, none is current, so the first arrow press reaches the first.
    void focusInEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent* event) override;
};
