// runOnUi from a worker thread: the call runs on the UI thread, or is given up without running
// when the worker is told to stop or the context goes away before the UI thread runs it. The
// test decides when the UI thread gets to the call, so no case depends on timing.
#include "base/uicall.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

// runOnUi(context, fn, stop) on a thread of its own; fn notes the thread it ran on.
struct Caller {
    explicit Caller(QObject* context, const std::atomic_bool& stop)
        : result(std::async(std::launch::async, [this, context, &stop] {
              return runOnUi(
                  context, [this] { ranOn = QThread::currentThread(); }, stop);
          }))
    {}
    bool returned() const
    {
        return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    std::atomic<QThread*> ranOn = nullptr;
    std::future<bool> result;
};

// Runs action on the UI thread as the queued call reaches context, before context gets it.
class OnArrival : public QObject {
public:
    OnArrival(QObject& context, std::function<void()> action) : m_action(std::move(action))
    {
        context.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall && m_action)
            std::exchange(m_action, nullptr)();
        return false;
    }

private:
    std::function<void()> m_action;
};

TEST(RunOnUi, RunsOnTheUiThreadAndSaysSo)
{
    QObject context;
    const std::atomic_bool goOn = false;
    Caller caller(&context, goOn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return caller.returned(); }, 5000));
    EXPECT_TRUE(caller.result.get());
    EXPECT_EQ(caller.ranOn, QThread::currentThread());

    // Called on the UI thread itself, it runs at once.
    bool ran = false;
    EXPECT_TRUE(runOnUi(
        &context, [&] { ran = true; }, goOn));
    EXPECT_TRUE(ran);
}

TEST(RunOnUi, StopBeforeTheUiThreadRunsTheCallGivesItUp)
{
    QObject context;
    std::atomic_bool stop = false;
    Caller caller(&context, stop);
    // The call has reached the UI thread but not run: the worker is told to stop, and gives up
    // waiting before the UI thread goes on.
    OnArrival stopFirst(context, [&] {
        stop = true;
        EXPECT_EQ(caller.result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return caller.returned(); }, 5000));
    EXPECT_FALSE(caller.result.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(caller.ranOn, nullptr);

    // Stopped already: nothing is queued at all.
    Caller late(&context, stop);
    EXPECT_FALSE(late.result.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(late.ranOn, nullptr);
}

TEST(RunOnUi, ContextGoneBeforeTheCallRunsGivesItUp)
{
    auto context = std::make_unique<QObject>();
    std::atomic_bool giveUp = false;
    Caller caller(context.get(), giveUp);
    // Without the event loop running, the call waits in the queue until it is dropped with the
    // context's posted events, as the context's destructor drops them.
    const QDeadlineTimer deadline(5000);
    while (!caller.returned() && !deadline.hasExpired())
        QCoreApplication::removePostedEvents(context.get(), QEvent::MetaCall);
    const bool returned = caller.returned();
    giveUp = true; // a caller still waiting would wait for ever
    ASSERT_TRUE(returned);
    EXPECT_FALSE(caller.result.get());
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(caller.ranOn, nullptr);
}

} // namespace
