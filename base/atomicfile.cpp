#include "base/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

namespace {

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// The file a chain of symbolic links leads to; a loop ends where the kernel gives up on one.
QString followLinks(QString path)
{
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            return path;
        path = info.symLinkTarget();
    }
    return path;
}

} // namespace

QString writeErrorText(const QString& path, const QString& reason)
{
    return QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

QString systemReason(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

AtomicFile::AtomicFile(QString path, Sync sync)
    : m_path(std::move(path)), m_target(followLinks(m_path)),
      m_temporary(
          m_target
          + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate64(), 0, 36)),
      m_sync(sync)
{}

AtomicFile::~AtomicFile()
{
    cancel();
}

std::expected<void, QString> AtomicFile::fail(int error)
{
    cancel();
    if (m_error.isEmpty())
        m_error = writeErrorText(m_path, systemReason(error));
    return std::unexpected(m_error);
}

std::expected<void, QString> AtomicFile::open()
{
    // The page keeps the permissions it had, as an editor saving it would; a new one gets the
    // umask's.
    struct stat old {};
    const bool replacing =
        ::stat(nativePath(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = replacing ? old.st_mode & 07777 : 0666;
    m_fd =
        ::open(nativePath(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (m_fd < 0)
        return fail(errno);
    if (replacing && ::fchmod(m_fd, mode) != 0) // the umask took bits the old file had
        return fail(errno);
    return {};
}

std::expected<void, QString> AtomicFile::write(QByteArrayView bytes)
{
    if (!m_error.isEmpty())
        return std::unexpected(m_error);
    if (m_fd < 0)
        return fail(EBADF);
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return fail(errno);
        if (written == 0) // a device that takes nothing and names no error
            return fail(EIO);
        at += written;
        left -= written;
    }
    return {};
}

std::expected<void, QString> AtomicFile::commit()
{
    if (!m_error.isEmpty())
        return std::unexpected(m_error);
    if (m_fd < 0)
        return fail(EBADF);
    // A file system may report a write it could not keep only at fsync or close (NFS, full
    // quota): either failing keeps the old file.
    if (m_sync == Sync::Yes && ::fsync(m_fd) != 0)
        return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(nativePath(m_temporary).constData());
        return fail(error);
    }
    if (std::rename(nativePath(m_temporary).constData(), nativePath(m_target).constData()) != 0) {
        const int error = errno;
        ::unlink(nativePath(m_temporary).constData());
        return fail(error);
    }
    m_temporary.clear(); // nothing left to remove
    return {};
}

void AtomicFile::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(nativePath(m_temporary).constData());
    }
}

std::expected<void, QString> writeFileAtomically(const QString& path, QByteArrayView bytes)
{
    AtomicFile file(path);
    if (auto opened = file.open(); !opened)
        return opened;
    if (auto written = file.write(bytes); !written)
        return written;
    return file.commit();
}

} // namespace base
