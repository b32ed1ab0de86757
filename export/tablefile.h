#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <expected>
#include <functional>

// Sets cells to the fields of the row at position: number, title, publish time, category, city,
// image address, status, the QR code's text, where it was first saved. Called on the writing
// thread.
using TableRowAt = std::function<void(int position, QStringList& cells)>;

// Writes the table of the count rows rowAt gives to path as CSV (RFC 4180): a field holding a
// comma, a double quote, CR or LF is quoted, its quotes doubled; every record, the header first,
// ends with CR LF. A field a spreadsheet would run as a formula (=, +, -, @, a tab or CR first)
// starts with an apostrophe. UTF-8 with a byte-order mark, by which a spreadsheet reads the Chinese
// as Chinese. Written a block at a time through base::AtomicFile: the file is replaced only once
// whole. Stops, leaving any earlier file as it was, once stop is true. The error names the file
// and the reason.
std::expected<void, QString> writeTableFile(const QString& path, int count, const TableRowAt& rowAt,
                                            const std::atomic_bool& stop);

// "<category>list.csv": the gallery page's name (galleryFileName) with its own ending.
QString tableFileName(const QString& category);
