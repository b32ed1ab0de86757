#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <expected>
#include <functional>

// Appends the bytes of the record at position to out. Called on the writing thread.
using AppendRecord = std::function<void(int position, QByteArray& out)>;

// Writes head, then the count records appendRecord gives, to path through base::AtomicFile, a
// block at a time without holding the whole file: the file is replaced only once whole. Stops,
// leaving any earlier file as it was, once stop is true. The error names the file and the
// reason. Runs on the calling thread.
std::expected<void, QString> writeInBlocks(const QString& path, const QByteArray& head, int count,
                                           const AppendRecord& appendRecord,
                                           const std::atomic_bool& stop);
