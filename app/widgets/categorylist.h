#pragma once

#include <QListWidget>

// The category list. A category the keyboard selects (arrows, Home, End, the page keys, typing
// its first letters) or confirms (Return, Enter, Space) is reported as picked, as a click is;
// the list box the program was designed on reported both the same way.
class CategoryList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

signals:
    void pickedByKeyboard();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Entered with nothing picked, no row is current, so the first arrow press picks the first.
    void focusInEvent(QFocusEvent* event) override;
};
