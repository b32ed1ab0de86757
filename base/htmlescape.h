#pragma once

#include <QString>
#include <QStringView>

namespace base {

// Writes &, ", < and > as &amp; &quot; &lt; &gt;; everything else is unchanged.
QString escapeHtmlAttribute(const QString& text);
// The same, appended to out, for pages built piece by piece.
void appendEscapedHtml(QStringView text, QString& out);

} // namespace base
