#include "base/gbktext.h"

#include "base/atomicfile.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace base {

namespace {

// Qt's GBK codec comes from ICU: an unencodable character comes out as '?' and flags an error.
// The flag survives resetState() on this Qt, so every check gets a fresh encoder. A high
// surrogate at the end is held back for a low one that never comes, silently: such a text is
// no success either, so that each character is encoded the same wherever a text is cut.
std::optional<QByteArray> encodeStrict(QStringView text)
{
    if (!text.isEmpty() && text.back().isHighSurrogate())
        return std::nullopt;
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

// Halves a piece that does not encode until the culprits are single code points, so a large
// page with a few emoji costs a few encodes of shrinking pieces, not one per character.
void appendWithReferences(QStringView piece, QByteArray& out)
{
    // A lone surrogate is no character; on its own the encoder would hold it back silently.
    if (piece.size() == 1 && piece[0].isSurrogate()) {
        out += "&#" + QByteArray::number(QChar::ReplacementCharacter) + ';';
        return;
    }
    if (const auto bytes = encodeStrict(piece)) {
        out += *bytes;
        return;
    }
    const bool pair = piece.size() == 2 && piece[0].isHighSurrogate() && piece[1].isLowSurrogate();
    if (piece.size() == 1 || pair) {
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(piece[0], piece[1]) : piece[0].unicode();
        out += "&#" + QByteArray::number(quint32(codePoint)) + ';';
        return;
    }
    qsizetype half = piece.size() / 2;
    if (piece[half - 1].isHighSurrogate() && piece[half].isLowSurrogate())
        ++half;
    appendWithReferences(piece.first(half), out);
    appendWithReferences(piece.sliced(half), out);
}

} // namespace

QString decodeGbk(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

QByteArray encodeGbkHtml(const QString& text)
{
    if (auto bytes = encodeStrict(text))
        return std::move(*bytes);
    QByteArray out;
    out.reserve(text.size() * 2);
    appendWithReferences(text, out);
    return out;
}

std::expected<void, QString> writeGbkLines(const QString& path, const QStringList& lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    const QByteArray bytes = encodeGbkHtml(text);

    return writeFileAtomically(path, bytes);
}

} // namespace base
