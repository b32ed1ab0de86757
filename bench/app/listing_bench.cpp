// Lists 100,000 records through the real window (offscreen) with an empty keyword, from the
// click to the last row shown, and compares it with mdb-export reading the same table.
// Prints both times, their ratio and the peak memory above the empty window.
#include "app/Unitsaoma.h"
#include "app/uiport.h"
#include "listing/resultmodel.h"
#include "jet4/erweima.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace {

class QuietPort : public UiPort {
public:
    void message(QWidget*, const QString&, const QString&) override {}
    bool askYesNo(QWidget*, const QString&, const QString&) override { return true; }
    bool askOkCancel(QWidget*, const QString&, const QString&) override { return true; }
    void error(QWidget*, const QString&, const QString& text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    void open(const QString&) override {}
    QDateTime now() override { return QDateTime::currentDateTime(); }
    QWidget* createBrowser(QWidget* parent) override { return new QWidget(parent); }
    void navigate(QWidget*, const QUrl&) override {}
};

long statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

bool writeDatabase(const QString& path, int count)
{
    auto writer = jet4::TableWriter::create(
        path.toStdString(), "erweima",
        jet4::erweimaColumns());
    if (!writer)
        return false;
    const char* cities[] = {"北京", "上海", "广州", "深圳", "杭州", "成都", "武汉", "西安"};
    const char* lists[] = {"红包福利群", "宝妈群", "兼职群", "游戏群", "交友群", "本地群"};
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const auto added = (*writer)->addRow({
            n,
            "福利红包群第" + n + "号，每天准时发红包，欢迎进群",
            "2026-12-1" + std::to_string(2 + i % 3) + " " + std::to_string(10 + i % 14) + ":00:00",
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("data"));
    QFile(QStringLiteral("data/list.txt")).open(QIODevice::WriteOnly);
    if (!writeDatabase(dir.path() + QStringLiteral("/data/data.mdb"), count)) {
        std::fprintf(stderr, "could not write the database\n");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    QProcess exporter;
    exporter.setStandardOutputFile(QProcess::nullDevice());
    exporter.start(QStringLiteral("mdb-export"), {QStringLiteral("data/data.mdb"), QStringLiteral("erweima")});
    exporter.waitForFinished(-1);
    const double exportSeconds = timer.nsecsElapsed() / 1e9;

    QuietPort port;
    Tfrmsaoma window(port);
    window.show();
    QTest::qWait(200);
    // Peak memory from here on: the empty window is the baseline.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long baseKb = statusKb("VmRSS:");

    window.edtci->setText(QString());
    timer.restart();
    window.btnall->click();
    while (window.hasRunningWorkers() || window.rows->rowCount() < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double listSeconds = timer.nsecsElapsed() / 1e9;
    const long peakKb = statusKb("VmHWM:");

    std::printf("rows listed:           %d\n", window.rows->rowCount());
    std::printf("listing in the window: %.3f s\n", listSeconds);
    std::printf("mdb-export:            %.3f s\n", exportSeconds);
    std::printf("ratio:                 %.2f (goal <= 1.5)\n", listSeconds / exportSeconds);
    std::printf("peak memory above the empty window: %.1f MB (goal <= 150)\n",
                (peakKb - baseKb) / 1024.0);
    return 0;
}
