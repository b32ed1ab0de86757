// Reading the QR code of a saved download, whatever bytes the server sent: Qt's image readers
// (PNG, JPEG, GIF, BMP, WebP...) and zxing. Errors are fine; crashes, sanitizer reports, hangs
// and runaway memory are not.
//
// Input: the file's bytes.
#include "download/qrdecode.h"
#include "fuzz/memoryfile.h"

#include <QGuiApplication>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The image format plugins are found through the application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file("qrdecode_fuzz.jpg", data, size);
    if (file.valid())
        (void)decodeQrFile(file.path());
    return 0;
}
