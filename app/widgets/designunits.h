#pragma once

#include <QRect>
#include <QSize>

// The window's sizes were drawn at 120 pixels per inch; Qt's logical pixel is 1/96 inch and Qt
// scales it to the screen. design() turns a drawn size into logical pixels, so the window is as
// large on the screen as it was drawn: 994 × 606 at pixel ratio 1, the drawn 1243 × 757 at 1.25.
constexpr int design(int drawn)
{
    // drawn × 96 / 120, rounded half away from zero.
    return drawn >= 0 ? (drawn * 4 + 2) / 5 : -((-drawn * 4 + 2) / 5);
}

// A rectangle by its edges, so neighbours drawn edge to edge stay edge to edge.
constexpr QRect design(const QRect& drawn)
{
    const int left = design(drawn.x());
    const int top = design(drawn.y());
    return {left, top, design(drawn.x() + drawn.width()) - left,
            design(drawn.y() + drawn.height()) - top};
}

constexpr QSize design(const QSize& drawn)
{
    return {design(drawn.width()), design(drawn.height())};
}
