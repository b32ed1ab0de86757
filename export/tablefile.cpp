#include "export/tablefile.h"

#include "base/atomicfile.h"
#include "export/gallerypage.h"

namespace {

const QStringList kHeader = {
    QStringLiteral("Num"),  QStringLiteral("标题"),     QStringLiteral("发布时间"),
    QStringLiteral("类型"), QStringLiteral("城市"),     QStringLiteral("二维码"),
    QStringLiteral("状态"), QStringLiteral("入群链接"), QStringLiteral("首次保存")};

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

std::expected<void, QString> writeTableFile(const QString& path, int count, const TableRowAt& rowAt,
                                            const std::atomic_bool& stop)
{
    base::AtomicFile file(path);
    if (auto opened = file.open(); !opened)
        return opened;
    constexpr qsizetype kFlushAt = 1 << 20;
    QByteArray bytes("\xEF\xBB\xBF");
    bytes.reserve(kFlushAt + 4096);
    appendRecord(bytes, kHeader);
    std::expected<void, QString> written;
    const auto flush = [&] {
        written = file.write(bytes);
        bytes.resize(0);
        return written.has_value();
    };
    QStringList cells;
    for (int p = 0; p < count && !stop; ++p) {
        cells.clear();
        rowAt(p, cells);
        appendRecord(bytes, cells);
        if (bytes.size() >= kFlushAt && !flush())
            return written;
    }
    if (stop) {
        file.cancel();
        return std::unexpected(base::writeErrorText(path, QStringLiteral("已中止")));
    }
    if (!flush())
        return written;
    return file.commit();
}

QString tableFileName(const QString& category)
{
    QString name = galleryFileName(category);
    name.chop(int(QStringLiteral(".html").size()));
    return name + QStringLiteral(".csv");
}
