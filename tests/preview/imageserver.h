#pragma once

#include "tests/support/loopbackserver.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// A real HTTP server on 127.0.0.1 that serves the files of its own temporary folder at
// "/<name>". The query part of a request is ignored, so "a.png?h=500&w=260" is a.png.
class ImageServer {
public:
    ImageServer();
    ~ImageServer();

    // Empty when the server runs, else what went wrong.
    QString error() const { return m_error; }
    int port() const { return m_server.port(); }
    QString folder() const { return m_dir.path(); }

    // Writes a real PNG of the given size into the served folder.
    bool addPng(const QString& name, int width, int height);

private:
    QTemporaryDir m_dir;
    TestServer m_server;
    QString m_error;
};

// Runs script in view's page and waits (bounded) for its result; an invalid QVariant on timeout.
class QWebEngineView;
QVariant runScript(QWebEngineView& view, const QString& script, int timeoutMs = 5000);

// Polls script until it yields true or timeoutMs passes; returns the last answer.
bool waitForScript(QWebEngineView& view, const QString& script, int timeoutMs = 20000);
