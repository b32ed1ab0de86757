// Reading the QR code of a saved download, whatever bytes the server sent: Qt's image readers
// (PNG, JPEG, GIF, BMP, WebP...) and zxing. Errors are fine; crashes, sanitizer reports, hangs
// and runaway memory are not.
//
// Input: the file's bytes.
#include "download/qrdecode.h"

#include <QGuiApplication>
#include <QString>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The image format plugins are found through the application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("qrdecode_fuzz.jpg", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    if (written == size)
        (void)decodeQrFile(QStringLiteral("/proc/self/fd/%1").arg(fd));
    ::close(fd);
    return 0;
}
