#pragma once

#include <QLabel>

// A one-line label that, when narrower than its text, drops the text's start behind "…" and
// keeps its end, so a caption such as "合计：" stays whole beside what it names.
class HeadElidedLabel : public QLabel {
    Q_OBJECT
public:
    HeadElidedLabel(const QString& text, QWidget* parent = nullptr);

    QString fullText() const { return m_fullText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_fullText;
};
