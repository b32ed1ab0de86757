/*
 * Serves a temporary folder over loopback HTTP and turns the browser's asynchronous script calls
 * into waiting ones. Both script helpers keep the Qt event loop running while they wait, so other
 * signals and timers are handled during a call.
 */
#include "tests/preview/imageserver.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <optional>

ImageServer::ImageServer()
{
    // A constructor has no return value, so the failure is kept for error(), which callers check
    // before they use the port.
    if (!m_server.start(m_dir.path()))
        m_error = QStringLiteral("the loopback server did not come up");
}

ImageServer::~ImageServer() = default;

bool ImageServer::addPng(const QString& name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image.save(m_dir.filePath(name), "PNG");
}

QVariant runScript(QWebEngineView& view, const QString& script, int timeoutMs)
{
    // Shared so a late answer after a timeout writes into live memory.
    auto answer = std::make_shared<std::optional<QVariant>>();
    view.page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs))
        return {};
    return **answer;
}

bool waitForScript(QWebEngineView& view, const QString& script, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // A timed-out runScript gives an invalid QVariant, which converts to false and counts as
        // "not yet". The deadline is tested after the attempt, so the script is tried at least
        // once even with a timeout of 0.
        if (runScript(view, script).toBool())
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
}
