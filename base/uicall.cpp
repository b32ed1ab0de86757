#include "base/uicall.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

namespace {

// Decides, under one lock, whether the UI side runs fn or the waiting side walks away.
struct Handshake {
    std::mutex mutex;
    bool started = false;
    bool abandoned = false;
    std::promise<bool> done;
};

// Travels with the queued call; if the call is dropped unrun (its context destroyed), the
// waiting side still gets an answer.
struct Ticket {
    std::shared_ptr<Handshake> handshake;
    bool answered = false;
    void answer(bool ran)
    {
        answered = true;
        handshake->done.set_value(ran);
    }
    ~Ticket()
    {
        if (!answered)
            handshake->done.set_value(false);
    }
};

} // namespace

bool runOnUi(QObject* context, const std::function<void()>& fn, const std::atomic_bool& stop)
{
    if (!context || stop)
        return false;
    if (QThread::currentThread() == context->thread()) {
        fn();
        return true;
    }
    auto handshake = std::make_shared<Handshake>();
    auto result = handshake->done.get_future();
    auto ticket = std::make_shared<Ticket>();
    ticket->handshake = handshake;
    // fn may refer to the caller's locals: it runs only while the caller still waits.
    QMetaObject::invokeMethod(
        context,
        [&fn, ticket] {
            {
                std::lock_guard lock(ticket->handshake->mutex);
                if (ticket->handshake->abandoned) {
                    ticket->answer(false);
                    return;
                }
                ticket->handshake->started = true;
            }
            fn();
            ticket->answer(true);
        },
        Qt::QueuedConnection);
    ticket.reset();
    using namespace std::chrono_literals;
    while (result.wait_for(20ms) != std::future_status::ready) {
        if (!stop)
            continue;
        std::lock_guard lock(handshake->mutex);
        if (!handshake->started) {
            handshake->abandoned = true;
            return false;
        }
        // Already running on the UI thread: let it finish, it is short.
    }
    return result.get();
}

void postToUi(QObject* context, std::function<void()> fn)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}
