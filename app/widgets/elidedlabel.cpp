/*
 * Keeps the full text apart from the shown one and shortens it afresh at each resize.
 */
#include "app/widgets/elidedlabel.h"

#include <QFontMetrics>

HeadElidedLabel::HeadElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), m_fullText(text)
{
    setToolTip(text);
}

QSize HeadElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Measured from the full text: QLabel holds the elided one, which would keep the label narrow.
    return {metrics.horizontalAdvance(m_fullText) + 2 * margin(), QLabel::sizeHint().height()};
}

QSize HeadElidedLabel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void HeadElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideLeft, contentsRect().width()));
}
