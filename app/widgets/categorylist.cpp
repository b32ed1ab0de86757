/*
 * Lets the base list act on each key first, then compares the row and its selection with the state
 * saved beforehand to decide whether to report a pick.
 */
#include "app/widgets/categorylist.h"

#include <QKeyEvent>

void CategoryList::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    if (selectionModel() && !selectionModel()->hasSelection())
        selectionModel()->clearCurrentIndex();
}

void CategoryList::keyPressEvent(QKeyEvent* event)
{
    const int before = currentRow();
    // Needed for a current row that was not selected: selecting it is a pick although the row
    // number stays the same.
    const bool wasSelected = currentItem() && currentItem()->isSelected();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    const bool confirm =
        plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space);
    QListWidget::keyPressEvent(event);
    if (confirm) {
        event->accept();
        if (QListWidgetItem* current = currentItem())
            current->setSelected(true);
        emit pickedByKeyboard();
    } else if (currentItem() && currentItem()->isSelected()
               && (currentRow() != before || !wasSelected)) {
        emit pickedByKeyboard();
    }
}
