#include "listing/Unitchaxun.h"

#include "base/uicall.h"
#include "store/query.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// A batch of rows should cost the UI thread about this much, so that it paints and answers
// input between batches; the first batch is small so that the first rows show at once.
constexpr qint64 kBatchNanoseconds = 8'000'000;
constexpr int kFirstBatch = 64;

int nextBatchSize(int batch, qint64 spentNanoseconds)
{
    const double scaled = spentNanoseconds > 0
                              ? double(batch) * kBatchNanoseconds / double(spentNanoseconds)
                              : double(batch) * 4;
    return int(std::clamp(scaled, std::max(1.0, batch / 2.0), batch * 4.0));
}

} // namespace

ListingWorker::ListingWorker(QObject* ui, ListingHooks hooks, ListingStore store,
                             Statement statement)
    : m_ui(ui), m_hooks(std::move(hooks)), m_store(store), m_statement(std::move(statement))
{}

bool ListingWorker::change(const std::function<void()>& fn)
{
    auto state = m_state;
    return runOnUi(
        m_ui,
        [&fn, state] {
            if (!state->superseded)
                fn();
        },
        state->closing);
}

void ListingWorker::giveButtonBack(ListingButton button)
{
    if (m_buttonGiven)
        return;
    m_buttonGiven = true;
    // Even a superseded listing gives its button back; the window counts who holds it.
    runOnUi(
        m_ui, [this, button] { m_hooks.setButtonEnabled(button, true); }, m_state->closing);
}

void ListingWorker::runListing(const Behaviour& behaviour)
{
    const ListingButton button = behaviour.disables;
    bool disabled = false;
    if (!change([&] {
            m_hooks.clearRows();
            m_hooks.setButtonEnabled(button, false);
            disabled = true;
        })) {
        return; // closing
    }
    if (!disabled) {
        m_buttonGiven = true; // superseded before it started: it never took the button
        return;
    }

    // One listing at a time on the query, until it has taken the records of its result.
    std::unique_lock lock(m_store.lock);
    store::Query& query = m_store.query;
    const auto finish = [&] {
        if (lock.owns_lock())
            lock.unlock();
        giveButtonBack(button);
    };
    if (m_state->superseded)
        return finish();

    // A first listing of a large table shows its first rows while the rest is worked out.
    int shown = 0;
    const auto firstRows = [&](const std::shared_ptr<const store::TableData>& table,
                               const std::vector<int>& rows) {
        auto first = ListingRecords::make(table, rows);
        if (!first || m_state->superseded)
            return; // the whole result says what is wrong
        change([&] {
            m_hooks.setRecords(*first);
            m_hooks.showRows(int(rows.size()), false);
        });
        shown = int(rows.size());
        if (behaviour.enablesAfterFirstRow)
            giveButtonBack(button);
    };
    if (auto opened = openStatement(query, m_statement, firstRows); !opened) {
        change([&] {
            if (shown > 0)
                m_hooks.clearRows(); // rows shown early are not the result of a failed statement
            m_hooks.error(opened.error());
        });
        return finish();
    }
    if (query.isEmpty()) {
        change([&] { m_hooks.notice(kNoticeCaption, kNoRecordsText); });
        return finish();
    }

    auto records = ListingRecords::make(query.snapshot(), query.resultRows());
    if (!records) {
        // A table without one of the fields is not ours; listing it would show gaps.
        change([&] { m_hooks.error(records.error()); });
        query.close();
        return finish();
    }
    // The records hold all the listing needs from here on; the query is free for the next.
    if (behaviour.closesQueryAtEnd)
        query.close();
    lock.unlock();

    const int count = (*records)->count();
    // Rows shown early count as steps already taken.
    if (behaviour.stepsProgress)
        change([&] { m_hooks.startProgress(count - 1, shown); });
    change([&] { m_hooks.setRecords(*records); });
    records->reset();
    showRows(shown, count, behaviour);
    if (behaviour.fillsProgressAtEnd)
        change([&] { m_hooks.fillProgress(); });
    finish();
}

void ListingWorker::showRows(int shown, int count, const Behaviour& behaviour)
{
    int batch = shown > 0 ? kFirstBatch * 4 : kFirstBatch;
    while (shown < count && !m_state->superseded) {
        const int upTo = shown + std::min(batch, count - shown);
        qint64 spent = 0;
        const bool ran = change([&] {
            QElapsedTimer timer;
            timer.start();
            m_hooks.showRows(upTo, behaviour.stepsProgress);
            spent = timer.nsecsElapsed();
        });
        if (!ran)
            return; // closing
        if (shown == 0 && behaviour.enablesAfterFirstRow)
            giveButtonBack(behaviour.disables);
        shown = upTo;
        batch = nextBatchSize(batch, spent);
    }
}

chaxun::chaxun(QObject* ui, ListingHooks hooks, ListingStore store, const QString& keyword)
    : ListingWorker(ui, std::move(hooks), store, keywordStatement(keyword))
{}

void chaxun::run()
{
    runListing({.disables = ListingButton::Today,
                .stepsProgress = false,
                .fillsProgressAtEnd = false,
                .enablesAfterFirstRow = false,
                .closesQueryAtEnd = true});
}

fenlei::fenlei(QObject* ui, ListingHooks hooks, ListingStore store, const QString& category)
    : ListingWorker(ui, std::move(hooks), store, categoryStatement(category))
{}

void fenlei::run()
{
    runListing({.disables = ListingButton::Today,
                .stepsProgress = true,
                .fillsProgressAtEnd = true,
                .enablesAfterFirstRow = false,
                .closesQueryAtEnd = true});
}

jinri::jinri(QObject* ui, ListingHooks hooks, ListingStore store, const QString& today)
    : ListingWorker(ui, std::move(hooks), store, todayStatement(today))
{}

void jinri::run()
{
    runListing({.disables = ListingButton::Search,
                .stepsProgress = true,
                .fillsProgressAtEnd = false,
                .enablesAfterFirstRow = true,
                .closesQueryAtEnd = false});
}
