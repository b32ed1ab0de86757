// Times the keyword listing's query over an erweima table against mdb-export of the same table.
// usage: bench_store [ROWS] [DIR]   (defaults: 100000, the system temp directory)
// Prints: mdb-export time; the first open (reads and decodes the table), reading the six
// fields of every row, a second open (cached table), and resident memory.
#include "bench/support/procstatus.h"
#include "store/connection.h"
#include "store/query.h"
#include "tests/support/erweima.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Draws a length from minChars to maxChars inclusive, then that many code points. All lie in the
// basic plane, so one QChar holds each, and each becomes three bytes of UTF-8: a 30-character
// title is 90 bytes. The generator is passed by reference, so each call carries on its sequence.
std::string chinese(std::mt19937& rng, int minChars, int maxChars)
{
    std::uniform_int_distribution<int> len(minChars, maxChars);
    std::uniform_int_distribution<int> cp(0x4E00, 0x9FA5);
    QString s;
    for (int n = len(rng); n > 0; --n)
        s += QChar(char16_t(cp(rng)));
    return s.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QString path = QDir(dir).filePath(QStringLiteral("bench_store.mdb"));

    auto writer = jet4::TableWriter::create(path.toStdString(), "erweima", jet4::erweimaColumns());
    if (!writer) {
        std::fprintf(stderr, "%s\n", writer.error().c_str());
        return 1;
    }
    // The seed is fixed, so runs built with the same standard library write the same rows and
    // their times can be compared.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> day(1, 28);
    for (int i = 0; i < rows; ++i) {
        char fabu[32];
        // Hour and minute follow the row number: i = 61 gives 13:01. The pair recurs every 120
        // rows, so with 28 days there are at most 3,360 distinct times and the query's sort meets
        // many ties.
        std::snprintf(fabu, sizeof fabu, "2024-05-%02d %02d:%02d", day(rng), i % 24, i % 60);
        // A braced list is evaluated left to right, so the chinese() calls take from rng in a
        // fixed order.
        const auto added = (*writer)->addRow(
            {std::to_string(i + 1), chinese(rng, 4, 30), fabu, chinese(rng, 2, 4),
             chinese(rng, 2, 3), "https://img.example.com/qr/" + std::to_string(i) + ".jpg",
             "www.example" + std::to_string(i % 10) + ".com"});
        if (!added) {
            std::fprintf(stderr, "%s\n", added.error().c_str());
            return 1;
        }
    }
    // The file has to be finished before mdb-export and the store open it below.
    if (auto done = (*writer)->finish(); !done) {
        std::fprintf(stderr, "%s\n", done.error().c_str());
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    QProcess exporter;
    exporter.setStandardOutputFile(QProcess::nullDevice());
    exporter.start(QStringLiteral("mdb-export"), {path, QStringLiteral("erweima")});
    // -1 lifts the default 30-second limit, which a large table could pass. The time includes
    // starting the process.
    exporter.waitForFinished(-1);
    const qint64 exportMs = timer.elapsed();

    // Taken after the writing, so the growth printed at the end leaves out what the process
    // already held.
    const long baseKb = procStatusKb("VmRSS:");
    store::Connection connection;
    connection.setConnectionString(store::connectionStringFor(path));
    store::Query query(connection);
    query.setSql(
        QStringLiteral("select * from erweima where wxqlist like :kw or wxqjianjie like :kw or "
                       "wxqcity like :kw order by wxqfabu desc"));
    // An empty keyword between its two wildcards: % matches any run of characters, even none, so
    // every row is listed and sorted.
    query.setParameter(QStringLiteral("kw"), QStringLiteral("%%"));
    const QString fields[] = {QStringLiteral("wxqjianjie"), QStringLiteral("wxqfabu"),
                              QStringLiteral("wxqlist"),    QStringLiteral("wxqcity"),
                              QStringLiteral("wxqimgweb"),  QStringLiteral("wxqyuan")};

    timer.restart();
    if (auto opened = query.open(); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error()));
        return 1;
    }
    const qint64 firstOpenMs = timer.elapsed();
    timer.restart();
    qint64 chars = 0;
    // Fields are looked up by name for every row, so that cost is part of the read time. The
    // printed sum shows that the values were really fetched.
    for (; !query.isEmpty(); query.next()) {
        for (const QString& name : fields)
            chars += query.field(name).size();
    }
    const qint64 readMs = timer.elapsed();
    timer.restart();
    // Closing counts towards the second open. The connection, the SQL and the parameter stay as
    // they were, so the same statement runs again.
    query.close();
    if (!query.open())
        return 1;
    const qint64 secondOpenMs = timer.elapsed();

    std::printf("rows %d (%lld characters read)\n", query.recordCount(),
                static_cast<long long>(chars));
    std::printf("mdb-export            %6lld ms\n", static_cast<long long>(exportMs));
    std::printf("first open            %6lld ms\n", static_cast<long long>(firstOpenMs));
    std::printf("read 6 fields per row %6lld ms\n", static_cast<long long>(readMs));
    std::printf("second open (cached)  %6lld ms\n", static_cast<long long>(secondOpenMs));
    // The growth is measured from baseKb, but the peak is that of the whole process, writing
    // included.
    std::printf("resident +%ld KB (peak %ld KB)\n", procStatusKb("VmRSS:") - baseKb,
                procStatusKb("VmHWM:"));
    QFile::remove(path);
    return 0;
}
