/*
 * Pins down the preview page first as a list of lines, then as the bytes of the written file. The
 * template gives the head and the opening body tag; buildPreviewPage appends one line with the
 * image that also closes the document; writeGbkLines encodes the result.
 */
#include "base/gbktext.h"
#include "preview/previewpage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PreviewPage, TemplateThenImageLine)
{
    const QStringList tmpl = previewTemplate();
    const QStringList expected = {
        R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">)",
        R"(<html xmlns="http://www.w3.org/1999/xhtml">)",
        "<head>",
        "<style>",
        "body {",
        "border: 0px;",
        "overflow: hidden; /*可自动隐藏或显示滚动条；设为 hidden 完全隐藏滚动条*/",
        "margin-top:0px;",
        "margin-left:0px;",
        "}",
        "</style>",
        R"(<meta http-equiv="Content-Type" content="text/html; charset=gb2312" />)",
        "<title>青柚云图公告页面</title>",
        "</head>",
        "<body>",
    };
    EXPECT_EQ(tmpl, expected);

    const QStringList page = buildPreviewPage(tmpl, "http://x/a.png?u=1&v=\"2\"", "280");
    // 15 template lines plus the image line make 16.
    ASSERT_EQ(page.size(), 16);
    EXPECT_EQ(page.first(15), tmpl);
    EXPECT_EQ(
        page[15],
        R"(<img src="http://x/a.png?u=1&amp;v=&quot;2&quot;" width = "280" /> </body></html>)");

    // The width label's design text goes in as it is.
    EXPECT_EQ(buildPreviewPage({}, "a", "lblkuan").last(),
              R"(<img src="a" width = "lblkuan" /> </body></html>)");
}

TEST(PreviewPage, WrittenAsGbkWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("yulan.html");
    // The Chinese file name puts non-ASCII text into the image line too, so the final decoding
    // check covers more than the template.
    const QStringList page = buildPreviewPage(previewTemplate(), "http://x/二维码.png", "280");
    ASSERT_TRUE(base::writeGbkLines(path, page).has_value());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(
        bytes.startsWith("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
                         "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"));
    // 青柚云图公告页面 in GBK.
    EXPECT_TRUE(bytes.contains(
        "<title>\xc7\xe0\xe8\xd6\xd4\xc6\xcd\xbc\xb9\xab\xb8\xe6\xd2\xb3\xc3\xe6</title>\r\n"));
    EXPECT_TRUE(bytes.endsWith("\" width = \"280\" /> </body></html>\r\n"));
    // One line end for each of the 16 lines, the last included. The equal count of bare '\n' shows
    // that no LF stands without its CR.
    EXPECT_EQ(bytes.count("\r\n"), 16);
    EXPECT_EQ(bytes.count('\n'), 16);
    // join sets 15 separators between 16 lines, so the closing one is added by hand.
    EXPECT_EQ(base::decodeGbk(bytes), page.join("\r\n") + "\r\n");
}

} // namespace
