// Drives the real window (offscreen) through a listing of every record and what follows it, and
// prints, beside mdb-export reading the same file (written with our Jet4 writer):
//   click -> first row shown, click -> last row shown (and its ratio to mdb-export), for the
//   first listing (the store reads the table) and a second one (the table is cached);
//   the longest freeze of the UI thread, a 5 ms timer's longest gap between two ticks, over each
//   of: the listing, a listing that clears a full list, the sort, the today filter and the
//   gallery page;
//   memory above the empty window with all rows listed, beyond the table snapshot, and what a
//   listing that replaces a full list adds;
//   header click on "标题" -> sorted list shown; the today filter; the gallery page and the
//   table file written.
// usage: bench_listing [ROWS...]   default 100000 1000000; 13,400,000 rows are added only with
// --huge or QUNMA_BENCH_HUGE=1 (a 2 GB file and minutes of work: never in CI).
#include "app/Unitsaoma.h"
#include "app/desktop/uiport.h"
#include "bench/support/procstatus.h"
#include "listing/resultmodel.h"
#include "tests/support/erweima.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Today on the bench's clock: a third of the records are published on it.
const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 30, 0));

// With QUNMA_BENCH_SLOW_EVENTS=ms, reports every event the UI thread took longer than that
// to deliver: where a freeze comes from.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_reportFromMs <= 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const int type = event->type();
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        if (const double ms = timer.nsecsElapsed() / 1e6; ms >= m_reportFromMs)
            std::fprintf(stderr, "slow event: %.1f ms, type %d, to %s \"%s\"\n", ms, type,
                         receiver->metaObject()->className(), qPrintable(receiver->objectName()));
        return handled;
    }

private:
    int m_reportFromMs = qEnvironmentVariableIntValue("QUNMA_BENCH_SLOW_EVENTS");
};

class QuietPort : public UiPort {
public:
    void message(QWidget*, const QString&, const QString&) override {}
    bool askYesNo(QWidget*, const QString&, const QString&) override { return true; }
    bool askOkCancel(QWidget*, const QString&, const QString&) override { return true; }
    void error(QWidget*, const QString&, const QString& text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    void open(const QString& path, std::function<void()>) override { opened = path; }
    QDateTime now() override { return kNow; }
    QWidget* createBrowser(QWidget* parent) override { return new QWidget(parent); }
    void navigate(QWidget*, const QUrl&) override {}

    QString opened;
};

// Bytes the program holds from malloc, whether from the heap or mapped: unlike the resident
// size, it drops as soon as memory is freed, whatever the allocator keeps for later.
long liveKb()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double mb(long kb)
{
    return kb / 1024.0;
}

// Spread over three days (the last is the bench's today) and over the seconds of a day, so
// that publish times repeat as seldom as real ones do.
std::string publishTime(int i)
{
    const int second = int((std::int64_t(i) * 7919) % 86400);
    char text[32];
    std::snprintf(text, sizeof text, "2026-12-1%d %02d:%02d:%02d", 2 + i % 3, second / 3600,
                  second / 60 % 60, second % 60);
    return text;
}

bool writeDatabase(const QString& path, int count)
{
    auto writer = jet4::TableWriter::create(path.toStdString(), "erweima", jet4::erweimaColumns());
    if (!writer)
        return false;
    const char* cities[] = {"北京", "上海", "广州", "深圳", "杭州", "成都", "武汉", "西安"};
    const char* lists[] = {"红包福利群", "宝妈群", "兼职群", "游戏群", "交友群", "本地群"};
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const auto added = (*writer)->addRow({
            n,
            "福利红包群第" + n + "号，每天准时发红包", // 13.4M rows stay under 2 GB
            publishTime(i),
            lists[i % 6],
            cities[i % 8],
            "http://127.0.0.1:8765/qr/" + n + ".png",
            "示例群站",
        });
        if (!added)
            return false;
    }
    return bool((*writer)->finish());
}

