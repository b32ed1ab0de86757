// Times the LIKE matcher: a pathological keyword through a statement on a 1,000-row file, the
// worst cases for a backtracking matcher on one 1,000,000-character text, and the patterns the
// listings use over 1,000,000 short cells.
// usage: bench_like [CELLS] [DIR]   (defaults: 1000000, the system temp directory)
// Prints one line per case: the best of a few rounds of the thread's CPU time in ms (the machine
// may be shared, which wall time would show), and how many texts matched; for the statement, its
// wall time, the peak memory it added and what the compiled pattern holds.
#include "bench/support/erweimarows.h"
#include "bench/support/procstatus.h"
#include "store/connection.h"
#include "store/likematch.h"
#include "store/query.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

namespace {

// Cells live in one buffer so that a million of them cost no more memory than their text.
struct Cells {
    QString text;
    QByteArray latin1;                                  // the same cells as Latin-1, where they fit
    std::vector<std::pair<qsizetype, qsizetype>> spans; // offset, length

    size_t size() const { return spans.size(); }
    QStringView at(size_t i) const
    {
        return QStringView(text).mid(spans[i].first, spans[i].second);
    }
    QLatin1StringView latin1At(size_t i) const
    {
        return QLatin1StringView(latin1).mid(spans[i].first, spans[i].second);
    }
    void add(const QString& cell)
    {
        spans.emplace_back(text.size(), cell.size());
        text += cell;
    }
};

// Advertisement-like titles: a few common words among random Chinese characters and ASCII.
Cells makeTitles(int count)
{
    static const char16_t* const words[] = {u"红包", u"福利", u"宝妈", u"群",   u"微信",
                                            u"上海", u"北京", u"兼职", u"交友", u"VIP",
                                            u"Vip",  u"免费", u"抢"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pieces(2, 12);
    std::uniform_int_distribution<int> pick(0, 2 * int(std::size(words)) - 1);
    std::uniform_int_distribution<int> cjk(0x4E00, 0x9FA5);
    Cells cells;
    cells.text.reserve(qsizetype(count) * 20);
    QString cell;
    for (int i = 0; i < count; ++i) {
        cell.clear();
        for (int n = pieces(rng); n > 0; --n) {
            const int w = pick(rng);
            if (w < int(std::size(words)))
                cell += QString::fromUtf16(words[w]);
            else
                cell += QChar(char16_t(cjk(rng)));
        }
        cells.add(cell);
    }
    return cells;
}

Cells makeDates(int count)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> day(1, 28);
    Cells cells;
    for (int i = 0; i < count; ++i) {
        char fabu[32];
        std::snprintf(fabu, sizeof fabu, "2024-05-%02d %02d:%02d:%02d", day(rng), i % 24, i % 60,
                      (i / 60) % 60);
        cells.add(QString::fromLatin1(fabu));
    }
    cells.latin1 = cells.text.toLatin1();
    return cells;
}

constexpr int kRounds = 3;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs work kRounds times and returns the best time in ms.
template <typename Work> double bestMs(Work work)
{
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const double start = threadCpuMs();
        work();
        best = std::min(best, threadCpuMs() - start);
        if (best > 1000)
            break; // a slow case is slow enough measured once
    }
    return best;
}

// cell(i) gives the i-th cell in the form to match, UTF-16 or Latin-1.
template <typename Cell>
void timeCells(const char* label, const QString& pattern, size_t count, Cell cell)
{
    long matched = 0;
    const double ms = bestMs([&] {
        const store::LikePattern like(pattern);
        matched = 0;
        for (size_t i = 0; i < count; ++i)
            matched += like.matches(cell(i));
    });
    std::printf("%9.1f ms  %7ld of %zu match  %s\n", ms, matched, count, label);
}

void timeCells(const char* label, const QString& pattern, const Cells& cells)
{
    timeCells(label, pattern, cells.size(), [&](size_t i) { return cells.at(i); });
}

template <typename Text> void timeLong(const char* label, const QString& pattern, const Text& text)
{
    bool matched = false;
    const double ms = bestMs([&] { matched = store::LikePattern(pattern).matches(text); });
    std::printf("%9.1f ms  %-8s  %s\n", ms, matched ? "match" : "no match", label);
}

