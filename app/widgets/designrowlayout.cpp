#include "app/widgets/designrowlayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace {

// Controls never touch, and the row keeps a small margin at both ends.
constexpr int kMinimumGap = 4;

} // namespace

DesignRowLayout::DesignRowLayout(int designWidth, int designHeight, QWidget* parent)
    : QLayout(parent), m_designWidth(designWidth), m_designHeight(designHeight)
{
    setContentsMargins(0, 0, 0, 0);
}

DesignRowLayout::~DesignRowLayout()
{
    for (const Entry& entry : std::as_const(m_entries))
        delete entry.item;
}

void DesignRowLayout::addDesignWidget(QWidget* widget, QRect design, int minimumWidth)
{
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), design, minimumWidth});
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.design.x() < b.design.x(); });
    invalidate();
}

void DesignRowLayout::addItem(QLayoutItem* item)
{
    // Only addDesignWidget places controls; anything else keeps its own geometry.
    m_entries.append({item, QRect(QPoint(0, 0), item->sizeHint()), -1});
}

QLayoutItem* DesignRowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

QLayoutItem* DesignRowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    return m_entries.takeAt(index).item;
}

int DesignRowLayout::count() const
{
    return int(m_entries.size());
}

QRect DesignRowLayout::designRect(const Entry& entry) const
{
    QRect rect = entry.design;
    if (rect.width() <= 0)
        rect.setSize(entry.item->sizeHint());
    return rect;
}

QList<QRect> DesignRowLayout::placements(int width) const
{
    QList<QRect> rects;
    for (const Entry& entry : m_entries)
        rects.append(designRect(entry));
    int need = m_designWidth - width;
    if (need <= 0 || rects.isEmpty())
        return rects;

    // Gaps: before each control, and after the last one.
    QList<int> gaps;
    int previousRight = 0;
    for (const QRect& rect : std::as_const(rects)) {
        gaps.append(std::max(0, rect.x() - previousRight));
        previousRight = rect.x() + rect.width();
    }
    gaps.append(std::max(0, m_designWidth - previousRight));
    QList<int> widths;
    for (const QRect& rect : std::as_const(rects))
        widths.append(rect.width());

    // Takes up to need from values, each down to its floor, in proportion to what each can give.
    const auto squeeze = [&need](QList<int>& values, const auto& floorOf) {
        int slack = 0;
        for (int i = 0; i < values.size(); ++i)
            slack += std::max(0, values[i] - floorOf(i));
        if (slack <= 0 || need <= 0)
            return;
        const int take = std::min(need, slack);
        int taken = 0;
        for (int i = 0; i < values.size(); ++i) {
            const int give = std::max(0, values[i] - floorOf(i));
            const int part = int(qint64(give) * take / slack);
            values[i] -= part;
            taken += part;
        }
        // Rounding leftovers, one pixel at a time from whoever can still give.
        for (int i = 0; taken < take && i < values.size(); ++i) {
            const int more = std::min(take - taken, std::max(0, values[i] - floorOf(i)));
            values[i] -= more;
            taken += more;
        }
        need -= taken;
    };
    squeeze(gaps, [](int) { return kMinimumGap; });
    squeeze(widths, [this, &rects](int i) {
        const int minimum = m_entries[i].minimumWidth;
        return minimum > 0 ? std::min(minimum, rects[i].width()) : rects[i].width();
    });

    int x = 0;
    for (int i = 0; i < rects.size(); ++i) {
        x += gaps[i];
        rects[i] = QRect(x, rects[i].y(), widths[i], rects[i].height());
        x += widths[i];
    }
    return rects;
}

int DesignRowLayout::shortestWidth() const
{
    // The narrowest row: every gap at its floor and every control at its minimum.
    int width = kMinimumGap;
    for (const Entry& entry : m_entries) {
        const QRect rect = designRect(entry);
        width +=
            kMinimumGap
            + (entry.minimumWidth > 0 ? std::min(entry.minimumWidth, rect.width()) : rect.width());
    }
    return std::min(width, m_designWidth);
}

QSize DesignRowLayout::sizeHint() const
{
    return {m_designWidth, m_designHeight};
}

QSize DesignRowLayout::minimumSize() const
{
    return {shortestWidth(), m_designHeight};
}

void DesignRowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QRect> rects = placements(rect.width());
    // Straight onto the widgets: a layout item would trim a button or an edit box to its
    // size hint, and the design gives them their own heights.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (QWidget* widget = m_entries[i].item->widget())
            widget->setGeometry(rects[i].translated(rect.topLeft()));
        else
            m_entries[i].item->setGeometry(rects[i].translated(rect.topLeft()));
    }
}
