#include "download/Unitdown.h"

#include "base/uicall.h"
#include "download/downloadfile.h"
#include "download/folders.h"
#include "download/qrdecode.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <thread>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("提示信息");
const QString kFresh = QStringLiteral("OK！");
const QString kRepeat = QStringLiteral("重复");
const QString kNoCode = QStringLiteral("无二维码");
const QString kFailed = QStringLiteral("失败");

struct Tally {
    int fresh = 0;
    int repeat = 0;
    int noCode = 0;
    int failed = 0;
};

QString summary(const Tally& tally)
{
    if (tally.repeat == 0 && tally.noCode == 0 && tally.failed == 0)
        return QStringLiteral("恭喜下载完毕！");
    QStringList parts;
    const std::pair<int, const char*> counts[] = {{tally.fresh, "成功"},
                                                  {tally.repeat, "重复"},
                                                  {tally.noCode, "无二维码"},
                                                  {tally.failed, "失败"}};
    for (const auto& [count, label] : counts) {
        if (count > 0)
            parts << QStringLiteral("%1 %2 个").arg(QString::fromUtf8(label)).arg(count);
    }
    return QStringLiteral("下载完毕：") + parts.join(QStringLiteral("，")) + QStringLiteral("！");
}

// What the row reports queued to the UI thread tell the worker back.
struct RowReports {
    std::atomic_bool rowMissing = false;
};

struct RowOutcome {
    QString status;
    QString text; // the QR code's text, when there is one
};

// What a row's download brought home, counted in tally; seen holds the codes of this batch.
RowOutcome classify(bool saved, const QString& file, const QrReader& readQr, Tally& tally,
                    QSet<QString>& seen)
{
    if (!saved) {
        ++tally.failed;
        return {kFailed, {}};
    }
    const auto qr = readQr(file);
    if (!qr) {
        ++tally.noCode;
        return {kNoCode, {}};
    }
    const bool repeated = seen.contains(*qr);
    ++(repeated ? tally.repeat : tally.fresh);
    seen.insert(*qr);
    return {repeated ? kRepeat : kFresh, *qr};
}

// One queued report per row: a busy UI thread never holds the batch up.
void reportRow(QObject* ui, const DownloadHooks& hooks,
               const std::shared_ptr<std::atomic_bool>& stop,
               const std::shared_ptr<RowReports>& reports, int row, int remaining,
               RowOutcome outcome)
{
    postToUi(ui, [setRemaining = hooks.setRemaining, stepProgress = hooks.stepProgress,
                  setStatus = hooks.setStatus, stop, reports, row, remaining,
                  outcome = std::move(outcome)] {
        if (*stop)
            return;
        setRemaining(remaining);
        stepProgress();
        if (!setStatus(row, outcome.status, outcome.text))
            reports->rowMissing = true;
    });
}

} // namespace

down::down(QObject* ui, DownloadHooks hooks, QString downloadRoot, std::chrono::milliseconds pause,
           QrReader readQr)
    : m_ui(ui), m_hooks(std::move(hooks)), m_root(std::move(downloadRoot)), m_pause(pause),
      m_readQr(readQr ? std::move(readQr) : QrReader(decodeQrFile))
{}

void down::rest(std::chrono::steady_clock::time_point until) const
{
    // Sliced so that a stop does not wait out the pause; to the microsecond, as whole
    // milliseconds would add half of one to every row.
    using namespace std::chrono_literals;
    while (!*m_stop) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return;
        std::this_thread::sleep_until(std::min(until, now + 10ms));
    }
}

void down::run()
{
    // These calls wait on the UI thread; false means the window is going away and nothing more
    // may touch it, so each failed call ends the run on the spot.
    const auto onUi = [this](const std::function<void()>& fn) {
        return runOnUi(m_ui, fn, *m_stop);
    };

    // A folder that cannot be made stops the batch before any row is tried or marked.
    const auto folder = createBatchFolder(m_root, QDateTime::currentDateTime());
    if (!folder) {
        if (onUi([&] { m_hooks.error(folder.error()); }))
            onUi([&] { m_hooks.finished(); });
        return;
    }
    const QString batch = *folder;

    int total = 0;
    if (!onUi([&] { total = m_hooks.rowCount(); }) || !onUi([&] { m_hooks.setTotal(total); })
        || !onUi([&] { m_hooks.resetProgress(total); }))
        return;

    const auto reports = std::make_shared<RowReports>();
    Tally tally;
    QSet<QString> seen;
    bool broken = false;
    std::optional<QString> address;
    if (total > 0 && !onUi([&] { address = m_hooks.imageAddress(0); }))
        return;
    for (int i = 0; i < total; ++i) {
        // The list changed under the batch: the row count taken at the start no longer holds.
        if (!address || reports->rowMissing) {
            broken = true;
            break;
        }
        const QString file = batch + QStringLiteral("/%1.jpg").arg(i + 1);
        const bool saved = DownloadFile(*address, file, m_stop.get());
        if (*m_stop)
            return;
        // The pause starts once the row is saved; reading the image and telling the window
        // happen within it, so the batch keeps its pace.
        const auto pauseEnd = std::chrono::steady_clock::now() + m_pause;

        reportRow(m_ui, m_hooks, m_stop, reports, i, total - i - 1,
                  classify(saved, file, m_readQr, tally, seen));

        // The next row's address is read now, within this row's pause, for the same reason.
        if (i + 1 < total && !onUi([&] { address = m_hooks.imageAddress(i + 1); }))
            return;
        rest(pauseEnd);
        if (*m_stop)
            return;
    }

    if (!broken) {
        // The last report must have reached the window before the batch's outcome is decided.
        if (!onUi([] {}))
            return;
        broken = reports->rowMissing;
    }

    if (broken) {
        // Files saved so far stay; the user starts the batch again.
        if (!onUi([&] { m_hooks.notice(kCaption, QStringLiteral("下载出错，从新下载！")); }))
            return;
    } else {
        if (!onUi([&] { m_hooks.notice(kCaption, summary(tally)); })
            || !onUi([&] { m_hooks.openFolder(batch); }))
            return;
    }
    onUi([&] { m_hooks.finished(); });
}
