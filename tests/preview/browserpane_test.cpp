/*
 * Shows generated preview pages in a real BrowserPane and asks the rendered document, through
 * scripts, what reached it. The fixture serves a PNG over loopback HTTP and writes the page as a
 * local file, so the pane has to fetch a web image from within a file page. The usual order is
 * writePreview, navigateAndWait, then waitForScript, because a finished page load is not taken as
 * proof that its image is there. The last test sets the pane beside a plain view that does grant
 * new windows.
 */
#include "app/widgets/browserpane.h"
#include "base/gbktext.h"
#include "preview/previewpage.h"
#include "tests/preview/imageserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kLoadTimeoutMs = 20000;

// Navigates and waits for the page itself (not its images) to finish loading.
bool navigateAndWait(BrowserPane& pane, const QString& file)
{
    // The spy is attached before the navigation starts, so that even a very quick load is
    // recorded.
    QSignalSpy finished(&pane, &QWebEngineView::loadFinished);
    pane.navigateTo(QUrl::fromLocalFile(file));
    if (!finished.wait(kLoadTimeoutMs))
        return false;
    return finished.last().at(0).toBool();
}

// A failed image also counts as complete, so the natural width must be above 0 as well. The length
// check stands first: on a page without images the script yields false instead of failing on
// images[0].
const QString kFirstImageShown =
    QStringLiteral("document.images.length == 1 && document.images[0].complete && "
                   "document.images[0].naturalWidth > 0");

class BrowserPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        // The picture is 60 pixels wide, so a measured width of 280 or 140 must come from the
        // page's width attribute and not from the image.
        ASSERT_TRUE(server.addPng(QStringLiteral("qr.png"), 60, 40));
        ASSERT_TRUE(pageDir.isValid());
        pane.resize(300, 400);
        pane.show();
    }

    QString imageUrl(const QString& tail) const
    {
        // The tail goes in last, so a percent sign in it is not mistaken for a place marker.
        return QStringLiteral("http://127.0.0.1:%1/qr.png%2").arg(server.port()).arg(tail);
    }

    QString writePreview(const QString& address, const QString& width)
    {
        // The file name is fixed: a second call in one test overwrites the first page and returns
        // the same path, which the reload test depends on.
        const QString path = pageDir.filePath(QStringLiteral("yulan.html"));
        const auto written =
            base::writeGbkLines(path, buildPreviewPage(previewTemplate(), address, width));
        EXPECT_TRUE(written.has_value()) << written.error().toStdString();
        return path;
    }

    ImageServer server;
    QTemporaryDir pageDir;
    // Declared last and therefore destroyed first, while the page folder and the image server
    // still exist.
    BrowserPane pane;
};

TEST_F(BrowserPaneTest, LocalPreviewPageShowsWebImageWithQuotedAddress)
{
    EXPECT_TRUE(pane.page()->profile()->isOffTheRecord());

    // The query is ignored by the server, so the image only loads if the quote, the
    // ampersand and the angle brackets all reach the browser inside the src attribute.
    const QString page = writePreview(imageUrl(QStringLiteral(R"(?a="b"&c=<d>)")), "280");
    ASSERT_TRUE(navigateAndWait(pane, page));
    EXPECT_TRUE(waitForScript(pane, kFirstImageShown, kLoadTimeoutMs));
    // getAttribute returns the value after the browser has decoded the entities, so it is compared
    // with the raw address, not with its escaped form.
    EXPECT_EQ(runScript(pane, "document.images[0].getAttribute('src')").toString(),
              imageUrl(QStringLiteral(R"(?a="b"&c=<d>)")));
    EXPECT_EQ(runScript(pane, "document.images[0].width").toInt(), 280);
    EXPECT_EQ(runScript(pane, "document.title").toString(), QStringLiteral("青柚云图公告页面"));
}

TEST_F(BrowserPaneTest, RewrittenPageAtSameAddressIsReloaded)
{
    const QString page = writePreview(imageUrl({}), "280");
    ASSERT_TRUE(navigateAndWait(pane, page));
    ASSERT_TRUE(waitForScript(pane, kFirstImageShown, kLoadTimeoutMs));

    // The returned path must equal the first one. Only then would a pane that ignores a repeated
    // address be caught, as it would still show width 280.
    ASSERT_EQ(writePreview(imageUrl({}), "140"), page);
    ASSERT_TRUE(navigateAndWait(pane, page));
    EXPECT_TRUE(waitForScript(pane, kFirstImageShown, kLoadTimeoutMs));
    EXPECT_EQ(runScript(pane, "document.images[0].width").toInt(), 140);
}

TEST_F(BrowserPaneTest, MissingImageStillShowsThePage)
{
    const QString page =
        writePreview(QStringLiteral("http://127.0.0.1:%1/absent.png").arg(server.port()), "280");
    // The load flag speaks for the page alone, so it is true although the image request fails.
    ASSERT_TRUE(navigateAndWait(pane, page));
    EXPECT_TRUE(waitForScript(pane,
                              "document.images[0].complete && document.images[0].naturalWidth == 0",
                              kLoadTimeoutMs));
}

// A view that does open new windows, to show that window.open would succeed if allowed.
class OpeningView : public QWebEngineView {
protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType) override
    {
        // The view is handed to the browser engine as a bare pointer and owned here, so it
        // outlives this call. A further request would replace and delete it.
        m_opened = std::make_unique<QWebEngineView>();
        return m_opened.get();
    }

private:
    std::unique_ptr<QWebEngineView> m_opened;
};

TEST_F(BrowserPaneTest, NewWindowRequestsGoNowhere)
{
    // window.open hands back a window before the embedder is asked; one the embedder refuses
    // is closed right after.
    const QString open = QStringLiteral("window.opened = window.open('about:blank'); true");
    // The handle is stored on the window object, so it outlives the script that opened it and a
    // later runScript can ask about it.
    const QString closed = QStringLiteral("window.opened.closed");
    const QString page = writePreview(imageUrl({}), "280");

    OpeningView control;
    // Scripts may not open windows by default; allowed here, only createWindow decides.
    for (QWebEngineView* view : std::initializer_list<QWebEngineView*>{&control, &pane})
        view->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);

    QSignalSpy controlLoaded(&control, &QWebEngineView::loadFinished);
    control.load(QUrl::fromLocalFile(page));
    ASSERT_TRUE(controlLoaded.wait(kLoadTimeoutMs));
    ASSERT_TRUE(runScript(control, open).toBool());
    ASSERT_TRUE(navigateAndWait(pane, page));
    ASSERT_TRUE(runScript(pane, open).toBool());

    // The refused window closes some time after the script returns, hence the polling. The control
    // is asked afterwards: its window was opened earlier and has had longer to close, so finding
    // it open means something.
    EXPECT_TRUE(waitForScript(pane, closed, 5000));
    EXPECT_FALSE(runScript(control, closed).toBool());
}

} // namespace
