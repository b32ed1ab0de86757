#include "listing/Unitchaxun.h"

#include "listing/uicall.h"
#include "store/query.h"

#include <array>

namespace {

// The fields of a row, in the order of its sub-items; the status goes in between.
const std::array<QString, 6> kFieldNames = {
    QStringLiteral("wxqjianjie"), QStringLiteral("wxqfabu"),   QStringLiteral("wxqlist"),
    QStringLiteral("wxqcity"),    QStringLiteral("wxqimgweb"), QStringLiteral("wxqyuan"),
};
constexpr std::array<int, 6> kSubItemOfField = {
    ResultRow::Title,    ResultRow::Published, ResultRow::Category,
    ResultRow::City,     ResultRow::ImageUrl,  ResultRow::Source,
};

} // namespace

ListingWorker::ListingWorker(QObject* ui, ListingHooks hooks, ListingStore store,
                             Statement statement)
    : m_ui(ui), m_hooks(std::move(hooks)), m_store(store), m_statement(std::move(statement))
{
}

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
    runOnUi(m_ui, [this, button] { m_hooks.setButtonEnabled(button, true); }, m_state->closing);
}

void ListingWorker::pushRow(ResultRow row, bool stepProgress)
{
    bool post = false;
    {
        std::lock_guard lock(m_state->pendingLock);
        m_state->pending.push_back(std::move(row));
        post = !std::exchange(m_state->flushQueued, true);
    }
    if (!post)
        return;
    auto state = m_state;
    auto addRows = m_hooks.addRows;
    postToUi(m_ui, [state, addRows, stepProgress] {
        std::vector<ResultRow> rows;
        {
            std::lock_guard lock(state->pendingLock);
            rows.swap(state->pending);
            state->flushQueued = false;
        }
        if (!state->superseded)
            addRows(std::move(rows), stepProgress);
    });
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

    // One listing at a time on the query; a superseded one lets go between rows.
    std::unique_lock lock(m_store.lock);
    store::Query& query = m_store.query;
    const auto finish = [&] {
        lock.unlock();
        giveButtonBack(button);
    };
    if (m_state->superseded)
        return finish();

    query.close();
    query.clearSql();
    query.setSql(m_statement.sql);
    for (const auto& [name, value] : m_statement.parameters)
        query.setParameter(name, value);
    if (auto opened = query.open(); !opened) {
        change([&] { m_hooks.error(opened.error()); });
        return finish();
    }
    if (query.isEmpty()) {
        change([&] { m_hooks.notice(kNoticeCaption, kNoRecordsText); });
        return finish();
    }

    const QStringList columns = query.columnNames();
    std::array<int, 6> fieldColumn{};
    for (size_t f = 0; f < kFieldNames.size(); ++f) {
        fieldColumn[f] = -1;
        for (int c = 0; c < columns.size(); ++c) {
            if (columns[c].compare(kFieldNames[f], Qt::CaseInsensitive) == 0)
                fieldColumn[f] = c;
        }
        if (fieldColumn[f] < 0) {
            // A table without one of the fields is not ours; listing it would show gaps.
            const QString message = QStringLiteral("数据库表 erweima 中没有列：") + kFieldNames[f];
            change([&] { m_hooks.error(message); });
            query.close();
            return finish();
        }
    }

    const int count = query.recordCount();
    if (behaviour.stepsProgress)
        change([&] { m_hooks.startProgress(count - 1); });
    for (int n = 0; n < count && !query.isEmpty() && !m_state->superseded; ++n) {
        ResultRow row;
        row.caption = QString::number(n);
        for (size_t f = 0; f < kFieldNames.size(); ++f)
            row.sub[kSubItemOfField[f]] = query.valueAt(fieldColumn[f]).value_or(QString());
        row.sub[ResultRow::Status] = kListedStatus;
        pushRow(std::move(row), behaviour.stepsProgress);
        query.next();
        if (n == 0 && behaviour.enablesAfterFirstRow)
            giveButtonBack(button);
    }
    if (behaviour.fillsProgressAtEnd)
        change([&] { m_hooks.fillProgress(); });
    if (behaviour.closesQueryAtEnd)
        query.close();
    // Waits for the UI thread, so every row is shown by the time the listing ends.
    runOnUi(m_ui, [] {}, m_state->closing);
    finish();
}

chaxun::chaxun(QObject* ui, ListingHooks hooks, ListingStore store, const QString& keyword)
    : ListingWorker(ui, std::move(hooks), store, keywordStatement(keyword))
{
}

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
{
}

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
{
}

void jinri::run()
{
    runListing({.disables = ListingButton::Search,
                .stepsProgress = true,
                .fillsProgressAtEnd = false,
                .enablesAfterFirstRow = true,
                .closesQueryAtEnd = false});
}
