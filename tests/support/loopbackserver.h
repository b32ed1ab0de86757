#pragma once

#include <QProcess>
#include <QString>

// The loopback HTTP server of httpserver.py beside this file, run for the life of this object.
// It ends by itself when the test process is gone.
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
