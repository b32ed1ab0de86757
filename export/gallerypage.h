#pragma once

#include <QString>
#include <QStringList>

// The gallery page lines: the heading and the first tile share the first line, then one tile a
// line. Addresses containing imageHost get the size query; one that already has it is kept as
// it is. The category is HTML-escaped in the heading.
QStringList buildGalleryPage(const QString& category, const QStringList& imageAddresses,
                             const QString& imageHost);

// "<category>list.html" with every character that could leave the folder or is not allowed in
// a file name (separators, "..", control and reserved characters) replaced by "_".
QString galleryFileName(const QString& category);
