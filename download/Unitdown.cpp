#include "download/Unitdown.h"

#include "download/downloadfile.h"
#include "download/folders.h"
#include "listing/uicall.h"

#include <algorithm>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("提示信息");

} // namespace

down::down(QObject* ui, DownloadHooks hooks, QString downloadRoot, std::chrono::milliseconds pause)
    : m_ui(ui), m_hooks(std::move(hooks)), m_root(std::move(downloadRoot)), m_pause(pause) {}

void down::run() {
    // Every hook runs on the UI thread; false means the window is going away and nothing more
    // may touch it, so each failed call ends the run on the spot.
    const auto onUi = [this](const std::function<void()>& fn) { return runOnUi(m_ui, fn, m_stop); };

    const QString batch = createBatchFolder(m_root, QDateTime::currentDateTime());

    int total = 0;
    if (!onUi([&] { total = m_hooks.rowCount(); }) || !onUi([&] { m_hooks.setTotal(total); }) ||
        !onUi([&] { m_hooks.resetProgress(); }))
        return;

    int failures = 0;
    bool broken = false;
    for (int i = 0; i < total && !broken; ++i) {
        std::optional<QString> address;
        if (!onUi([&] { address = m_hooks.imageAddress(i); }))
            return;
        // The list changed under the batch: the row count taken at the start no longer holds.
        if (!address) {
            broken = true;
            break;
        }
        const bool ok =
            DownloadFile(*address, batch + QStringLiteral("/%1.jpg").arg(i + 1), &m_stop);
        if (!ok)
            ++failures;
        bool rowThere = false;
        if (!onUi([&] { m_hooks.setRemaining(total - i - 1); }) ||
            !onUi([&] { m_hooks.stepProgress(); }) || !onUi([&] {
                rowThere =
                    m_hooks.setStatus(i, ok ? QStringLiteral("OK！") : QStringLiteral("失败"));
            }))
            return;
        broken = !rowThere;
        // Sliced so that a stop does not wait out the pause.
        using namespace std::chrono_literals;
        for (auto left = m_pause; left > 0ms && !m_stop; left -= 10ms)
            msleep(static_cast<unsigned long>(std::min(left, 10ms).count()));
    }

    if (broken) {
        // Files saved so far stay; the user starts the batch again.
        if (!onUi([&] { m_hooks.notice(kCaption, QStringLiteral("下载出错，从新下载！")); }))
            return;
    } else {
        const QString text = failures == 0
                                 ? QStringLiteral("恭喜下载完毕！")
                                 : QStringLiteral("下载完毕，其中 %1 个下载失败！").arg(failures);
        if (!onUi([&] { m_hooks.notice(kCaption, text); }) ||
            !onUi([&] { m_hooks.openFolder(batch); }))
            return;
    }
    onUi([&] { m_hooks.finished(); });
}
