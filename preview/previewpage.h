#pragma once

#include <QString>
#include <QStringList>

// The fifteen template lines the preview page starts with.
QStringList previewTemplate();

// Writes &, ", < and > as &amp; &quot; &lt; &gt;; everything else is unchanged.
QString escapeHtmlAttribute(const QString& text);

// The page lines: the template lines, then the <img> line for address at width.
QStringList buildPreviewPage(const QStringList& templateLines, const QString& imageAddress,
                             const QString& width);
