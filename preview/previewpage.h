#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The fifteen template lines the preview page starts with.
QStringList previewTemplate();

// Writes &, ", < and > as &amp; &quot; &lt; &gt;; everything else is unchanged.
QString escapeHtmlAttribute(const QString& text);
// The same, appended to out, for pages built piece by piece.
void appendEscapedHtml(QStringView text, QString& out);

// The page lines: the template lines, then the <img> line for address at width.
QStringList buildPreviewPage(const QStringList& templateLines, const QString& imageAddress,
                             const QString& width);
