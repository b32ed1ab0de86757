/*
 * Runs sort and filter requests one at a time on a worker, so that a long list does not block the
 * UI. request() queues, startNext() takes a snapshot and hands a task to m_startWorker, and the
 * task posts its row numbers back to finish(), which applies them and starts the next request. The
 * model's generation, noted at the start, tells finish() whether the list has been cleared since.
 */
#include "listing/rowordering.h"

#include "base/uicall.h"
#include "listing/ordering.h"
#include "listing/resultmodel.h"

namespace {

constexpr int kStatusColumn = 1 + ResultRow::Status;
constexpr int kPublishedColumn = 1 + ResultRow::Published;

} // namespace

RowOrdering::RowOrdering(ResultModel& model, std::function<void(BackgroundTask*)> startWorker,
                         QObject* parent)
    : QObject(parent), m_model(model), m_startWorker(std::move(startWorker))
{}

void RowOrdering::sort(int column, int direction)
{
    request({.sort = true, .column = column, .direction = direction, .today = {}});
}

void RowOrdering::keepPublishedOn(const QString& today)
{
    request({.sort = false, .column = kPublishedColumn, .direction = 1, .today = today});
}

void RowOrdering::drop()
{
    // The running task is only asked to stop. m_busy stays set until its finish() arrives, so a
    // request made meanwhile waits for that.
    m_waiting.clear();
    if (m_running)
        m_running->requestStop();
}

void RowOrdering::stop()
{
    m_stopped = true;
    drop();
}

void RowOrdering::request(Request request)
{
    if (m_stopped)
        return;
    m_waiting.push_back(std::move(request));
    // When busy, nothing more is needed: finish() picks the request up.
    if (!m_busy) {
        startNext();
        emit busyChanged(true);
    }
}

void RowOrdering::startNext()
{
    if (m_busy || m_stopped || m_waiting.empty())
        return;
    const Request request = m_waiting.front();
    m_waiting.pop_front();

    // Taken when the request starts, not when it was queued, so it sees the previous request's
    // order. Sorting by city and then by category leaves rows of equal category in city order.
    auto rows = std::make_shared<RowsSnapshot>(
        m_model.snapshot(request.sort && request.column == kStatusColumn));
    const quint64 generation = m_model.generation();
    auto* task = new BackgroundTask([this, request, generation,
                                     rows](const std::atomic_bool& stop) mutable {
        const int basedOn = rows->count;
        QString failure;
        auto numbers = std::make_shared<std::vector<int>>();
        {
            // A column of the records is read in file order, in one pass over the file.
            const bool ofRecords =
                request.sort && request.column > 0 && request.column != kStatusColumn;
            const auto walk =
                ofRecords ? std::make_shared<const std::vector<int>>(rows->fileOrder()) : nullptr;
            // Given the same walk as sortedPositions(), so that index i means the same row to
            // both. The block's end releases its share of the rows before the reset below.
            const BlockTexts texts(rows, request.column, walk);
            const TextAt textAt = [&texts](int i, QString& out) { texts.appendText(i, out); };
            std::vector<int> positions;
            if (request.sort && request.column == 0) {
                // "Num" holds each row's number in its listing: it sorts as a number.
                if (rows->order && basedOn > 0)
                    positions =
                        sortedByNumber(std::span<const int>(rows->order->data(), size_t(basedOn)),
                                       request.direction);
            } else if (request.sort) {
                positions = sortedPositions(basedOn, textAt, request.direction, stop, walk.get());
            } else if (rows->records) {
                // The filter tests the publish times where they lie, in table order, without
                // making texts of them.
                const auto passed =
                    rows->records->numbersContaining(request.column - 1, request.today, stop);
                // Going by position keeps the rows in their present order. passed is indexed by
                // row number: with order 4, 2, 7 and numbers 4 and 7 passing, positions becomes 0,
                // 2.
                for (int p = 0; p < basedOn && !passed.empty(); ++p) {
                    if (passed[size_t((*rows->order)[size_t(p)])])
                        positions.push_back(p);
                }
            }
            // A file that changed under the list leaves the order as it was and says so.
            failure = texts.failure();
            if (failure.isEmpty() && rows->records)
                failure = rows->records->damage();
            if (!stop && failure.isEmpty()) {
                // Positions mean something only within this snapshot, so they are turned into row
                // numbers, which applyOrder() takes.
                numbers->resize(positions.size());
                for (size_t i = 0; i < positions.size(); ++i)
                    (*numbers)[i] = (*rows->order)[positions[i]];
            }
        }
        // A stop that comes after the numbers were built still discards them.
        const bool complete = !stop && failure.isEmpty();
        // Let go here, with everything else that held it gone: the snapshot may be the last
        // owner of a large order.
        rows.reset();
        postToUi(this, [this, request, generation, basedOn, numbers, complete, failure] {
            finish(request, generation, basedOn, numbers, complete, failure);
        });
    });
    m_busy = true;
    m_running = task;
    m_startWorker(task);
}

void RowOrdering::finish(const Request& request, quint64 generation, int basedOn,
                         const std::shared_ptr<std::vector<int>>& numbers, bool complete,
                         const QString& failure)
{
    m_busy = false;
    m_running = nullptr;
    if (m_stopped)
        return;
    // A failure also empties the queue, so the waiting requests do not run against the same
    // records. One from a list cleared since is not reported.
    if (!failure.isEmpty() && generation == m_model.generation()) {
        m_waiting.clear();
        emit failed(failure);
    }
    if (complete && generation == m_model.generation()) {
        m_model.applyOrder(generation, std::move(*numbers), basedOn);
        if (request.sort)
            emit sorted(request.column, request.direction);
        else
            emit filtered();
    }
    // Started before m_busy is tested, so busyChanged(false) comes only when the queue has run
    // dry, not between two requests.
    startNext();
    if (!m_busy)
        emit busyChanged(false);
}
