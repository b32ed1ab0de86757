#include "app/desktop/windowfit.h"

#include <algorithm>

QRect startGeometry(QSize design, QSize minimum, const QRect& available, const QMargins& frame)
{
    const QSize room = available.size().shrunkBy(frame);
    const QSize client = design.boundedTo(room).expandedTo(minimum);
    const QSize outer = client.grownBy(frame);
    // Centred; where it cannot fit, its top left corner stays in the area.
    const int x = available.x() + std::max(0, (available.width() - outer.width()) / 2);
    const int y = available.y() + std::max(0, (available.height() - outer.height()) / 2);
    return QRect(QPoint(x + frame.left(), y + frame.top()), client);
}
