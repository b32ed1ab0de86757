#include "export/tablefile.h"

#include "base/atomicfile.h"
#include "export/gallerypage.h"

namespace {

void appendField(QByteArray& out, const QString& field)
{
    const QByteArray utf8 = field.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\r')
        && !utf8.contains('\n')) {
        out += utf8;
        return;
    }
    out += '"';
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

QStringList tableHeader()
{
    return {QStringLiteral("Num"),  QStringLiteral("标题"),     QStringLiteral("发布时间"),
            QStringLiteral("类型"), QStringLiteral("城市"),     QStringLiteral("二维码"),
            QStringLiteral("状态"), QStringLiteral("入群链接"), QStringLiteral("首次保存")};
}

QByteArray tableCsv(const QList<QStringList>& rows)
{
    QByteArray out("\xEF\xBB\xBF");
    appendRecord(out, tableHeader());
    for (const QStringList& row : rows)
        appendRecord(out, row);
    return out;
}

std::expected<void, QString> writeTableFile(const QString& path, const QList<QStringList>& rows)
{
    return base::writeFileAtomically(path, tableCsv(rows));
}

QString tableFileName(const QString& category)
{
    QString name = galleryFileName(category);
    name.chop(int(QStringLiteral(".html").size()));
    return name + QStringLiteral(".csv");
}
