/*
 * Gathers the head and the records in one buffer that goes to the AtomicFile each time it reaches
 * 1 MiB, then commits the file, or cancels it when stop is set.
 */
#include "export/blockwriter.h"

#include "base/atomicfile.h"

std::expected<void, QString> writeInBlocks(const QString& path, const QByteArray& head, int count,
                                           const AppendRecord& appendRecord,
                                           const std::atomic_bool& stop)
{
    base::AtomicFile file(path);
    if (auto opened = file.open(); !opened)
        return opened;

    constexpr qsizetype kFlushAt = 1 << 20;
    QByteArray bytes;
    bytes.reserve(kFlushAt + 4096);
    bytes += head;
    std::expected<void, QString> written;
    const auto flush = [&] {
        written = file.write(bytes);
        bytes.resize(0);
        return written.has_value();
    };
    for (int p = 0; p < count; ++p) {
        appendRecord(p, bytes);
        // A stop is noticed here only when a block fills, and is tested first so that a stopped
        // run skips the write.
        if (bytes.size() >= kFlushAt && (stop || !flush()))
            break;
    }
    if (stop) {
        file.cancel();
        return std::unexpected(base::writeErrorText(path, QStringLiteral("已中止")));
    }
    if (!flush())
        return written;
    return file.commit();
}
