/*
 * Writes one row through writeTableFile into a temporary file and compares the bytes after the
 * header with those expected for the field.
 */
#include "export/tablefile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The writer asks for rows by position and fills the cells it is handed; the flag stays false so
// it finishes.
QByteArray written(const QList<QStringList>& rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    const std::atomic_bool stop = false;
    const auto done = writeTableFile(
        path, int(rows.size()), [&](int p, QStringList& cells) { cells = rows[p]; }, stop);
    EXPECT_TRUE(done.has_value()) << done.error().toStdString();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each field as the file holds it, after the byte-order mark and the header: quoted where RFC
// 4180 wants it, and text a spreadsheet would run as a formula kept as text.
TEST(TableFile, FieldsAreQuotedAndFormulasKeptAsText)
{
    // The apostrophe goes in before quoting, so the HYPERLINK field gets both, with its inner
    // quotes doubled. Only the first character decides: "a=b" stays bare. Blanks at the ends need
    // no quotes.
    const struct {
        QString field;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("红包福利群"), "红包福利群"},
        {QStringLiteral(" 前后空格 "), " 前后空格 "},
        {QStringLiteral("群一,\"好\""), "\"群一,\"\"好\"\"\""},
        {QStringLiteral("两\r\n行"), "\"两\r\n行\""},
        {QStringLiteral("=HYPERLINK(\"http://x\",\"点我\")"),
         "\"'=HYPERLINK(\"\"http://x\"\",\"\"点我\"\")\""},
        {QStringLiteral("+86 123"), "'+86 123"},
        {QStringLiteral("-5元红包"), "'-5元红包"},
        {QStringLiteral("@群主"), "'@群主"},
        {QStringLiteral("\tcmd"), "'\tcmd"},
        {QStringLiteral("a=b"), "a=b"},
        {QString(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        const QByteArray file = written({{QStringLiteral("0"), c.field}});
        // The header ends at the first CR LF, so the row starts two bytes later.
        const qsizetype body = file.indexOf("\r\n") + 2;
        EXPECT_TRUE(file.startsWith("\xEF\xBB\xBFNum,标题,"));
        EXPECT_EQ(file.mid(body), "0," + c.bytes + "\r\n");
    }
}
