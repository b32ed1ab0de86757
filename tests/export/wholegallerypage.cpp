#include "tests/export/wholegallerypage.h"

#include "base/htmlescape.h"

QStringList wholeGalleryPage(const QString& category, const QStringList& imageAddresses,
                             const QString& imageHost)
{
    const QString sizeQuery = QStringLiteral("?h=500&amp;w=260");
    QStringList lines;
    for (const QString& address : imageAddresses) {
        const QString escaped = base::escapeHtmlAttribute(address);
        // An empty host names no site.
        const bool onHost = !imageHost.isEmpty() && address.contains(imageHost);
        const QString source = !onHost ? QStringLiteral(R"(<img  src="%1")").arg(escaped)
                               : address.contains(sizeQuery)
                                   ? QStringLiteral(R"(<img src="%1")").arg(escaped)
                                   : QStringLiteral(R"(<img src="%1%2")").arg(escaped, sizeQuery);
        lines << QStringLiteral(R"(<div style="width:260px; height:350px; overflow:hidden; )"
                                R"(margin:10px 20px;float:left;">%1 width="260" /></div>)")
                     .arg(source);
    }
    const QString heading =
        QStringLiteral(R"(<meta charset="GB2312"><h1>所属分类：%1</h1><hr><br>)")
            .arg(base::escapeHtmlAttribute(category));
    if (lines.isEmpty())
        return {heading};
    lines.first().prepend(heading);
    return lines;
}
