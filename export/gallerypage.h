#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <expected>
#include <functional>

// The gallery page lines: the heading and the first tile share the first line, then one tile a
// line. Addresses containing imageHost get the size query; one that already has it is kept as
// it is. The category is HTML-escaped in the heading.
QStringList buildGalleryPage(const QString& category, const QStringList& imageAddresses,
                             const QString& imageHost);

// Appends the image address of the row at position to out. Called on the writing thread.
using AddressAt = std::function<void(int position, QString& out)>;

// Writes the page of buildGalleryPage for the count addresses addressAt gives to path, as
// base::writeGbkLines would, tile by tile without holding the page: the file is replaced only
// once whole. Stops, leaving any earlier file as it was, once stop is true. The error names
// the file and the reason.
std::expected<void, QString> writeGalleryPage(const QString& path, const QString& category,
                                              int count, const AddressAt& addressAt,
                                              const QString& imageHost,
                                              const std::atomic_bool& stop);

// "<category>list.html" with every character that could leave the folder or is not allowed in
// a file name (separators, "..", control and reserved characters) replaced by "_".
QString galleryFileName(const QString& category);
