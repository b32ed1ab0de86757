#include "tests/preview/imageserver.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <optional>

ImageServer::ImageServer() {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0: the server takes a free port and prints it, so there is no race for a port.
    m_process.start(QStringLiteral("python3"),
                    {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                     QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--directory"), m_dir.path(), QStringLiteral("0")});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("python3 did not start: ") + m_process.errorString();
        return;
    }
    static const QRegularExpression portLine(QStringLiteral(R"(port (\d+))"));
    QByteArray output;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        m_process.waitForReadyRead(200);
        output += m_process.readAll();
        const auto match = portLine.match(QString::fromLatin1(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toUShort();
            return;
        }
        if (m_process.state() != QProcess::Running)
            break;
    }
    m_error = QStringLiteral("no port from http.server: ") + QString::fromLocal8Bit(output);
}

ImageServer::~ImageServer() {
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool ImageServer::addPng(const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image.save(m_dir.filePath(name), "PNG");
}

QVariant runScript(QWebEngineView& view, const QString& script, int timeoutMs) {
    // Shared so a late answer after a timeout writes into live memory.
    auto answer = std::make_shared<std::optional<QVariant>>();
    view.page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs))
        return {};
    return **answer;
}

bool waitForScript(QWebEngineView& view, const QString& script, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (runScript(view, script).toBool())
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
}
