#include "preview/previewpage.h"

QStringList previewTemplate()
{
    return {
        QStringLiteral(R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">)"),
        QStringLiteral(R"(<html xmlns="http://www.w3.org/1999/xhtml">)"),
        QStringLiteral("<head>"),
        QStringLiteral("<style>"),
        QStringLiteral("body {"),
        QStringLiteral("border: 0px;"),
        QStringLiteral("overflow: hidden; /*可自动隐藏或显示滚动条；设为 hidden 完全隐藏滚动条*/"),
        QStringLiteral("margin-top:0px;"),
        QStringLiteral("margin-left:0px;"),
        QStringLiteral("}"),
        QStringLiteral("</style>"),
        QStringLiteral(R"(<meta http-equiv="Content-Type" content="text/html; charset=gb2312" />)"),
        QStringLiteral("<title>青柚云图公告页面</title>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
    };
}

void appendEscapedHtml(QStringView text, QString& out)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
}

QString escapeHtmlAttribute(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    appendEscapedHtml(text, out);
    return out;
}

QStringList buildPreviewPage(const QStringList& templateLines, const QString& imageAddress,
                             const QString& width)
{
    QStringList lines = templateLines;
    lines.append(QStringLiteral("<img src=\"") + escapeHtmlAttribute(imageAddress)
                 + QStringLiteral("\" width = \"") + width
                 + QStringLiteral("\" /> </body></html>"));
    return lines;
}
