#include "export/gallerypage.h"

#include "base/gbktext.h"
#include "base/htmlescape.h"
#include "export/blockwriter.h"

namespace {

const QString kTileStart = QStringLiteral(
    R"(<div style="width:260px; height:350px; overflow:hidden; margin:10px 20px;float:left;">)");
const QString kPlainImgStart = QStringLiteral(R"(<img  src=")");
const QString kHostImgStart = QStringLiteral(R"(<img src=")");
// Already in escaped form, so it is added after the address has been escaped; passing it through
// the escaper would turn &amp; into &amp;amp;.
const QString kSizeQuery = QStringLiteral("?h=500&amp;w=260");
const QString kImgEnd = QStringLiteral(R"(" width="260" /></div>)");

void appendTile(QStringView address, const QString& imageHost, QString& out)
{
    out += kTileStart;
    // An empty host setting names no site; QString::contains would match every address.
    if (imageHost.isEmpty() || !address.contains(imageHost)) {
        out += kPlainImgStart;
        base::appendEscapedHtml(address, out);
    } else {
        out += kHostImgStart;
        base::appendEscapedHtml(address, out);
        // Already sized: shown as it is rather than dropped, so the page still has every row.
        if (!address.contains(kSizeQuery))
            out += kSizeQuery;
    }
    out += kImgEnd;
}

QString headingFor(const QString& category)
{
    return QStringLiteral(R"(<meta charset="GB2312"><h1>所属分类：)")
           + base::escapeHtmlAttribute(category) + QStringLiteral("</h1><hr><br>");
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// GBK leaves ASCII as it is, and nearly every tile is ASCII: those skip the codec.
void appendGbkLine(QStringView line, QByteArray& out)
{
    if (isAscii(line)) {
        const qsizetype at = out.size();
        out.resize(at + line.size());
        char* bytes = out.data() + at;
        for (const QChar c : line)
            *bytes++ = char(c.unicode());
    } else {
        out += base::encodeGbkHtml(line.toString());
    }
    out += "\r\n";
}

} // namespace

std::expected<void, QString> writeGalleryPage(const QString& path, const QString& category,
                                              int count, const AddressAt& addressAt,
                                              const QString& imageHost,
                                              const std::atomic_bool& stop)
{
    // The heading starts the first tile's line, or stands alone in an empty page.
    const QString heading = headingFor(category);
    QByteArray head;
    if (count == 0)
        appendGbkLine(heading, head);
    QString line;
    QString address;
    return writeInBlocks(
        path, head, count,
        [&](int p, QByteArray& out) {
            line = p == 0 ? heading : QString();
            address.resize(0); // keeps the buffer, unlike clear()
            addressAt(p, address);
            appendTile(address, imageHost, line);
            appendGbkLine(line, out);
        },
        stop);
}

QString galleryFileName(const QString& category)
{
    QString name = category + QStringLiteral("list.html");
    for (QChar& c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control
            || QStringView(u"<>:\"|?*").contains(c))
            c = u'_';
    }
    // The suffix keeps the name from being "." or ".."; a leading ".." is still taken for a
    // step up by code that joins paths naively, so those dots become '_' as well.
    if (name.startsWith(QLatin1String(".."))) {
        for (qsizetype i = 0; i < name.size() && name[i] == u'.'; ++i)
            name[i] = u'_';
    }
    return name;
}
