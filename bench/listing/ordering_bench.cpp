// Sorting 100,000 listed rows by a Chinese column and the today filter on them (the work a
// column click or "只保留今天的数据" hands to a worker). Rows given as texts.
// Goals: sort <= 0.3 s, filter <= 0.1 s. Prints the best of several runs.

#include "listing/ordering.h"

#include <QDate>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr int kRows = 100000;
constexpr int kRuns = 5;
const std::atomic_bool kGoOn = false;

struct Texts {
    QStringList titles;
    QStringList published;
};

Texts makeTexts()
{
    // Level-1 hanzi (GBK B0A1..D7F9), so the keys are all double-byte and share lead bytes.
    QStringDecoder decoder("GBK");
    std::mt19937 random(42);
    std::uniform_int_distribution<int> lead(0xB0, 0xD7), trail(0xA1, 0xFE), length(4, 16);
    std::uniform_int_distribution<int> day(0, 29);
    const QDate first(2024, 4, 2);

    Texts texts;
    for (int i = 0; i < kRows; ++i) {
        QByteArray title;
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            const int l = lead(random);
            const int t = trail(random);
            title += char(l);
            title += char(l == 0xD7 ? std::min(t, 0xF9) : t); // D7FA..D7FE are unassigned
        }
        texts.titles << decoder.decode(title) + QStringLiteral("福利群");
        texts.published << first.addDays(day(random)).toString(QStringLiteral("yyyy-MM-dd"))
                               + QStringLiteral(" 12:34:56");
    }
    return texts;
}

template <typename Work> double bestSeconds(Work work)
{
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main()
{
    const Texts texts = makeTexts();
    const TextAt title = [&](int p, QString& out) { out += texts.titles[p]; };
    const TextAt published = [&](int p, QString& out) { out += texts.published[p]; };

    const double ascending = bestSeconds([&] { sortedPositions(kRows, title, +1, kGoOn); });
    const double descending = bestSeconds([&] { sortedPositions(kRows, title, -1, kGoOn); });
    size_t kept = 0;
    const double filter = bestSeconds([&] {
        kept = positionsContaining(kRows, published, QStringLiteral("2024-04-17"), kGoOn).size();
    });

    std::printf("rows: %d (best of %d runs)\n", kRows, kRuns);
    std::printf("sort by title, ascending:  %.3f s (goal <= 0.300 s)\n", ascending);
    std::printf("sort by title, descending: %.3f s (goal <= 0.300 s)\n", descending);
    std::printf("today filter:              %.3f s (goal <= 0.100 s), %zu rows kept\n", filter,
                kept);
    return ascending <= 0.3 && descending <= 0.3 && filter <= 0.1 ? 0 : 1;
}
