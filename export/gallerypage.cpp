#include "export/gallerypage.h"

#include "preview/previewpage.h"

namespace {

const QString kTileStart = QStringLiteral(
    R"(<div style="width:260px; height:350px; overflow:hidden; margin:10px 20px;float:left;">)");
const QString kPlainImgStart = QStringLiteral(R"(<img  src=")");
const QString kHostImgStart = QStringLiteral(R"(<img src=")");
const QString kSizeQuery = QStringLiteral("?h=500&amp;w=260");
const QString kImgEnd = QStringLiteral(R"(" width="260" /></div>)");

QString tileFor(const QString& address, const QString& imageHost) {
    const QString escaped = escapeHtmlAttribute(address);
    // An empty host setting names no site; QString::contains would match every address.
    if (imageHost.isEmpty() || !address.contains(imageHost))
        return kTileStart + kPlainImgStart + escaped + kImgEnd;
    if (!address.contains(kSizeQuery))
        return kTileStart + kHostImgStart + escaped + kSizeQuery + kImgEnd;
    // Already sized: shown as it is rather than dropped, so the page still has every row.
    return kTileStart + kHostImgStart + escaped + kImgEnd;
}

} // namespace

QStringList buildGalleryPage(const QString& category, const QStringList& imageAddresses,
                             const QString& imageHost) {
    const QString heading = QStringLiteral(R"(<meta charset="GB2312"><h1>所属分类：)") +
                            escapeHtmlAttribute(category) + QStringLiteral("</h1><hr><br>");
    QStringList lines;
    lines.reserve(std::max<qsizetype>(1, imageAddresses.size()));
    for (const QString& address : imageAddresses)
        lines.append(tileFor(address, imageHost));
    if (lines.isEmpty())
        lines.append(heading);
    else
        lines.first().prepend(heading);
    return lines;
}

QString galleryFileName(const QString& category) {
    QString name = category + QStringLiteral("list.html");
    for (QChar& c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control ||
            QStringView(u"<>:\"|?*").contains(c))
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
