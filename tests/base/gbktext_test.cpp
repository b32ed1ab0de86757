#include "base/gbktext.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Undoes the numeric references, so a decoded page can be compared with its source text.
QString expandReferences(QString text)
{
    static const QRegularExpression ref(QStringLiteral("&#(\\d+);"));
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = ref.match(text, from)).hasMatch()) {
        const char32_t cp = m.captured(1).toUInt();
        const QString ch = QString::fromUcs4(&cp, 1);
        text.replace(m.capturedStart(), m.capturedLength(), ch);
        from = m.capturedStart() + ch.size();
    }
    return text;
}

TEST(GbkText, UnencodableCharactersBecomeReferences)
{
    const std::pair<QString, QByteArray> cases[] = {
        {"", ""},
        {"abc啊北", "abc\xb0\xa1\xb1\xb1"},
        {"a😀b", "a&#128512;b"},
        {"😀😀", "&#128512;&#128512;"},
        {"•x", "&#8226;x"},                          // U+2022 has no GBK code
        {"€", "\x80"},                               // code page 936 has the euro
        {"?", "?"},                                  // a real question mark is no error
        {QString(QChar(0xD83D)) + "a", "&#65533;a"}, // lone surrogates
        {"a" + QString(QChar(0xDE00)) + "😀", "a&#65533;&#128512;"},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(base::encodeGbkHtml(text), bytes) << text.toStdString();
}

// A lone high surrogate where the text is cut into pieces used to vanish; every character is
// encoded on its own terms, so two texts encode end to end as their encodings do.
TEST(GbkText, EncodingIsCharacterByCharacter)
{
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    const QStringList parts = {
        "",        "a", "群", "😀", high, low, "•", high + "b", "x" + high, "?", "€" + high + high,
        low + high};
    for (const QString& a : parts) {
        for (const QString& b : parts) {
            if (a.endsWith(high) && b.startsWith(low))
                continue; // the cut would split a pair
            EXPECT_EQ(base::encodeGbkHtml(a + b), base::encodeGbkHtml(a) + base::encodeGbkHtml(b))
                << (a + "|" + b).toStdString();
        }
    }
    EXPECT_EQ(base::encodeGbkHtml("ab" + high), QByteArray("ab&#65533;"));
}

TEST(GbkText, LargeTextKeepsEveryCharacterWhereverTheEmojiSit)
{
    // Emoji at odd and even positions, next to each other and at both ends: pieces split in
    // the middle of the text must never cut a surrogate pair.
    QString text;
    for (int i = 0; i < 20000; ++i) {
        text += (i % 3 == 0) ? QStringLiteral("群") : QStringLiteral("a");
        if (i % 997 == 0 || i % 4999 == 1)
            text += QStringLiteral("🧧");
    }
    text = QStringLiteral("😀") + text + QStringLiteral("😀😀");
    for (int shift = 0; shift < 3; ++shift) {
        const QString shifted = QString(shift, QChar(u'x')) + text;
        const QByteArray bytes = base::encodeGbkHtml(shifted);
        EXPECT_FALSE(bytes.contains('?'));
        EXPECT_EQ(expandReferences(base::decodeGbk(bytes)), shifted);
    }
}

TEST(GbkText, WriteLinesReplacesFileWithCrLfLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    ASSERT_TRUE(writeAll(path, QByteArray(1000, 'z')));

    ASSERT_TRUE(base::writeGbkLines(path, {"啊", "", "x😀"}).has_value());
    EXPECT_EQ(readAll(path), QByteArray("\xb0\xa1\r\n\r\nx&#128512;\r\n"));

    ASSERT_TRUE(base::writeGbkLines(path, {}).has_value());
    EXPECT_EQ(readAll(path), QByteArray());
}

TEST(GbkText, WriteErrorNamesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("no such folder/a<b>list.html");
    const auto written = base::writeGbkLines(path, {"x"});
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().contains("a<b>list.html")) << written.error().toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
