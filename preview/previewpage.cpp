/*
 * Builds a page showing one image as a list of lines. The fixed lines open the document as far as
 * the body, and the builder copies them and appends a last line with the image.
 */
#include "preview/previewpage.h"

#include "base/htmlescape.h"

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

QStringList buildPreviewPage(const QStringList& templateLines, const QString& imageAddress,
                             const QString& width)
{
    QStringList lines = templateLines;
    // The address is escaped because a double quote in it would otherwise end the src value early.
    // The line also closes the body and html elements the template leaves open.
    lines.append(QStringLiteral("<img src=\"") + base::escapeHtmlAttribute(imageAddress)
                 + QStringLiteral("\" width = \"") + width
                 + QStringLiteral("\" /> </body></html>"));
    return lines;
}
