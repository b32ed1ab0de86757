#include "app/widgets/valuelabelaccessible.h"

#include <QLabel>
#include <QLayout>

void labelByCaptionBefore(QLabel* value)
{
    const QWidget* parent = value->parentWidget();
    const QLayout* layout = parent ? parent->layout() : nullptr;
    if (!layout)
        return;
    // The nearest widget before the value, past any stretch; a caption is a label.
    for (int i = layout->indexOf(value) - 1; i >= 0; --i) {
        if (QWidget* before = layout->itemAt(i)->widget()) {
            if (auto* caption = qobject_cast<QLabel*>(before))
                caption->setBuddy(value);
            return;
        }
    }
}
