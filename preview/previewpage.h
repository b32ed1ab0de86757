#pragma once

#include <QString>
#include <QStringList>

// The fifteen template lines the preview page starts with.
QStringList previewTemplate();

// The page lines: the template lines, then the <img> line for address at width.
QStringList buildPreviewPage(const QStringList& templateLines, const QString& imageAddress,
                             const QString& width);
