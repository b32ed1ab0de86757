/*
 * Checks the gallery page by its exact bytes and lines. Most tests go through writtenPage, which
 * has writeGalleryPage fetch addresses by position, then decodes the file from GBK and splits it
 * into lines, one for each tile. The larger comparison writes the same addresses a second way and
 * expects identical files. The remaining tests cover a write that stops or fails, and category
 * names that would make awkward file names.
 */
#include "base/gbktext.h"
#include "export/gallerypage.h"
#include "tests/export/wholegallerypage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kHost = QStringLiteral("img.example.com");
// Opens every tile; the cases append the image part, which is where the forms differ.
const QString kDiv = QStringLiteral(
    R"(<div style="width:260px; height:350px; overflow:hidden; margin:10px 20px;float:left;">)");

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page writeGalleryPage writes for addresses, as its lines.
QStringList writtenPage(const QString& category, const QStringList& addresses, const QString& host)
{
    // Removed with the page on return, so the file is read before that.
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    // The writer takes this as its stop flag; false lets it run to the end.
    const std::atomic_bool goOn = false;
    const auto written = writeGalleryPage(
        path, category, int(addresses.size()),
        [&](int position, QString& out) { out += addresses[position]; }, host, goOn);
    EXPECT_TRUE(written.has_value()) << written.error().toStdString();
    // The final CR LF leaves one empty string after the split, which is checked and then dropped.
    QStringList lines = base::decodeGbk(readAll(path)).split("\r\n");
    EXPECT_EQ(lines.last(), QString()); // every line ends with CR LF
    lines.removeLast();
    return lines;
}

