// How long reading the QR code of one saved image takes, the way the batch reads it (load through
// Qt, then zxing-cpp): a 260, 500 and 1000 px code in each format, then harder kinds of picture,
// each with whether its code was found. Prints the median and the worst of repeated reads.
#include "download/qrdecode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A read counts as found only when the decoded text equals this exactly, so the generated images
// have to encode the same address.
const QString kAddress = QStringLiteral("https://weixin.qq.com/g/AQYAAB1x2Y3zBENCH0001");

struct Timing {
    double medianMs = 0;
    double worstMs = 0;
    bool found = false;
};

// Needs repeats of at least 1, since the median and the worst are taken from a vector that must
// not be empty; main clamps the count.
Timing timeReads(const QString& path, int repeats)
{
    std::vector<double> ms;
    Timing timing;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto text = decodeQrFile(path);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        // Overwritten on each pass, so the last read decides; a code read as some other text
        // counts as not found.
        timing.found = text && *text == kAddress;
    }
    std::sort(ms.begin(), ms.end());
    // With the default 25 reads this is index 12, the 13th fastest; an even count takes the upper
    // of the two middle values, index 2 of 4.
    timing.medianMs = ms[ms.size() / 2];
    timing.worstMs = ms.back();
    return timing;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QGuiApplication, which picks its platform plugin when constructed;
    // offscreen lets it run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so "abc", "0" and "-3" all end up as one read.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;

    QTemporaryDir dir;
    // Waits for the script to end; a bash that cannot start or crashes gives a negative result,
    // which also stops here.
    if (QProcess::execute(QStringLiteral("bash"),
                          {QStringLiteral(QUNMA_SOURCE_DIR "/bench/download/benchimages.sh"),
                           QStringLiteral("sizes"), dir.path()})
        != 0) {
        std::fprintf(stderr, "could not make the images (qrencode, ImageMagick)\n");
        return 1;
    }

    std::printf("reading one image's QR code, %d reads each: median / worst in ms\n\n", repeats);
    const char* formats[] = {"png", "jpg", "gif", "bmp", "webp"};
    std::printf("%-8s", "size");
    for (const char* format : formats)
        std::printf("%16s", format);
    std::printf("\n");
    bool allFound = true;
    for (const int px : {260, 500, 1000}) {
        std::printf("%-8s", qPrintable(QStringLiteral("%1 px").arg(px)));
        for (const char* format : formats) {
            const Timing t =
                timeReads(dir.filePath(QStringLiteral("code-%1.%2").arg(px).arg(format)), repeats);
            // One miss in any size or format makes the exit status 1; the harder kinds below are
            // only printed.
            allFound = allFound && t.found;
            std::printf("%16s", qPrintable(QStringLiteral("%1 / %2%3")
                                               .arg(t.medianMs, 0, 'f', 1)
                                               .arg(t.worstMs, 0, 'f', 1)
                                               .arg(t.found ? "" : " MISS")));
        }
        std::printf("\n");
    }

    std::printf("\nharder kinds: found (or, for a picture without a code, none), median / worst "
                "in ms\n\n");
    const QStringList kinds =
        QDir(dir.path()).entryList({QStringLiteral("kind-*")}, QDir::Files, QDir::Name);
    for (const QString& kind : kinds) {
        const Timing t = timeReads(dir.filePath(kind), repeats);
        const bool holdsCode = !kind.startsWith(QStringLiteral("kind-no-code"));
        const char* verdict = t.found ? "found" : holdsCode ? "MISSED" : "none";
        // mid(5) drops the "kind-" prefix that the name filter guarantees.
        std::printf("%-28s %-6s %8.1f / %.1f\n", qPrintable(kind.mid(5)), verdict, t.medianMs,
                    t.worstMs);
    }
    return allFound ? 0 : 1;
}
