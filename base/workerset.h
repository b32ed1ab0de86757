#pragma once

#include "base/worker.h"

#include <QList>
#include <QPointer>

#include <chrono>

// The workers a window has started. Each is deleted on its own thread's finish; the set only
// keeps weak pointers to them. Used on the UI thread only.
class WorkerSet {
public:
    // Starts worker and keeps track of it until it has ended.
    void start(Worker* worker);
    // Asks every worker to stop, then waits up to grace in all for them to end. A worker stuck
    // in a long read is left running; the caller decides what then.
    void stopAll(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // Waits, without bound, until every worker has ended.
    void waitAll();
    // Whether any worker has not ended yet.
    bool anyRunning() const;

private:
    QList<QPointer<Worker>> m_workers;
};
