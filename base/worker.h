#pragma once

#include <QThread>

// A thread that runs one piece of work and can be asked to end it early. requestStop() is
// called on the UI thread, never blocks and may come at any time, also before the thread has
// started or after it has ended; the work checks for it between its steps.
class Worker : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;
    virtual void requestStop() = 0;
};
