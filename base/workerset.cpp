/*
 * Starts threads that delete themselves once finished, and tracks them by weak pointers that loops
 * must check for null.
 */
#include "base/workerset.h"

#include <QDeadlineTimer>

void WorkerSet::start(Worker* worker)
{
    m_workers.removeAll(nullptr);
    m_workers.append(worker);
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void WorkerSet::stopAll(std::chrono::milliseconds grace)
{
    for (const auto& worker : std::as_const(m_workers)) {
        if (worker)
            worker->requestStop();
    }
    // One deadline for all: if the first wait takes 1500 of 2000 ms, 500 remain for the rest.
    const QDeadlineTimer deadline(grace);
    for (const auto& worker : std::as_const(m_workers)) {
        if (worker)
            worker->wait(deadline);
    }
}

void WorkerSet::waitAll()
{
    for (const auto& worker : std::as_const(m_workers)) {
        if (worker)
            worker->wait();
    }
}

bool WorkerSet::anyRunning() const
{
    for (const auto& worker : m_workers) {
        // A finished worker still awaiting deletion does not count.
        if (worker && worker->isRunning())
            return true;
    }
    return false;
}