TEST(GalleryPage, TileFormDependsOnHostAndSizeQuery)
{
    struct Case {
        const char* what;
        QString address;
        QString tile;
    };
    // Addresses are escaped on the way out but the added size query is not escaped again. So an
    // address that already holds "&amp;w=260" comes out with "&amp;amp;w=260", while the added one
    // reads "&amp;w=260". Two blanks before src mark the plain form, one blank the image host's.
    const Case cases[] = {
        {"other site: plain tile, two blanks before src", "http://other.net/a.jpg",
         kDiv + R"(<img  src="http://other.net/a.jpg" width="260" /></div>)"},
        {"image host: size query added", "http://img.example.com/b.jpg",
         kDiv + R"(<img src="http://img.example.com/b.jpg?h=500&amp;w=260" width="260" /></div>)"},
        {"image host, already sized: kept as it is", "http://img.example.com/c.jpg?h=500&amp;w=260",
         kDiv
             + R"(<img src="http://img.example.com/c.jpg?h=500&amp;amp;w=260" width="260" /></div>)"},
        {"host only in the query still counts", "http://other.net/d.jpg?from=img.example.com",
         kDiv
             + R"(<img src="http://other.net/d.jpg?from=img.example.com?h=500&amp;w=260" width="260" /></div>)"},
        {"the plain size query without &amp; is not the marker",
         "http://img.example.com/e.jpg?h=500&w=260",
         kDiv
             + R"(<img src="http://img.example.com/e.jpg?h=500&amp;w=260?h=500&amp;w=260" width="260" /></div>)"},
        {"quote and brackets escaped", R"(http://other.net/"<x>".jpg)",
         kDiv + R"(<img  src="http://other.net/&quot;&lt;x&gt;&quot;.jpg" width="260" /></div>)"},
    };
    for (const Case& c : cases) {
        const QStringList page = writtenPage("c", {"http://other.net/first.jpg", c.address}, kHost);
        ASSERT_EQ(page.size(), 2) << c.what;
        EXPECT_EQ(page[1], c.tile) << c.what;
    }
}

TEST(GalleryPage, HeadingSharesTheFirstLine)
{
    const QStringList page =
        writtenPage("红包<群>&", {"http://a/1.jpg", "http://a/2.jpg", "http://a/3.jpg"}, kHost);
    // Three tiles make three lines, since the heading adds none.
    ASSERT_EQ(page.size(), 3);
    EXPECT_EQ(page[0], R"(<meta charset="GB2312"><h1>所属分类：红包&lt;群&gt;&amp;</h1><hr><br>)"
                           + kDiv + R"(<img  src="http://a/1.jpg" width="260" /></div>)");
    EXPECT_TRUE(page[2].contains("http://a/3.jpg"));

    // Nothing listed: the heading alone, with the category not yet chosen.
    EXPECT_EQ(writtenPage("未选择", {}, kHost),
              QStringList{R"(<meta charset="GB2312"><h1>所属分类：未选择</h1><hr><br>)"});
}

TEST(GalleryPage, EmptyHostSettingGivesPlainTiles)
{
    // Any string contains the empty string, so a bare search for the host would give this tile the
    // size query too.
    const QStringList page = writtenPage("c", {"http://a/1.jpg"}, QString());
    EXPECT_TRUE(page[0].endsWith(R"(<img  src="http://a/1.jpg" width="260" /></div>)"));
}

// The page written tile by tile is byte for byte the page built whole and written whole, for
// addresses of every kind: plain, on the image host, already sized, escaped characters,
// Chinese, emoji, characters GBK lacks and lone surrogates, wherever a flush falls.
TEST(GalleryPage, StreamedPageEqualsThePageWrittenWhole)
{
    const QStringList kinds = {
        "http://other.net/a.jpg",
        "http://img.example.com/b.jpg",
        "http://img.example.com/c.jpg?h=500&amp;w=260",
        R"(http://other.net/"<x>"&y.jpg)",
        "http://other.net/群/二维码.jpg",
        "http://other.net/😀•.jpg",
        "http://other.net/" + QString(QChar(0xD800)) + "x" + QString(QChar(0xDC00)),
        "http://other.net/end" + QString(QChar(0xD83D)),
        "",
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::atomic_bool goOn = false;
    // Zero gives the heading alone, 9 takes each kind once, and 20000 makes a page far larger than
    // the others.
    for (const int count : {0, 1, 9, 20000}) {
        QStringList addresses;
        // Each seventh address gets its index as a suffix, so the text does not simply repeat
        // every nine tiles. At 7 the lone surrogate is followed by "7", at 16 the same kind ends
        // the address. As 7 and 9 share no factor, every kind meets the suffix in time.
        for (int i = 0; i < count; ++i)
            addresses << kinds[i % kinds.size()] + (i % 7 ? QString() : QString::number(i));
        const QString whole = dir.filePath("whole.html");
        const QString streamed = dir.filePath("红包群list.html");
        ASSERT_TRUE(
            base::writeGbkLines(whole, wholeGalleryPage("红包<群>", addresses, kHost)).has_value());
        const auto written = writeGalleryPage(
            streamed, "红包<群>", count,
            [&](int position, QString& out) { out += addresses[position]; }, kHost, goOn);
        ASSERT_TRUE(written.has_value()) << written.error().toStdString();
        // Compares raw bytes, because decoding could make different encodings look alike.
        EXPECT_EQ(readAll(streamed), readAll(whole)) << count << " addresses";
    }
}

TEST(GalleryPage, StoppedOrFailedWriteLeavesTheEarlierFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clist.html");
    {
        // The block closes the file, which puts its bytes on disk before the writer runs.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    // Set before the call, so the write has to give up with an error although nothing is wrong
    // with the path.
    const std::atomic_bool stop = true;
    const auto address = [](int, QString& out) { out += "http://other.net/a.jpg"; };
    EXPECT_FALSE(writeGalleryPage(path, "c", 100000, address, kHost, stop).has_value());
    EXPECT_EQ(readAll(path), QByteArray("earlier"));
    // No half-written file may stay beside the earlier one either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"clist.html"});

    const std::atomic_bool goOn = false;
    // The parent folder is missing and is not created, so the write fails and its message has to
    // name the file.
    const QString nowhere = dir.filePath("no such folder/clist.html");
    const auto failed = writeGalleryPage(nowhere, "c", 3, address, kHost, goOn);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().contains("clist.html")) << failed.error().toStdString();
}

TEST(GalleryPage, FileNameStaysInsideTheDownloadRoot)
{
    // Separators, reserved characters and control characters each become one underscore. Two or
    // more dots at the start are replaced one by one: "../../etc/x" turns into "__", "_", "..",
    // "_etc_x", so the later dots stay. A single dot, or dots further in, are kept.
    const std::pair<QString, QString> cases[] = {
        {"未选择", "未选择list.html"},
        {"同城 交友", "同城 交友list.html"},
        {"", "list.html"},
        {"a/b", "a_blist.html"},
        {"../../etc/x", "___.._etc_xlist.html"},
        {"..\\win", "___winlist.html"},
        {"..", "__list.html"},
        {"...x", "___xlist.html"},
        {".", ".list.html"},
        {"a..b", "a..blist.html"},
        {R"(<>:"|?*)", "_______list.html"},
        {QString("tab\there\nnul") + QChar(0) + QChar(0x7f) + QChar(0x85),
         "tab_here_nul___list.html"},
    };
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const auto& [category, expected] : cases) {
        const QString name = galleryFileName(category);
        EXPECT_EQ(name, expected) << category.toStdString();

        // Written for real, the page lands directly in the root.
        const QString path = QDir(root.path()).filePath(name);
        // With a count of zero there is no address to fetch, so the callback can be empty.
        const std::atomic_bool goOn = false;
        const auto written = writeGalleryPage(
            path, category, 0, [](int, QString&) {}, kHost, goOn);
        ASSERT_TRUE(written.has_value()) << name.toStdString();
        // Both sides are resolved, since the temporary directory may itself be reached through a
        // link.
        EXPECT_EQ(QFileInfo(path).canonicalPath(), QFileInfo(root.path()).canonicalFilePath())
            << name.toStdString();
    }
}

} // namespace
