#include "app/widgets/browserpane.h"
#include "export/gallerypage.h"
#include "tests/preview/imageserver.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The gallery page as the user's browser gets it: written as GBK into the download root, every
// tile form fetching a real image from a server on 127.0.0.1.
TEST(GalleryBrowser, EveryTileShowsItsImage)
{
    ImageServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    for (const char* name : {"plain.png", "host.png", "sized.png"})
        ASSERT_TRUE(server.addPng(name, 50, 70));

    // "localhost:<port>" as the image host: addresses through 127.0.0.1 take the plain tile.
    const QString host = QStringLiteral("localhost:%1").arg(server.port());
    const QStringList addresses = {
        QStringLiteral("http://127.0.0.1:%1/plain.png").arg(server.port()),
        QStringLiteral("http://%1/host.png").arg(host),
        QStringLiteral("http://%1/sized.png?h=500&amp;w=260").arg(host),
    };
    // An emoji has no GBK code; it must reach the page as a character reference.
    const QString category = QStringLiteral("红包群&😀");

    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(galleryFileName(category));
    const std::atomic_bool goOn = false;
    const auto written = writeGalleryPage(
        path, category, int(addresses.size()),
        [&](int position, QString& out) { out += addresses[position]; }, host, goOn);
    ASSERT_TRUE(written.has_value()) << written.error().toStdString();

    BrowserPane pane;
    pane.resize(900, 800);
    pane.show();
    QSignalSpy finished(&pane, &QWebEngineView::loadFinished);
    pane.navigateTo(QUrl::fromLocalFile(path));
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_TRUE(finished.last().at(0).toBool());

    EXPECT_TRUE(waitForScript(pane, "document.images.length == 3 && Array.from(document.images)"
                                    ".every(i => i.complete && i.naturalWidth == 50)"));
    EXPECT_EQ(runScript(pane, "Array.from(document.images).map(i => i.width).join()").toString(),
              "260,260,260");
    EXPECT_EQ(runScript(pane, "document.querySelector('h1').textContent").toString(),
              QStringLiteral("所属分类：") + category);
    EXPECT_EQ(runScript(pane, "document.characterSet").toString(), "GBK");
}

} // namespace
