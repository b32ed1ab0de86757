#pragma once

#include <QByteArrayView>
#include <QString>

#include <expected>

namespace base {

// "无法写入文件“<path>”：<reason>", the text every failed write of ours shows.
QString writeErrorText(const QString& path, const QString& reason);

// The system's words for an errno value, as strerror gives them (thread-safe).
QString systemReason(int error);

// A file that replaces path only once it is whole: bytes go to a temporary file beside path,
// every write is checked, and commit() syncs (when asked), closes and renames it over path. On
// any failure, or when dropped before commit(), the temporary file is removed and path keeps
// its old bytes. QSaveFile is not used: on this Qt a failed last flush inside its commit() does
// not stop the rename, so a full disk emptied the target. Not thread-safe; one writer a file.
class AtomicFile {
public:
    enum class Sync { Yes, No };

    // A path that is a symbolic link stands for the file it leads to, which is replaced (the
    // link stays, as an editor saving through it would leave it); the temporary file is
    // "<that file>.<random>.part". Errors name path as given.
    explicit AtomicFile(QString path, Sync sync = Sync::Yes);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file (with the mode of the file it replaces, if any). The error
    // is writeErrorText's.
    std::expected<void, QString> open();
    // Writes all of bytes, or fails; after a failure every later call fails the same way.
    std::expected<void, QString> write(QByteArrayView bytes);
    // Syncs, closes and renames the temporary file over path.
    std::expected<void, QString> commit();
    // Drops what was written; path keeps its old bytes.
    void cancel();

    const QString& path() const { return m_path; }
    const QString& temporaryPath() const { return m_temporary; }

private:
    std::expected<void, QString> fail(int error);

    QString m_path;
    QString m_target; // m_path with its links followed
    QString m_temporary;
    Sync m_sync;
    int m_fd = -1;
    QString m_error;
};

// Replaces path with bytes through AtomicFile.
std::expected<void, QString> writeFileAtomically(const QString& path, QByteArrayView bytes);

} // namespace base
