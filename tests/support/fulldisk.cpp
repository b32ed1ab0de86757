/*
 * Mounts a size-limited tmpfs, uses up its space and, on request, its inodes, and reads back files
 * and folder listings for comparison.
 */
#include "tests/support/fulldisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

FullDisk::FullDisk(const QString& folder, qint64 sizeBytes, int inodes)
    : m_folder(QFile::encodeName(folder))
{
    // With sizeBytes 65536 and inodes 8 the options read "size=65536,nr_inodes=8".
    QByteArray options = "size=" + QByteArray::number(sizeBytes);
    if (inodes > 0)
        options += ",nr_inodes=" + QByteArray::number(inodes);
    if (::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) != 0)
        m_error = QStringLiteral("cannot mount a tmpfs on %1: %2")
                      .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
}

FullDisk::~FullDisk()
{
    // Detached, so a file the window still holds open does not keep it.
    if (mounted())
        ::umount2(m_folder.constData(), MNT_DETACH);
}

bool FullDisk::fill(bool inodesToo)
{
    const QByteArray filler = m_folder + "/.filler";
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Creating the filler itself needs an inode; ENOSPC here means that none was left.
    if (fd < 0)
        return inodesToo && errno == ENOSPC;
    static const char block[4096] = {};
    // A short write still counts as progress, so the loop runs until not even one byte fits.
    while (::write(fd, block, sizeof block) > 0) {
    }
    // errno is read before close(), which could overwrite it.
    const bool full = errno == ENOSPC;
    ::close(fd);
    if (!full || !inodesToo)
        return full;
    // Empty files .filler0, .filler1 and so on take one inode each until creating one fails.
    for (int n = 0;; ++n) {
        const QByteArray name = filler + QByteArray::number(n);
        const int entry = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (entry < 0)
            return errno == ENOSPC;
        ::close(entry);
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesIn(const QString& folder)
{
    // Hidden brings in dot files such as .filler, System broken links and special files.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
