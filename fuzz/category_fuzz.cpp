// The category file reader on any bytes: GBK decoding and the split into lines. Every category
// it gives must be one non-empty line without its line end.
//
// Input: the file's bytes.
#include "store/gbktext.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A memory file gives the reader a real path without touching the disk.
    const int fd = memfd_create("category_fuzz.txt", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    if (written == size) {
        const auto categories = store::readCategoryFile(QStringLiteral("/proc/self/fd/%1").arg(fd));
        if (!categories)
            std::abort();  // the file is there and readable
        for (const QString& category : *categories) {
            if (category.isEmpty() || category.contains(u'\n') || category.endsWith(u'\r'))
                std::abort();
        }
    }
    ::close(fd);
    return 0;
}
