#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

// The head row of the listed rows' table: number, title, publish time, category, city, image
// address, status, the QR code's text, where it was first saved.
QStringList tableHeader();

// The table as CSV (RFC 4180): a field holding a comma, a double quote, CR or LF is quoted, its
// quotes doubled; every record, the header first, ends with CR LF. UTF-8 with a byte-order
// mark, by which a spreadsheet reads the Chinese as Chinese. Pure, any thread.
QByteArray tableCsv(const QList<QStringList>& rows);

// Writes tableCsv(rows) to path through base::AtomicFile, whole or not at all; the error names
// the file and the reason. Runs on the calling thread.
std::expected<void, QString> writeTableFile(const QString& path, const QList<QStringList>& rows);

// "<category>list.csv": the gallery page's name (galleryFileName) with its own ending.
QString tableFileName(const QString& category);
