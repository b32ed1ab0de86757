#pragma once

#include <QDateTime>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

// What the batch download asks of the window. Every function runs on the UI thread: the worker
// carries each call there and waits for it.
struct DownloadHooks {
    std::function<int()> rowCount;
    // The image address of the row now at position; nullopt when there is no such row.
    std::function<std::optional<QString>(int position)> imageAddress;
    // Sets the status of the row now at position; false when there is no such row.
    std::function<bool(int position, const QString& status)> setStatus;
    std::function<void(int total)> setTotal;
    std::function<void(int remaining)> setRemaining;
    std::function<void()> resetProgress;
    std::function<void()> stepProgress;
    // Modal: returns when the user has closed it.
    std::function<void(const QString& caption, const QString& text)> notice;
    std::function<void(const QString& folder)> openFolder;
    // The batch is over (the download button may be enabled again).
    std::function<void()> finished;
};

// The batch download worker: saves the image of every listed row as 1.jpg, 2.jpg... into a new
// batch folder under the download root. Start it and forget it; it deletes itself when done.
// requestStop() ends it early without touching the window again (used when the window closes).
class down : public QThread {
    Q_OBJECT
public:
    down(QObject* ui, DownloadHooks hooks, QString downloadRoot,
         std::chrono::milliseconds pause = std::chrono::milliseconds(100));
    void requestStop() { m_stop = true; }

protected:
    void run() override;

private:
    QObject* m_ui;
    DownloadHooks m_hooks;
    QString m_root;
    std::chrono::milliseconds m_pause;
    std::atomic_bool m_stop = false;
};
