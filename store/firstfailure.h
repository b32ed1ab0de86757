#pragma once

#include <QString>

#include <atomic>
#include <mutex>

namespace store {

// Keeps the first of the failures that reads from any thread report, for whoever asks later:
// a read that cannot say it failed (a cell painted empty) leaves its message here.
class FirstFailure {
public:
    void note(const QString& message)
    {
        std::lock_guard lock(m_lock);
        if (m_message.isEmpty())
            m_message = message;
        m_failed.store(true, std::memory_order_release);
    }
    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    // The first message, or "".
    QString message() const
    {
        if (!failed())
            return {};
        std::lock_guard lock(m_lock);
        return m_message;
    }

private:
    mutable std::mutex m_lock;
    QString m_message;
    std::atomic_bool m_failed = false;
};

} // namespace store
