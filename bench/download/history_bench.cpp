// The download history at 1,000,000 codes: opening it (goal < 50 ms, as at the start of every
// batch) and a row's look-up and record, one transaction each, for a code it holds and a new one.
// The figures are medians; the file is in the page cache, as it is after the first batch.
#include "bench/download/bighistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kCodes = 1'000'000;
constexpr int kRuns = 21;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    QElapsedTimer clock;
    clock.start();
    if (!writeBigHistory(path, kCodes)) {
        std::fprintf(stderr, "could not write the history\n");
        return 1;
    }
    std::printf("history of %d codes: %.1f MB, written in %.1f s\n\n", kCodes,
                QFileInfo(path).size() / 1e6, clock.nsecsElapsed() / 1e9);

    std::vector<double> opens;
    for (int i = 0; i < kRuns; ++i) {
        clock.restart();
        auto history = History::open(path);
        opens.push_back(clock.nsecsElapsed() / 1e6);
        if (!history) {
            std::fprintf(stderr, "open: %s\n", qPrintable(history.error().reason));
            return 1;
        }
    }
    std::printf("open                      %8.3f ms   (goal < 50 ms)\n", median(opens));

    auto history = History::open(path);
    std::vector<double> known;
    std::vector<double> fresh;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 200; ++i) {
        const SavedCode met{QStringLiteral("https://weixin.qq.com/g/BENCH%1").arg(i * 4999),
                            {QStringLiteral("12-14 10.00.00"), i + 1, now},
                            {},
                            {},
                            {}};
        clock.restart();
        const bool ok = (*history)->record(met).has_value();
        known.push_back(clock.nsecsElapsed() / 1e6);
        const SavedCode added{QStringLiteral("https://weixin.qq.com/g/NEW%1").arg(i),
                              {QStringLiteral("12-14 10.00.00"), i + 1, now},
                              {},
                              {},
                              {}};
        clock.restart();
        if (!ok || !(*history)->record(added).has_value()) {
            std::fprintf(stderr, "record failed\n");
            return 1;
        }
        fresh.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("record, a code it holds   %8.3f ms   (of the row's 100 ms pause)\n",
                median(known));
    std::printf("record, a new code        %8.3f ms\n", median(fresh));
    return 0;
}
