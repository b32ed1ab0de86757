#include "base/categoryfile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace base {

namespace {

enum class Encoding { Gbk, Utf8, Utf16LE, Utf16BE };

struct Line {
    int number;
    QByteArrayView bytes;
};

int unitWidth(Encoding encoding)
{
    return encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE ? 2 : 1;
}

char16_t unitAt(QByteArrayView bytes, qsizetype at, Encoding encoding)
{
    const auto byte = [&](qsizetype i) { return char16_t(quint8(bytes[i])); };
    switch (encoding) {
    case Encoding::Utf16LE:
        return char16_t(byte(at) | byte(at + 1) << 8);
    case Encoding::Utf16BE:
        return char16_t(byte(at) << 8 | byte(at + 1));
    default:
        return byte(at);
    }
}

// A line ends at CR LF, LF or a lone CR, as Windows' string lists read a text file; a CR left
// inside a category would make it match no record. In GBK and UTF-8 the bytes of CR and LF are
// never part of another character, so lines are cut before they are decoded, and a bad line
// spoils only itself. An odd byte left at the end of UTF-16 stays with the last line.
QList<Line> splitLines(QByteArrayView bytes, Encoding encoding)
{
    const int width = unitWidth(encoding);
    const qsizetype whole = bytes.size() - bytes.size() % width;
    QList<Line> lines;
    qsizetype start = 0;
    int number = 1;
    for (qsizetype i = 0; i < whole; i += width) {
        const char16_t unit = unitAt(bytes, i, encoding);
        if (unit != u'\n' && unit != u'\r')
            continue;
        lines.append({number++, bytes.sliced(start, i - start)});
        if (unit == u'\r' && i + width < whole && unitAt(bytes, i + width, encoding) == u'\n')
            i += width;
        start = i + width;
    }
    if (start < bytes.size())
        lines.append({number, bytes.sliced(start)});
    return lines;
}

bool isText(QStringView text)
{
    if (!text.isValidUtf16())
        return false;
    for (const QChar c : text) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_PrivateUse
            || c == QChar::ReplacementCharacter)
            return false;
    }
    return true;
}

// The line as text, or nullopt when it is not text in encoding. Each line gets a fresh,
// stateless decoder: a cut-off character at the line's end is an error, not held back.
std::optional<QString> decodeLine(QByteArrayView bytes, Encoding encoding)
{
    if (bytes.size() % unitWidth(encoding) != 0)
        return std::nullopt;
    constexpr auto kFlags = QStringConverter::Flag::Stateless;
    QStringDecoder decoder = [&] {
        switch (encoding) {
        case Encoding::Utf8:
            return QStringDecoder(QStringConverter::Utf8, kFlags);
        case Encoding::Utf16LE:
            return QStringDecoder(QStringConverter::Utf16LE, kFlags);
        case Encoding::Utf16BE:
            return QStringDecoder(QStringConverter::Utf16BE, kFlags);
        default:
            return QStringDecoder("GBK", kFlags);
        }
    }();
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || !isText(text))
        return std::nullopt;
    return text;
}

CategoryFile readLines(QByteArrayView bytes, Encoding encoding)
{
    CategoryFile file;
    for (const Line& line : splitLines(bytes, encoding)) {
        if (line.bytes.isEmpty())
            continue;
        // A decoder drops a byte-order mark that starts a line (files put end to end), so a
        // line of a mark alone is blank.
        if (auto text = decodeLine(line.bytes, encoding)) {
            if (!text->isEmpty())
                file.categories.append(std::move(*text));
        } else {
            file.skippedLines.append(line.number);
        }
    }
    return file;
}

// The mark, if any, and the bytes after it.
std::optional<Encoding> byteOrderMark(QByteArrayView& bytes)
{
    const std::pair<QByteArrayView, Encoding> marks[] = {
        {"\xEF\xBB\xBF", Encoding::Utf8},
        {"\xFF\xFE", Encoding::Utf16LE},
        {"\xFE\xFF", Encoding::Utf16BE},
    };
    for (const auto& [mark, encoding] : marks) {
        if (bytes.startsWith(mark)) {
            bytes = bytes.sliced(mark.size());
            return encoding;
        }
    }
    return std::nullopt;
}

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

std::expected<CategoryFile, QString> readCategoryFile(const QString& path)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray content = opened ? file.readAll() : QByteArray();
    if (!opened || file.error() != QFileDevice::NoError)
        return std::unexpected(QStringLiteral("无法读取分类文件“%1”：%2")
                                   .arg(QDir::toNativeSeparators(path), file.errorString()));

    QByteArrayView bytes = content;
    if (const auto marked = byteOrderMark(bytes))
        return readLines(bytes, *marked);
    CategoryFile gbk = readLines(bytes, Encoding::Gbk);
    // GBK text is hardly ever valid UTF-8 beyond a character or two, and UTF-8 text with
    // Chinese in it is hardly ever GBK on every line.
    if (!gbk.skippedLines.isEmpty() && isUtf8(bytes)) {
        CategoryFile utf8 = readLines(bytes, Encoding::Utf8);
        if (utf8.skippedLines.size() < gbk.skippedLines.size())
            return utf8;
    }
    return gbk;
}

QString skippedLinesText(const QString& path, const QList<int>& skippedLines)
{
    if (skippedLines.isEmpty())
        return {};
    constexpr qsizetype kListed = 3;
    QStringList numbers;
    for (qsizetype i = 0; i < std::min(kListed, skippedLines.size()); ++i)
        numbers << QString::number(skippedLines[i]);
    QString which = QStringLiteral("第 %1 行").arg(numbers.join(QStringLiteral("、")));
    if (skippedLines.size() > kListed)
        which += QStringLiteral("等 %1 行").arg(skippedLines.size());
    return QStringLiteral("分类文件“%1”%2不是有效的文本，已跳过")
        .arg(QDir::toNativeSeparators(path), which);
}

} // namespace base
