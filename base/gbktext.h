#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>

namespace base {

// GBK (code page 936) text, through Qt's ICU-backed codec.
QString decodeGbk(const QByteArray& bytes);

// Encodes HTML text as GBK; a character GBK cannot hold becomes a numeric character reference
// (&#NNNN;), so nothing is lost or turned into "?". Character by character: the encoding of two
// texts end to end is their encodings end to end, unless the cut splits a surrogate pair.
QByteArray encodeGbkHtml(const QString& text);

// Writes lines, each ended by CR LF, as GBK HTML text (see encodeGbkHtml), replacing the file
// whole or not at all (base::AtomicFile). The error names the file and the reason.
std::expected<void, QString> writeGbkLines(const QString& path, const QStringList& lines);

} // namespace base
