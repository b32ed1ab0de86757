// The store's reader beside mdb-export on erweima-shaped files our writer makes, at 100,000 and
// 1,000,000 rows (and 13,400,000, a 2.1 GB file, with --huge or QUNMA_BENCH_HUGE=1; never in
// CI). For each file it prints:
//   - mdb-export of the table to /dev/null;
//   - open + the empty-keyword statement, and that ÷ mdb-export;
//   - a second statement (a category keyword) on the unchanged file in the same process, ÷
//   mdb-export;
//   - the peak memory of the first statement ÷ the file size.
// The store runs in a fresh child process (this program with --measure) so that its time and
// peak memory are its own. Last, the LIKE '%' + 1,000 × 'a' + 'b' case on a 1,000,000-character
// memo.
// usage: bench_reader [--huge] [DIR]   (DIR: where the files go; default the system temp folder)
#include "bench/support/erweimarows.h"
#include "bench/support/procstatus.h"
#include "listing/statements.h"
#include "store/connection.h"
#include "store/query.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

namespace {

bool writeErweima(const QString& path, long rows)
{
    ErweimaRows generated;
    auto writer = jet4::TableWriter::create(path.toStdString(), "erweima", jet4::erweimaColumns());
    if (!writer) {
        std::fprintf(stderr, "%s\n", writer.error().c_str());
        return false;
    }
    for (long i = 0; i < rows; ++i) {
        if (auto added = (*writer)->addRow(generated.row(i)); !added) {
            std::fprintf(stderr, "row %ld: %s\n", i + 1, added.error().c_str());
            return false;
        }
    }
    if (auto done = (*writer)->finish(); !done) {
        std::fprintf(stderr, "%s\n", done.error().c_str());
        return false;
    }
    return true;
}

qint64 mdbExportMs(const QString& path, const QString& table)
{
    QElapsedTimer timer;
    timer.start();
    QProcess exporter;
    exporter.setStandardOutputFile(QProcess::nullDevice());
    exporter.start(QStringLiteral("mdb-export"), {path, table});
    if (!exporter.waitForFinished(-1) || exporter.exitCode() != 0)
        return -1;
    return timer.elapsed();
}

// Opens the statement on query and returns its time in ms, or -1.
qint64 timedOpen(store::Query& query, const Statement& statement)
{
    QElapsedTimer timer;
    timer.start();
    if (auto opened = openStatement(query, statement); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error()));
        return -1;
    }
    return timer.elapsed();
}

// The child: open + the empty-keyword statement, then a second statement on the same
// connection. Prints "firstMs secondMs firstRows secondRows peakKb".
int measure(const QString& path, const QString& keyword)
{
    const long baseKb = procStatusKb("VmRSS:");
    store::Connection connection;
    connection.setConnectionString(store::connectionStringFor(path));
    store::Query query(connection);
    const qint64 firstMs = timedOpen(query, keywordStatement(QString()));
    const int firstRows = query.recordCount();
    const long peakKb = procStatusKb("VmHWM:") - baseKb;
    const qint64 secondMs = timedOpen(query, keywordStatement(keyword));
    if (firstMs < 0 || secondMs < 0)
        return 1;
    std::printf("%lld %lld %d %d %ld\n", static_cast<long long>(firstMs),
                static_cast<long long>(secondMs), firstRows, query.recordCount(), peakKb);
    return 0;
}

struct Measured {
    qint64 firstMs = -1, secondMs = -1;
    long firstRows = -1, secondRows = -1, peakKb = -1;
};

Measured measureInChild(const QString& path, const QString& keyword)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure"), path, keyword});
    Measured m;
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return m;
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    if (f.size() == 5)
        m = {f[0].toLongLong(), f[1].toLongLong(), f[2].toLong(), f[3].toLong(), f[4].toLong()};
    return m;
}

void benchErweima(const QString& dir, long rows, const std::string& category)
{
    const QString path = QDir(dir).filePath(QStringLiteral("bench_reader_%1.mdb").arg(rows));
    QElapsedTimer timer;
    timer.start();
    if (!writeErweima(path, rows))
        return;
    const qint64 writeMs = timer.elapsed();
    const double fileMb = QFileInfo(path).size() / 1e6;
    const qint64 exportMs = mdbExportMs(path, QStringLiteral("erweima"));
    const Measured m = measureInChild(path, QString::fromStdString(category));
    QFile::remove(path);
    if (exportMs <= 0 || m.firstMs < 0) {
        std::printf("%10ld rows: failed (mdb-export %lld ms, store %lld ms)\n", rows,
                    static_cast<long long>(exportMs), static_cast<long long>(m.firstMs));
        return;
    }
    std::printf("%10ld rows, %.1f MB (written in %.1f s), %ld rows listed, %ld in the category\n",
                rows, fileMb, writeMs / 1000.0, m.firstRows, m.secondRows);
    std::printf("    mdb-export                      %8.2f s\n", exportMs / 1000.0);
    std::printf("    open + empty-keyword statement  %8.2f s   %5.2f x mdb-export\n",
                m.firstMs / 1000.0, double(m.firstMs) / double(exportMs));
    std::printf("    second statement, same process  %8.2f s   %5.3f x mdb-export\n",
                m.secondMs / 1000.0, double(m.secondMs) / double(exportMs));
    std::printf("    peak memory of the statement    %8.1f MB  %5.2f x file size\n",
                m.peakKb / 1024.0, m.peakKb * 1024.0 / 1e6 / fileMb);
    std::fflush(stdout);
}

// LIKE '%' + 1,000 × 'a' + 'b' over a 1,000,000-character memo of 'a': the worst case of a
// matcher that restarts at every position.
void benchLongLike(const QString& dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("bench_reader_memo.mdb"));
    auto writer = jet4::TableWriter::create(
        path.toStdString(), "memos",
        {{"id", jet4::ColumnType::Long}, {"body", jet4::ColumnType::Memo}});
    if (!writer || !(*writer)->addRow({"1", std::string(1000000, 'a')}) || !(*writer)->finish()) {
        std::printf("LIKE on a long memo: could not write the file\n");
        return;
    }
    store::Connection connection;
    connection.setConnectionString(store::connectionStringFor(path));
    store::Query query(connection);
    const Statement like{QStringLiteral("select * from memos where body like :p"),
                         {{QStringLiteral("p"),
                           QLatin1Char('%') + QString(1000, QLatin1Char('a')) + QLatin1Char('b')}}};
    const qint64 firstMs = timedOpen(query, like);  // reads the table, then matches
    const qint64 secondMs = timedOpen(query, like); // the table is cached: matching alone
    std::printf(
        "LIKE '%%' + 1,000 x 'a' + 'b' on a 1,000,000-character memo: %lld ms with the table read, "
        "%lld ms on the cached table (%d rows)\n",
        static_cast<long long>(firstMs), static_cast<long long>(secondMs), query.recordCount());
    QFile::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--measure")
        return measure(args[2], args[3]);

    bool huge = qEnvironmentVariable("QUNMA_BENCH_HUGE") == u"1";
    QString dir = QDir::tempPath();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--huge")
            huge = true;
        else
            dir = args[i];
    }
    std::vector<long> sizes = {100000, 1000000};
    if (huge)
        sizes.push_back(13400000); // about 2.13 GB: near the largest file Access allows
    const std::string category = ErweimaRows().someCategory();
    for (long rows : sizes)
        benchErweima(dir, rows, category);
    benchLongLike(dir);
    return 0;
}
