#pragma once

#include "base/backgroundtask.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class ResultModel;

// Sorting the result list by a column and keeping only today's rows. Each computes its new
// order on a worker from the list as it stands when it begins, and swaps it in on the UI
// thread; until then the list stays as it was, and usable. One runs at a time: a request made
// meanwhile waits and then starts from the result, as if the first had been done at once.
// Lives on the UI thread.
class RowOrdering : public QObject {
    Q_OBJECT
public:
    // startWorker starts a task and keeps track of it (the window stops its workers on close).
    RowOrdering(ResultModel& model, std::function<void(BackgroundTask*)> startWorker,
                QObject* parent = nullptr);

    // column 0 is the caption, c > 0 sub-item c - 1; direction +1 or -1.
    void sort(int column, int direction);
    // Keeps the rows whose publish time contains today ("yyyy-mm-dd").
    void keepPublishedOn(const QString& today);
    // The list was emptied: waiting requests are dropped, the running one's result is not used.
    void drop();
    // The window is closing: nothing more starts or is swapped in.
    void stop();
    bool busy() const { return m_busy; }

signals:
    void sorted(int column, int direction);
    void filtered();
    // The rows could not be read (the file changed or is damaged): the list is left as it was
    // and the requests waiting are dropped.
    void failed(const QString& message);
    // While true, the list shows the order from before the requests made.
    void busyChanged(bool busy);

private:
    struct Request {
        bool sort = true;
        int column = 0;
        int direction = 1;
        QString today;
    };

    void request(Request request);
    void startNext();
    void finish(const Request& request, quint64 generation, int basedOn,
                const std::shared_ptr<std::vector<int>>& numbers, bool complete,
                const QString& failure);

    ResultModel& m_model;
    std::function<void(BackgroundTask*)> m_startWorker;
    std::deque<Request> m_waiting;
    QPointer<BackgroundTask> m_running;
    bool m_busy = false;
    bool m_stopped = false;
};
