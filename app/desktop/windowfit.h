#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where the window's client area starts: at the design size, centred on the screen's available
// area, where that area holds it with its frame; else as large as the area allows (never below
// minimum), placed so that the frame, title bar included, starts inside the area.
QRect startGeometry(QSize design, QSize minimum, const QRect& available, const QMargins& frame);
