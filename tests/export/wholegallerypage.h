#pragma once

#include <QString>
#include <QStringList>

// The gallery page built whole, as lines, for tests to hold the page the window writes tile by
// tile against: the heading and the first tile share the first line, then one tile a line.
// Addresses containing imageHost get the size query, unless they already have it; every address
// and the category are HTML-escaped. Written with base::writeGbkLines it is the page's bytes.
QStringList wholeGalleryPage(const QString& category, const QStringList& imageAddresses,
                             const QString& imageHost);
