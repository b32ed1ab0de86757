#pragma once

#include <QFont>
#include <QLabel>

// A label of fixed size for a number: its font shrinks from the design size just enough for the
// text to fit the width, so a long total never runs into the caption beside it.
class FitLabel : public QLabel {
    Q_OBJECT
public:
    FitLabel(const QString& text, const QFont& designFont, QWidget* parent = nullptr);

    // Sets the text and the largest font, at most the design size, at which it fits.
    void setFittedText(const QString& text);

private:
    QFont m_designFont;
};
