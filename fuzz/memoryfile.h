#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

// The fuzz input as a file in memory, so the code under test opens a real path without touching
// the disk. Closes itself; valid() is false when the input could not be written whole.
class MemoryFile {
public:
    MemoryFile(const char* name, const std::uint8_t* data, std::size_t size)
        : m_fd(memfd_create(name, MFD_CLOEXEC))
    {
        std::size_t written = 0;
        while (m_fd >= 0 && written < size) {
            const ssize_t n = ::write(m_fd, data + written, size - written);
            if (n <= 0)
                break;
            written += std::size_t(n);
        }
        m_whole = m_fd >= 0 && written == size;
    }
    ~MemoryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool valid() const { return m_whole; }
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

private:
    int m_fd;
    bool m_whole = false;
};
