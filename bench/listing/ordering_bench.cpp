// Sorting 100,000 listed rows by a Chinese column and the today filter on them.
// Goals: sort <= 0.3 s, filter <= 0.1 s. Prints the best of several runs.

#include "listing/ordering.h"

#include <QDate>
#include <QElapsedTimer>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr int kRows = 100000;
constexpr int kRuns = 5;

std::vector<ResultRow> makeRows() {
    // Level-1 hanzi (GBK B0A1..D7F9), so the keys are all double-byte and share lead bytes.
    QStringDecoder decoder("GBK");
    std::mt19937 random(42);
    std::uniform_int_distribution<int> lead(0xB0, 0xD7), trail(0xA1, 0xFE), length(4, 16);
    std::uniform_int_distribution<int> day(0, 29), city(0, 99);
    const QDate first(2024, 4, 2);

    std::vector<ResultRow> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
        QByteArray title;
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            const int l = lead(random);
            const int t = trail(random);
            title += char(l);
            title += char(l == 0xD7 ? std::min(t, 0xF9) : t); // D7FA..D7FE are unassigned
        }
        ResultRow& row = rows[i];
        row.caption = QString::number(i + 1);
        row.sub[ResultRow::Title] = decoder.decode(title) + QStringLiteral("福利群");
        row.sub[ResultRow::Published] =
            first.addDays(day(random)).toString(QStringLiteral("yyyy-MM-dd")) +
            QStringLiteral(" 12:34:56");
        row.sub[ResultRow::Category] = QStringLiteral("红包群");
        row.sub[ResultRow::City] = QStringLiteral("城市%1").arg(city(random));
        row.sub[ResultRow::ImageUrl] = QStringLiteral("http://img.example.com/%1.jpg").arg(i);
        row.sub[ResultRow::Status] = kListedStatus;
        row.sub[ResultRow::Source] = QStringLiteral("example.com");
    }
    return rows;
}

template <typename Work> double bestSeconds(const std::vector<ResultRow>& rows, Work work) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<ResultRow> copy = rows; // copying is not part of the figure
        QElapsedTimer timer;
        timer.start();
        work(copy);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main() {
    const std::vector<ResultRow> rows = makeRows();
    const int titleColumn = 1 + ResultRow::Title;

    const double ascending =
        bestSeconds(rows, [&](std::vector<ResultRow>& r) { sortRows(r, titleColumn, +1); });
    const double descending =
        bestSeconds(rows, [&](std::vector<ResultRow>& r) { sortRows(r, titleColumn, -1); });
    size_t kept = 0;
    const double filter = bestSeconds(rows, [&](std::vector<ResultRow>& r) {
        kept = keepPublishedOn(std::move(r), QStringLiteral("2024-04-17")).size();
    });

    std::printf("rows: %d (best of %d runs)\n", kRows, kRuns);
    std::printf("sort by title, ascending:  %.3f s (goal <= 0.300 s)\n", ascending);
    std::printf("sort by title, descending: %.3f s (goal <= 0.300 s)\n", descending);
    std::printf("today filter:              %.3f s (goal <= 0.100 s), %zu rows kept\n", filter,
                kept);
    return ascending <= 0.3 && descending <= 0.3 && filter <= 0.1 ? 0 : 1;
}
