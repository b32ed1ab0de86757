#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// The loopback HTTP server of httpserver.py, run for the life of this object.
class TestServer {
public:
    TestServer() = default;
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Serves the files of folder; false when the server did not come up within a few seconds.
    bool start(const QString& folder);
    QString url(const QString& path) const;
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// A loopback port nobody listens on (freshly released), so a connection there is refused.
int closedLoopbackPort();

// Bytes that would show truncation, text-mode or encoding mistakes: zeros, CR LF, every byte
// value, and more than one network read's worth.
QByteArray imageBytes(int seed, int size = 300 * 1024);

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
