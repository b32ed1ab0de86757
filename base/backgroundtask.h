#pragma once

#include "base/worker.h"

#include <atomic>
#include <functional>

// A one-shot worker thread for work that reads only values it was given (a snapshot of the
// list) and hands its result to the UI thread itself. The work checks stop between steps;
// requestStop() sets it (a newer request or the window closing). Started through a WorkerSet
// (base/workerset.h), which deletes it once it has ended.
class BackgroundTask : public Worker {
    Q_OBJECT
public:
    using Work = std::function<void(const std::atomic_bool& stop)>;

    explicit BackgroundTask(Work work) : m_work(std::move(work)) {}
    void requestStop() override { m_stop = true; }

protected:
    void run() override
    {
        m_work(m_stop);
        // Whatever the work still holds goes here, not on the thread that deletes the task.
        m_work = nullptr;
    }

private:
    Work m_work;
    std::atomic_bool m_stop = false;
};
