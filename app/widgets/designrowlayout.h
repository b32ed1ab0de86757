#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

// Lays out a row of controls at their design positions. Narrower than the design, the row
// first closes the gaps between controls, then narrows the controls that may be narrowed, down
// to its minimum width; wider, everything stays where the design put it.
class DesignRowLayout : public QLayout {
public:
    DesignRowLayout(int designWidth, int designHeight, QWidget* parent);
    ~DesignRowLayout() override;

    // Places widget at design (a zero width takes the widget's own size hint). minimumWidth
    // below the design width lets the widget narrow when room is short.
    void addDesignWidget(QWidget* widget, QRect design, int minimumWidth = -1);

    // Where each control goes in a row width wide, in the order they were added.
    QList<QRect> placements(int width) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        QRect design;
        int minimumWidth;
    };
    QRect designRect(const Entry& entry) const;
    int shortestWidth() const;

    QList<Entry> m_entries;
    int m_designWidth;
    int m_designHeight;
};
