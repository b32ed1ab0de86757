/*
 * Runs a Python HTTP server as a child process that prints its port as its first output line;
 * url() is usable only after start() succeeds.
 */
#include "tests/support/loopbackserver.h"

#include <QDeadlineTimer>

TestServer::~TestServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Reaps the killed child before QProcess is destroyed.
        m_process.waitForFinished(5000);
    }
}

bool TestServer::start(const QString& folder)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"),
                    {QStringLiteral(QUNMA_SOURCE_DIR "/tests/support/httpserver.py"), folder});
    // One deadline covers all waits, so partial output does not restart the ten seconds.
    const QDeadlineTimer deadline(10'000);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    bool ok = false;
    m_port = m_process.readLine().trimmed().toInt(&ok);
    return ok && m_port > 0;
}

QString TestServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}
