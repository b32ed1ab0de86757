// A batch of 200 QR images from a loopback server against its floor of 200 x 100 ms (the fixed
// pause after each row), with a history of 1,000,000 codes that each row is looked up in and
// recorded into: the download worker alone without and with reading the codes, then the
// real window (offscreen) from the click on "下载" to the final notice, with its UI thread idle and
// with it busy most of the time. Prints each time, its ratio to the floor and the notice. The
// plain transfers, one after another without a pause, are timed before each run: the batch can
// not be faster than the floor plus them, and what it takes beyond both is its own overhead.
#include "app/Unitsaoma.h"
#include "app/desktop/uiport.h"
#include "bench/download/bighistory.h"
#include "download/Unitdown.h"
#include "download/downloadfile.h"
#include "listing/resultmodel.h"
#include "tests/support/erweima.h"
#include "tests/support/loopbackserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <optional>

namespace {

constexpr int kRows = 200;
constexpr double kFloorSeconds = kRows * 0.1;
const char* kFormats[] = {"png", "jpg", "gif", "bmp", "webp"};

QString imageAddress(int port, int i)
{
    return QStringLiteral("http://127.0.0.1:%1/%2.%3").arg(port).arg(i + 1).arg(kFormats[i % 5]);
}

// Remembers the last notice and when it came; answers every other effect quietly.
class TimingPort : public UiPort {
public:
    void message(QWidget*, const QString&, const QString& text) override
    {
        lastMessage = text;
        messageAt = clock.nsecsElapsed() / 1e9;
    }
    bool askYesNo(QWidget*, const QString&, const QString&) override { return true; }
    bool askOkCancel(QWidget*, const QString&, const QString&) override { return true; }
    void error(QWidget*, const QString&, const QString& text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    void open(const QString&, std::function<void()>) override {}
    QDateTime now() override { return QDateTime::currentDateTime(); }
    QWidget* createBrowser(QWidget* parent) override { return new QWidget(parent); }
    void navigate(QWidget*, const QUrl&) override {}

    QElapsedTimer clock;
    QString lastMessage;
    std::optional<double> messageAt;
};

struct Outcome {
    double seconds = 0;
    QString notice;
};

// The 200 downloads alone, back to back.
double transferSeconds(int port, const QString& folder)
{
    QDir().mkpath(folder);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kRows; ++i)
        DownloadFile(imageAddress(port, i), folder + QStringLiteral("/%1.jpg").arg(i + 1));
    return clock.nsecsElapsed() / 1e9;
}

void report(const char* what, double transfers, const Outcome& outcome)
{
    std::printf("%-40s %6.2f s  %.3f x floor  transfers %.2f s  overhead %4.1f ms/row  %s\n", what,
                outcome.seconds, outcome.seconds / kFloorSeconds, transfers,
                (outcome.seconds - kFloorSeconds - transfers) * 1000 / kRows,
                qPrintable(outcome.notice));
}

// The worker on its own, its window a plain object on this thread whose hooks only count.
Outcome runWorker(int port, const QString& root, QrReader readQr)
{
    QObject ui;
    int statuses = 0;
    std::optional<Outcome> outcome;
    QElapsedTimer clock;
    DownloadHooks hooks;
    hooks.rowCount = [] { return kRows; };
    hooks.imageAddress = [port](int i) -> std::optional<QString> { return imageAddress(port, i); };
    hooks.setStatus = [&](int, const RowMark&) { return ++statuses > 0; };
    hooks.setTotal = [](int) {};
    hooks.setRemaining = [](int) {};
    hooks.resetProgress = [](int) {};
    hooks.stepProgress = [] {};
    hooks.notice = [&](const QString&, const QString& text) {
        outcome = Outcome{clock.nsecsElapsed() / 1e9, text};
    };
    hooks.openFolder = [](const QString&) {};
    hooks.error = [](const QString&) {};
    bool finished = false;
    hooks.finished = [&] { finished = true; };
    down worker(&ui, std::move(hooks), root, std::chrono::milliseconds(100), std::move(readQr));
    clock.start();
    worker.start();
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    worker.wait();
    return outcome.value_or(Outcome{});
}

bool writeDatabase(const QString& path, int port)
{
    auto writer = jet4::TableWriter::create(path.toStdString(), "erweima", jet4::erweimaColumns());
    if (!writer)
        return false;
    for (int i = 0; i < kRows; ++i) {
        const std::string n = std::to_string(i);
        if (!(*writer)->addRow({n, "红包福利群第" + n + "号", "2026-12-14 10:00:00", "红包福利群",
                                "北京", imageAddress(port, i).toStdString(), "示例群站"}))
            return false;
    }
    return bool((*writer)->finish());
}

// The real window: lists every row, then times "下载" from the click to the final notice.
// busyMs > 0 keeps the UI thread busy that long out of every 50 ms, as a loaded machine does.
Outcome runWindow(int busyMs)
{
    TimingPort port;
    Tfrmsaoma window(port);
    window.show();
    window.edtci->setText(QString());
    window.btnall->click();
    while (window.hasRunningWorkers() || window.rows->rowCount() < kRows)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    QTimer busy;
    if (busyMs > 0) {
        QObject::connect(&busy, &QTimer::timeout, [busyMs] {
            QElapsedTimer spin;
            spin.start();
            while (spin.elapsed() < busyMs) {
            }
        });
        busy.start(50 - busyMs);
    }
    port.clock.start();
    window.btndown->click();
    while (!port.messageAt || window.hasRunningWorkers())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    busy.stop();
    return {*port.messageAt, port.lastMessage};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir www;
    if (QProcess::execute(QStringLiteral("bash"),
                          {QStringLiteral(QUNMA_SOURCE_DIR "/bench/download/benchimages.sh"),
                           QStringLiteral("batch"), www.path()})
        != 0) {
        std::fprintf(stderr, "could not make the images (qrencode, ImageMagick)\n");
        return 1;
    }
    TestServer server;
    if (!server.start(www.path())) {
        std::fprintf(stderr, "the loopback server did not come up\n");
        return 1;
    }

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QDir().mkpath(QStringLiteral("data"));
    QFile(QStringLiteral("data/list.txt")).open(QIODevice::WriteOnly);
    if (!writeDatabase(work.filePath(QStringLiteral("data/data.mdb")), server.port())) {
        std::fprintf(stderr, "could not write the database\n");
        return 1;
    }
    const QString root = work.filePath(QStringLiteral("Files"));
    // Every batch looks its codes up in, and records them into, a history of a million codes.
    constexpr int kHistoryCodes = 1'000'000;
    QDir().mkpath(root);
    if (!writeBigHistory(root + QStringLiteral("/history.sqlite"), kHistoryCodes)) {
        std::fprintf(stderr, "could not write the history\n");
        return 1;
    }

    std::printf("%d loopback images (PNG, JPEG, GIF, BMP, WebP in turn, about 300 px); "
                "floor %.1f s (goal <= 1.05 x); a history of %d codes\n\n",
                kRows, kFloorSeconds, kHistoryCodes);
    const QString plain = work.filePath(QStringLiteral("plain"));
    const int port = server.port();
    double transfers = transferSeconds(port, plain);
    // Each file's own name stands in for its code, so every row counts as a new one.
    const Outcome unread = runWorker(port, root, [](const QString& path) { return path; });
    report("worker, codes not read", transfers, unread);
    transfers = transferSeconds(port, plain);
    report("worker, codes read", transfers, runWorker(port, root, {}));
    transfers = transferSeconds(port, plain);
    report("window, codes read, UI thread idle", transfers, runWindow(0));
    transfers = transferSeconds(port, plain);
    report("window, codes read, UI busy 30 of 50 ms", transfers, runWindow(30));
    return 0;
}
