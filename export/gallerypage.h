#pragma once

#include <QString>

#include <atomic>
#include <expected>
#include <functional>

// Appends the image address of the row at position to out. Called on the writing thread.
using AddressAt = std::function<void(int position, QString& out)>;

// Writes the gallery page of the count addresses addressAt gives to path, as GBK HTML text (see
// base::encodeGbkHtml) with CR LF line ends: the heading and the first tile share the first
// line, then one tile a line. Addresses containing imageHost get the size query; one that
// already has it is kept as it is. The category is HTML-escaped in the heading. Written tile by
// tile without holding the page: the file is replaced only once whole. Stops, leaving any
// earlier file as it was, once stop is true. The error names the file and the reason.
std::expected<void, QString> writeGalleryPage(const QString& path, const QString& category,
                                              int count, const AddressAt& addressAt,
                                              const QString& imageHost,
                                              const std::atomic_bool& stop);

// "<category>list.html" with every character that could leave the folder or is not allowed in
// a file name (separators, "..", control and reserved characters) replaced by "_".
QString galleryFileName(const QString& category);
