/*
 * Turns rows of cells into CSV bytes: a row becomes one record, its cells are escaped one by one,
 * and writeInBlocks takes the bytes to disk. The header passes through the same escaping.
 */
#include "export/tablefile.h"

#include "export/blockwriter.h"
#include "export/gallerypage.h"

namespace {

const QStringList kHeader = {
    QStringLiteral("Num"),  QStringLiteral("标题"),     QStringLiteral("发布时间"),
    QStringLiteral("类型"), QStringLiteral("城市"),     QStringLiteral("二维码"),
    QStringLiteral("状态"), QStringLiteral("入群链接"), QStringLiteral("首次保存")};

// Whether a spreadsheet would take the field for a formula. Titles, cities and codes come from
// the web, so such a field is written with an apostrophe first, which shows it as text.
bool readAsFormula(const QString& field)
{
    return !field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front());
}

void appendField(QByteArray& out, const QString& field)
{
    // The apostrophe goes on before the quoting test, so =A1,B1 comes out as "'=A1,B1" with the
    // quotes outermost.
    const QByteArray utf8 =
        (readAsFormula(field) ? QStringLiteral("'") : QString()).toUtf8() + field.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\r')
        && !utf8.contains('\n')) {
        out += utf8;
        return;
    }
    out += '"';
    // Bytes can be compared singly because no byte of a multi-byte UTF-8 character equals a quote;
    // a"b becomes "a""b".
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendRecord(QByteArray& out, const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        appendField(out, fields[i]);
    }
    out += "\r\n";
}

} // namespace

std::expected<void, QString> writeTableFile(const QString& path, int count, const TableRowAt& rowAt,
                                            const std::atomic_bool& stop)
{
    QByteArray head("\xEF\xBB\xBF");
    appendRecord(head, kHeader);
    QStringList cells;
    return writeInBlocks(
        path, head, count,
        [&](int p, QByteArray& out) {
            // One list serves every row; emptying it keeps the previous row's cells out of this
            // one.
            cells.clear();
            rowAt(p, cells);
            appendRecord(out, cells);
        },
        stop);
}

QString tableFileName(const QString& category)
{
    QString name = galleryFileName(category);
    // The name still ends in .html here: category a/b gives a_blist.html, then a_blist.csv.
    name.chop(int(QStringLiteral(".html").size()));
    return name + QStringLiteral(".csv");
}
