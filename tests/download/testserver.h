#pragma once

#include "tests/support/loopbackserver.h"

#include <QByteArray>
#include <QString>

// A loopback port nobody listens on (freshly released), so a connection there is refused.
int closedLoopbackPort();

// Bytes that would show truncation, text-mode or encoding mistakes: zeros, CR LF, every byte
// value, and more than one network read's worth.
QByteArray imageBytes(int seed, int size = 300 * 1024);

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