// The keyword statement of the listings with k = '%' + 60,000 x '_%' (a 120,001-character
// keyword, as pasted into the keyword box) on the erweima columns of a 1,000-row file. Goal: at
// most 1 s and 64 MB. Runs first, while the process's peak memory is still its own.
bool timePathologicalKeyword(const QString& dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("bench_like.mdb"));
    auto writer = jet4::TableWriter::create(path.toStdString(), "erweima", jet4::erweimaColumns());
    if (!writer) {
        std::fprintf(stderr, "%s\n", writer.error().c_str());
        return false;
    }
    ErweimaRows rows;
    for (long i = 0; i < 1000; ++i) {
        if (auto added = (*writer)->addRow(rows.row(i)); !added) {
            std::fprintf(stderr, "%s\n", added.error().c_str());
            return false;
        }
    }
    if (auto done = (*writer)->finish(); !done) {
        std::fprintf(stderr, "%s\n", done.error().c_str());
        return false;
    }
    QString keyword = QStringLiteral("%");
    for (int i = 0; i < 60000; ++i)
        keyword += QStringLiteral("_%");

    store::Connection connection;
    connection.setConnectionString(store::connectionStringFor(path));
    store::Query query(connection);
    query.setSql(
        QStringLiteral("select * from erweima where wxqlist like :k or wxqjianjie like :k or "
                       "wxqcity like :k order by wxqfabu desc"));
    query.setParameter(QStringLiteral("k"), keyword);
    // Writing 5 to clear_refs resets the peak (Linux 4.0 and later), so the peak below is the
    // statement's even if something before it took more.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long baseKb = procStatusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const auto opened = query.open();
    const qint64 ms = timer.elapsed();
    const long peakKb = procStatusKb("VmHWM:");
    QFile::remove(path);
    if (!opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error()));
        return false;
    }
    timer.restart();
    const store::LikePattern pattern(keyword);
    const qint64 compileMs = timer.elapsed();
    std::printf(
        "'%%' + 60000 x '_%%' on 1000 erweima rows, the keyword statement (goal 1 s, 64 MB)\n");
    std::printf("%9lld ms  %7d of 1000 rows  open, read the table, filter, sort; peak +%.1f MB\n",
                static_cast<long long>(ms), query.recordCount(), (peakKb - baseKb) / 1024.0);
    std::printf("%9lld ms  compiling the pattern alone: %zu bytes, %.1f a character\n",
                static_cast<long long>(compileMs), pattern.memoryBytes(),
                double(pattern.memoryBytes()) / double(keyword.size()));
    return true;
}

// What compiling costs: patterns of about 120,000 characters built to be large, with the bytes
// the compiled pattern holds per character of it and the time compiling took.
void reportPatternSizes()
{
    const auto repeat = [](const QString& head, const QString& unit, int times) {
        QString out = head;
        out.reserve(head.size() + unit.size() * times);
        for (int i = 0; i < times; ++i)
            out += unit;
        return out;
    };
    QString distinct = QStringLiteral("%"); // one piece: 80,000 different characters and '_'
    for (int i = 0; i < 120000; ++i)
        distinct += i % 3 == 2 ? QChar(u'_') : QChar(char16_t(0x4E00 + i % 20000));
    distinct += u'%';
    const struct {
        const char* label;
        QString pattern;
    } cases[] = {
        {"'%' + 60000 x '_%'", repeat(QStringLiteral("%"), QStringLiteral("_%"), 60000)},
        {"'%' + 60000 x 'a%'", repeat(QStringLiteral("%"), QStringLiteral("a%"), 60000)},
        {"'%' + 24000 x '[ab]%'", repeat(QStringLiteral("%"), QStringLiteral("[ab]%"), 24000)},
        {"'%' + 17000 x '[a-c]_%'", repeat(QStringLiteral("%"), QStringLiteral("[a-c]_%"), 17000)},
        {"'%' + 60000 x 'a_' + '%'",
         repeat(QStringLiteral("%"), QStringLiteral("a_"), 60000) + u'%'},
        {"'%' + 120000 x '[' + '%'",
         repeat(QStringLiteral("%"), QStringLiteral("["), 120000) + u'%'},
        {"one piece of 80000 different characters and '_'", distinct},
    };
    std::printf("compiling a pattern of about 120,000 characters\n");
    for (const auto& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const store::LikePattern like(c.pattern);
        const qint64 ms = timer.elapsed();
        std::printf("%9lld ms  %5.1f bytes a character  %s\n", static_cast<long long>(ms),
                    double(like.memoryBytes()) / double(c.pattern.size()), c.label);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (!timePathologicalKeyword(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath()))
        return 1;
    reportPatternSizes();

    const QString as(1000000, u'a');
    const QString thousandA(1000, u'a');
    std::printf("one text of %lld characters\n", static_cast<long long>(as.size()));
    // The first is the case backtracking is worst at; the others make the new matcher search the
    // whole text.
    timeLong("'%' + 1000 a + 'b'", u'%' + thousandA + u'b', as);
    timeLong("'%' + 1000 a + 'b%'", u'%' + thousandA + QStringLiteral("b%"), as);
    timeLong("'%' + 1000 a + '_b%'", u'%' + thousandA + QStringLiteral("_b%"), as);
    const QByteArray latin1As = as.toLatin1();
    timeLong("'%' + 1000 a + 'b%', Latin-1 text", u'%' + thousandA + QStringLiteral("b%"),
             QLatin1StringView(latin1As));
    timeLong("'%' + 1000 a + '_b%', Latin-1 text", u'%' + thousandA + QStringLiteral("_b%"),
             QLatin1StringView(latin1As));

    const Cells titles = makeTitles(count);
    const Cells dates = makeDates(count);
    std::printf("%d short cells\n", count);
    timeCells("'%%' (empty keyword)", QStringLiteral("%%"), titles);
    timeCells("'%红包%'", QStringLiteral("%红包%"), titles);
    timeCells("'%vip%'", QStringLiteral("%vip%"), titles);
    timeCells("'%红包%福利%'", QStringLiteral("%红包%福利%"), titles);
    timeCells("'%[北上]海%'", QStringLiteral("%[北上]海%"), titles);
    timeCells("'%福利_群%'", QStringLiteral("%福利_群%"), titles);
    timeCells("'宝妈%'", QStringLiteral("宝妈%"), titles);
    timeCells("'%2024-05-17%' (today)", QStringLiteral("%2024-05-17%"), dates);
    timeCells("'%2024-05-17%' (today), Latin-1 cells", QStringLiteral("%2024-05-17%"), dates.size(),
              [&](size_t i) { return dates.latin1At(i); });
    return 0;
}
