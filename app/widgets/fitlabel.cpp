#include "app/widgets/fitlabel.h"

#include <QFontMetrics>

namespace {

// The smallest size tried is one above: 7 pixels, which eight digits need in the totals' boxes at
// pixel ratio 1; below that a digit is no longer readable, and a text that needs less is cut at
// the right.
constexpr int kSmallestPixels = 6;

} // namespace

FitLabel::FitLabel(const QString& text, const QFont& designFont, QWidget* parent)
    : QLabel(parent), m_designFont(designFont)
{
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFont(designFont);
    setFittedText(text);
}

void FitLabel::setFittedText(const QString& text)
{
    QFont font = m_designFont;
    const int width = contentsRect().width();
    for (int pixels = m_designFont.pixelSize(); pixels > kSmallestPixels; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    if (font != this->font())
        setFont(font);
    setText(text);
}
