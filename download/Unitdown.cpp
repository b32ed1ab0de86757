#include "download/Unitdown.h"

#include "base/uicall.h"
#include "download/downloadfile.h"
#include "download/folders.h"
#include "download/qrdecode.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <thread>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("提示信息");
const QString kFresh = QStringLiteral("OK！");
const QString kKnown = QStringLiteral("已有");
const QString kRepeat = QStringLiteral("重复");
const QString kNoCode = QStringLiteral("无二维码");
const QString kFailed = QStringLiteral("失败");

struct Tally {
    int fresh = 0;
    int known = 0;
    int repeat = 0;
    int noCode = 0;
    int failed = 0;
};

QString summary(const Tally& tally)
{
    if (tally.known == 0 && tally.repeat == 0 && tally.noCode == 0 && tally.failed == 0)
        return QStringLiteral("恭喜下载完毕！");
    QStringList parts;
    const std::pair<int, const char*> counts[] = {{tally.fresh, "成功"},
                                                  {tally.known, "已有"},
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

QString savedFile(const FirstSave& save)
{
    return QStringLiteral("Files/%1/%2.jpg").arg(save.folder).arg(save.file);
}

} // namespace

// Marks each row of one batch by what its download brought home, and counts it.
class BatchMarker {
public:
    BatchMarker(const QString& root, const QString& folder, const QDateTime& started,
                const QrReader& readQr, std::chrono::milliseconds historyWait)
        : m_folder(QFileInfo(folder).fileName()), m_started(started), m_readQr(readQr),
          m_history(root + QStringLiteral("/history.sqlite"), historyWait)
    {}

    RowMark mark(bool saved, const QString& file, int number, const RowDetails& details)
    {
        if (!saved) {
            ++m_tally.failed;
            return {kFailed, {}, {}, {}};
        }
        const auto qr = m_readQr(file);
        if (!qr) {
            ++m_tally.noCode;
            return {kNoCode, {}, {}, {}};
        }
        // The earlier row of this batch comes first, whatever the history knows of the code.
        if (const auto first = m_seen.constFind(*qr); first != m_seen.cend()) {
            ++m_tally.repeat;
            return {kRepeat, *qr, {}, firstSavedText(*first)};
        }
        const FirstSave own{m_folder, number, m_started};
        const auto earlier =
            m_history.meet({*qr, own, details.title, details.category, details.published});
        m_seen.insert(*qr, earlier.value_or(own));
        if (!earlier) {
            ++m_tally.fresh;
            return {kFresh, *qr, {}, firstSavedText(own)};
        }
        ++m_tally.known;
        const QString note =
            QStringLiteral("已于 %1 保存：%2")
                .arg(earlier->savedAt.toString(QStringLiteral("MM-dd hh:mm")), savedFile(*earlier));
        return {kKnown, *qr, note, firstSavedText(*earlier)};
    }

    QString summary() const { return ::summary(m_tally); }
    QString historyNotice() const { return m_history.notice(); }

private:
    static QString firstSavedText(const FirstSave& save)
    {
        return save.savedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + savedFile(save);
    }

    QString m_folder;
    QDateTime m_started;
    const QrReader& m_readQr;
    BatchHistory m_history;
    Tally m_tally;
    QHash<QString, FirstSave> m_seen; // this batch's codes, each with where it was first saved
};

namespace {

// One queued report per row: a busy UI thread never holds the batch up.
void reportRow(QObject* ui, const DownloadHooks& hooks,
               const std::shared_ptr<std::atomic_bool>& stop,
               const std::shared_ptr<RowReports>& reports, int row, int remaining, RowMark mark)
{
    postToUi(ui,
             [setRemaining = hooks.setRemaining, stepProgress = hooks.stepProgress,
              setStatus = hooks.setStatus, stop, reports, row, remaining, mark = std::move(mark)] {
                 if (*stop)
                     return;
                 setRemaining(remaining);
                 stepProgress();
                 if (!setStatus(row, mark))
                     reports->rowMissing = true;
             });
}

} // namespace

down::down(QObject* ui, DownloadHooks hooks, QString downloadRoot, std::chrono::milliseconds pause,
           QrReader readQr, std::chrono::milliseconds historyWait)
    : m_ui(ui), m_hooks(std::move(hooks)), m_root(std::move(downloadRoot)), m_pause(pause),
      m_readQr(readQr ? std::move(readQr) : QrReader(decodeQrFile)), m_historyWait(historyWait)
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

bool down::onUi(const std::function<void()>& fn) const
{
    // These calls wait on the UI thread; false means the window is going away and nothing more
    // may touch it, so each failed call ends the run on the spot.
    return runOnUi(m_ui, fn, *m_stop);
}

void down::run()
{
    // A folder that cannot be made stops the batch before any row is tried or marked.
    const QDateTime started = QDateTime::currentDateTime();
    const auto folder = createBatchFolder(m_root, started);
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

    BatchMarker marker(m_root, batch, started, m_readQr, m_historyWait);
    const auto outcome = downloadRows(batch, total, marker);
    if (!outcome)
        return;
    // Files saved so far stay; after an error the user starts the batch again.
    const QString text = *outcome ? marker.summary() : QStringLiteral("下载出错，从新下载！");
    if (!onUi([&] { m_hooks.notice(kCaption, text); }))
        return;
    if (const QString history = marker.historyNotice();
        !history.isEmpty() && !onUi([&] { m_hooks.notice(kCaption, history); }))
        return;
    if (*outcome && !onUi([&] { m_hooks.openFolder(batch); }))
        return;
    onUi([&] { m_hooks.finished(); });
}

std::optional<bool> down::downloadRows(const QString& batch, int total, BatchMarker& marker)
{
    const auto reports = std::make_shared<RowReports>();
    std::optional<QString> address;
    RowDetails details;
    const auto readRow = [&](int position) {
        return onUi([&] {
            address = m_hooks.imageAddress(position);
            if (address && m_hooks.rowDetails)
                details = m_hooks.rowDetails(position);
        });
    };
    if (total > 0 && !readRow(0))
        return std::nullopt;
    for (int i = 0; i < total; ++i) {
        // The list changed under the batch: the row count taken at the start no longer holds.
        if (!address || reports->rowMissing)
            return false;
        const QString file = batch + QStringLiteral("/%1.jpg").arg(i + 1);
        const bool saved = DownloadFile(*address, file, m_stop.get());
        if (*m_stop)
            return std::nullopt;
        // The pause starts once the row is saved; reading the image, looking its code up in the
        // history and telling the window happen within it, so the batch keeps its pace.
        const auto pauseEnd = std::chrono::steady_clock::now() + m_pause;

        reportRow(m_ui, m_hooks, m_stop, reports, i, total - i - 1,
                  marker.mark(saved, file, i + 1, details));

        // The next row is read now, within this row's pause, for the same reason.
        if (i + 1 < total && !readRow(i + 1))
            return std::nullopt;
        rest(pauseEnd);
        if (*m_stop)
            return std::nullopt;
    }
    // The last report must have reached the window before the batch's outcome is decided.
    if (!onUi([] {}))
        return std::nullopt;
    return !reports->rowMissing;
}
