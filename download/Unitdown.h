#pragma once

#include "base/worker.h"
#include "download/history.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

// What a batch found for a row: its status, the QR code's text ("" when none), the tool tip
// line of a code an earlier batch saved ("已于 12-14 22:23 保存：Files/12-14 22.23.32/5.jpg", ""
// otherwise), and where the code was first saved ("2026-12-14 22:23:32
// Files/12-14 22.23.32/5.jpg", "" when there is no code).
struct RowMark {
    QString status;
    QString code;
    QString savedNote;
    QString firstSaved;
};

// The texts of a row the history keeps beside its code.
struct RowDetails {
    QString title;
    QString category;
    QString published;
};

// What the batch download asks of the window. Every function runs on the UI thread. The calls
// that report a saved row (setRemaining, stepProgress, setStatus) are queued together without
// waiting, in that order; every other call waits until it has run.
struct DownloadHooks {
    std::function<int()> rowCount;
    // The image address of the row now at position; nullopt when there is no such row.
    std::function<std::optional<QString>(int position)> imageAddress;
    // The row's title, category and publish time, asked for with its address; may be unset.
    std::function<RowDetails(int position)> rowDetails;
    // Sets the status of the row now at position; false when there is no such row.
    std::function<bool(int position, const RowMark& mark)> setStatus;
    std::function<void(int total)> setTotal;
    std::function<void(int remaining)> setRemaining;
    // Empties the progress bar and gives it one step per row of this batch.
    std::function<void(int rows)> resetProgress;
    std::function<void()> stepProgress;
    // Modal: returns when the user has closed it.
    std::function<void(const QString& caption, const QString& text)> notice;
    std::function<void(const QString& folder)> openFolder;
    // The error box (the batch folder could not be made).
    std::function<void(const QString& text)> error;
    // The batch is over (the download button may be enabled again).
    std::function<void()> finished;
};

class BatchMarker;

// Reads the QR code of a saved image file: its text, or why there is none.
using QrReader = std::function<std::expected<QString, QString>(const QString& path)>;

// The pause after each row of a batch: a batch of n rows takes at least n tenths of a second.
inline constexpr std::chrono::milliseconds kRowPause{100};

// The batch download worker: saves the image of every listed row as 1.jpg, 2.jpg... into a new
// batch folder under the download root, and marks each row by what its image holds: "OK！" (a
// QR code never saved before), "已有" (a code an earlier batch saved, as the history
// <root>/history.sqlite says), "重复" (a code an earlier row of this batch had), "无二维码", or
// "失败" (not saved). Each saved image is read, and its code looked up and recorded, while the
// pause after its row runs. A history that cannot be used costs no image: the rows are marked
// by this batch's codes alone and one notice at the end says why. A batch folder that cannot be
// made goes to hooks.error, and the batch ends before its first row.
// The window starts it through its WorkerSet (base/workerset.h), which deletes it once it has
// ended. requestStop() ends it early without touching the window again (used when the window
// closes).
class down : public Worker {
    Q_OBJECT
public:
    down(QObject* ui, DownloadHooks hooks, QString downloadRoot,
         std::chrono::milliseconds pause = kRowPause, QrReader readQr = {},
         std::chrono::milliseconds historyWait = kHistoryBusyWait);
    void requestStop() override { *m_stop = true; }
    std::chrono::milliseconds pause() const { return m_pause; }

protected:
    void run() override;

private:
    // false when the window is going away.
    bool onUi(const std::function<void()>& fn) const;
    // Downloads and marks every row: true when all were, false when the list changed under the
    // batch, nullopt when it was stopped or the window is going away.
    std::optional<bool> downloadRows(const QString& batch, int total, BatchMarker& marker);
    void rest(std::chrono::steady_clock::time_point until) const;

    QObject* m_ui;
    DownloadHooks m_hooks;
    QString m_root;
    std::chrono::milliseconds m_pause;
    QrReader m_readQr;
    std::chrono::milliseconds m_historyWait;
    // Shared with the row reports queued to the UI thread, which may run after this is gone.
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
};