// The longest gap between two ticks of a 5 ms timer on the UI thread.
class FreezeProbe {
public:
    FreezeProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }
    void reset()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    double longestMs()
    {
        tick(); // the gap up to now counts too
        return m_longest / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Lets the pool thread free what a clear handed it, so that memory figures are settled.
void settle()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

struct Listing {
    double firstRow = 0;
    double lastRow = 0;
    double freezeMs = 0;
};

Listing listEverything(Tfrmsaoma& window, FreezeProbe& probe, int count)
{
    Listing result;
    window.edtci->setText(QString());
    probe.reset();
    QElapsedTimer timer;
    timer.start();
    window.btnall->click();
    // A listing that replaces a full list empties it first.
    waitUntil([&] { return window.rows->rowCount() < count || !window.hasRunningWorkers(); });
    waitUntil([&] { return window.rows->rowCount() > 0 || !window.hasRunningWorkers(); });
    result.firstRow = timer.nsecsElapsed() / 1e9;
    waitUntil([&] { return window.rows->rowCount() == count; });
    result.lastRow = timer.nsecsElapsed() / 1e9;
    waitUntil([&] { return !window.hasRunningWorkers(); });
    result.freezeMs = probe.longestMs();
    return result;
}

// An empty result: the list is emptied, the table stays cached.
void listNothing(Tfrmsaoma& window)
{
    window.edtci->setText(QStringLiteral("没有这样的群"));
    window.btnall->click();
    waitUntil([&] { return !window.hasRunningWorkers(); });
    settle();
}

struct Timed {
    double seconds = 0;
    double freezeMs = 0;
};

Timed timed(FreezeProbe& probe, const std::function<void()>& start,
            const std::function<bool()>& done)
{
    probe.reset();
    QElapsedTimer timer;
    timer.start();
    start();
    waitUntil(done);
    Timed t;
    t.seconds = timer.nsecsElapsed() / 1e9;
    t.freezeMs = probe.longestMs();
    return t;
}

int runFor(int count)
{
    std::printf("\n== %d rows ==\n", count);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("data"));
    QFile(QStringLiteral("data/list.txt")).open(QIODevice::WriteOnly);
    QElapsedTimer timer;
    timer.start();
    if (!writeDatabase(dir.path() + QStringLiteral("/data/data.mdb"), count)) {
        std::fprintf(stderr, "could not write the database\n");
        return 1;
    }
    std::printf("database written:          %.1f s, %.0f MB\n", timer.nsecsElapsed() / 1e9,
                QFileInfo(QStringLiteral("data/data.mdb")).size() / 1048576.0);

    timer.restart();
    QProcess exporter;
    exporter.setStandardOutputFile(QProcess::nullDevice());
    exporter.start(QStringLiteral("mdb-export"),
                   {QStringLiteral("data/data.mdb"), QStringLiteral("erweima")});
    exporter.waitForFinished(-1);
    const double exportSeconds = timer.nsecsElapsed() / 1e9;

    QuietPort port;
    Tfrmsaoma window(port);
    window.show();
    FreezeProbe probe;
    settle();
    const long emptyKb = procStatusKb("VmRSS:");
    const long emptyLiveKb = liveKb();

    const Listing cold = listEverything(window, probe, count);
    settle();
    const long listedColdKb = procStatusKb("VmRSS:");
    const long listedColdLiveKb = liveKb();
    listNothing(window);
    const long snapshotKb = procStatusKb("VmRSS:");
    const long snapshotLiveKb = liveKb();
    const Listing warm = listEverything(window, probe, count);
    settle();
    const long listedKb = procStatusKb("VmRSS:");
    const long listedLiveKb = liveKb();
    // The same listing again: it clears the full list first.
    const Listing again = listEverything(window, probe, count);
    settle();
    const long againKb = procStatusKb("VmRSS:");
    const long againLiveKb = liveKb();

    QHeaderView* header = window.lvweixin->horizontalHeader();
    resetPeak();
    const long beforeSortKb = procStatusKb("VmRSS:");
    const Timed sort = timed(
        probe, [&] { header->sectionClicked(1); },
        [&] { return header->isSortIndicatorShown() && !window.hasRunningWorkers(); });
    const long sortPeakKb = procStatusKb("VmHWM:");
    const Timed filter = timed(
        probe, [&] { window.N6->trigger(); },
        [&] { return window.rows->rowCount() < count && !window.hasRunningWorkers(); });
    const int kept = window.rows->rowCount();
    const Timed gallery = timed(
        probe, [&] { window.N7->trigger(); },
        [&] { return !port.opened.isEmpty() && !window.hasRunningWorkers(); });
    const double pageMb = QFileInfo(port.opened).size() / 1048576.0;
    port.opened.clear();
    const Timed table = timed(
        probe, [&] { window.N9->trigger(); },
        [&] { return !port.opened.isEmpty() && !window.hasRunningWorkers(); });
    const double tableMb = QFileInfo(port.opened).size() / 1048576.0;

    std::printf("mdb-export:                %.3f s\n", exportSeconds);
    std::printf("first listing (reads the table):\n");
    std::printf("  click -> first row shown %.3f s\n", cold.firstRow);
    std::printf("  click -> last row shown  %.3f s = %.2f x mdb-export (goal <= 0.5)\n",
                cold.lastRow, cold.lastRow / exportSeconds);
    std::printf("  longest freeze           %.1f ms\n", cold.freezeMs);
    std::printf("second listing (table cached):\n");
    std::printf("  click -> first row shown %.3f s (goal <= %s)\n", warm.firstRow,
                count <= 100000 ? "0.1 s" : "1 s");
    std::printf("  click -> last row shown  %.3f s = %.2f x mdb-export (goal <= 0.5)\n",
                warm.lastRow, warm.lastRow / exportSeconds);
    std::printf("  longest freeze           %.1f ms\n", warm.freezeMs);
    std::printf("listing that clears a full list first:\n");
    std::printf("  click -> last row shown  %.3f s\n", again.lastRow);
    std::printf("  longest freeze           %.1f ms\n", again.freezeMs);
    std::printf("sort by \"标题\" (click -> sorted list shown): %.3f s, longest freeze %.1f ms\n",
                sort.seconds, sort.freezeMs);
    std::printf("  peak memory while sorting, above the listed window: %.1f MB\n",
                mb(sortPeakKb - beforeSortKb));
    std::printf("today filter (%d rows kept): %.3f s, longest freeze %.1f ms\n", kept,
                filter.seconds, filter.freezeMs);
    std::printf("gallery page (%.0f MB):    %.3f s, longest freeze %.1f ms\n", pageMb,
                gallery.seconds, gallery.freezeMs);
    std::printf("table file (%.0f MB):      %.3f s, longest freeze %.1f ms\n", tableMb,
                table.seconds, table.freezeMs);
    std::printf("memory above the empty window, held (malloc) / resident:\n");
    std::printf("  all rows listed, first listing:       %7.1f / %7.1f MB (snapshot included)\n",
                mb(listedColdLiveKb - emptyLiveKb), mb(listedColdKb - emptyKb));
    const double fileMb = QFileInfo(QStringLiteral("data/data.mdb")).size() / 1048576.0;
    std::printf("  all rows listed, first listing, ÷ file: %5.2f / %5.2f (goal <= 0.5)\n",
                mb(listedColdLiveKb - emptyLiveKb) / fileMb, mb(listedColdKb - emptyKb) / fileMb);
    std::printf("  table snapshot, list empty:           %7.1f / %7.1f MB\n",
                mb(snapshotLiveKb - emptyLiveKb), mb(snapshotKb - emptyKb));
    std::printf("  all rows listed, beyond the snapshot: %7.1f / %7.1f MB (goal <= %s)\n",
                mb(listedLiveKb - snapshotLiveKb), mb(listedKb - snapshotKb),
                count <= 100000    ? "10 MB"
                : count <= 1000000 ? "40 MB"
                                   : "500 MB");
    std::printf("  a listing replacing that list:        %+7.1f / %+7.1f MB against it\n",
                mb(againLiveKb - listedLiveKb), mb(againKb - listedKb));
    std::printf("longest freeze over all:   %.1f ms (goal <= %s)\n",
                std::max({cold.freezeMs, warm.freezeMs, again.freezeMs, sort.freezeMs,
                          filter.freezeMs, gallery.freezeMs, table.freezeMs}),
                count > 1000000 ? "100 ms" : "50 ms");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    std::vector<int> counts;
    bool huge = qEnvironmentVariableIntValue("QUNMA_BENCH_HUGE") == 1;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--huge")
            huge = true;
        else if (const int n = std::atoi(argv[i]); n > 0)
            counts.push_back(n);
    }
    if (counts.empty())
        counts = {100000, 1000000};
    if (huge)
        counts.push_back(13400000);
    int failed = 0;
    for (const int count : counts)
        failed |= runFor(count);
    return failed;
}
