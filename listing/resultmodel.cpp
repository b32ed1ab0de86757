/*
 * Answers a table view through one indirection: a position indexes m_order, which yields a row
 * number, and that number finds the texts in the records and the status in m_rows. Sorting,
 * filtering and appending therefore touch m_order alone, and a row keeps its status wherever it
 * moves. Workers share m_order through snapshot(), so in-place changes go through ownOrder(),
 * while applyOrder() and clear() swap in a new vector. A listing starts with setRecords() and
 * grows by showUpTo().
 */
#include "listing/resultmodel.h"

#include "base/freeonpool.h"

#include <array>
#include <atomic>

namespace {

const std::array<QString, ResultModel::ColumnCount> kCaptions = {
    QStringLiteral("Num"),  QStringLiteral("标题"), QStringLiteral("发布时间"),
    QStringLiteral("类型"), QStringLiteral("城市"), QStringLiteral("二维码"),
    QStringLiteral("状态"), QStringLiteral("来源"),
};

constexpr int kStatusColumn = 1 + ResultRow::Status;

} // namespace

ResultModel::ResultModel(QObject* parent)
    : QAbstractTableModel(parent),
      m_order(std::make_shared<std::vector<int>>()), m_statusTexts{kListedStatus}
{}

ResultModel::~ResultModel() = default;

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_order->size());
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::ToolTipRole && index.column() == kStatusColumn) {
        if (const Decoded* decoded = decodedAt(index.row()))
            return decoded->savedNote.isEmpty() ? decoded->text
                                                : decoded->savedNote + u'\n' + decoded->text;
    }
    return {};
}

QString ResultModel::decodedText(int position) const
{
    const Decoded* decoded = decodedAt(position);
    return decoded ? decoded->text : QString();
}

QString ResultModel::firstSaved(int position) const
{
    const Decoded* decoded = decodedAt(position);
    return decoded ? decoded->firstSaved : QString();
}

// Through m_decoded's growth the pointer goes stale, so it holds only until the next setStatus()
// or clear(); callers copy the strings at once.
const ResultModel::Decoded* ResultModel::decodedAt(int position) const
{
    const std::uint32_t slot = listedRow((*m_order)[position]).decoded;
    return slot == 0 ? nullptr : &m_decoded[slot - 1];
}

QString ResultModel::damage() const
{
    return m_records ? m_records->damage() : QString();
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= ColumnCount)
        return {};
    return kCaptions[section];
}

QString ResultModel::text(int position, int column) const
{
    // Numbers start at 0 and stay with the row: after a sort, position 0 may show "Num" 57.
    const int number = (*m_order)[position];
    if (column == 0)
        return QString::number(number);
    if (column == kStatusColumn)
        return m_statusTexts[listedRow(number).status];
    // Damage can only be known after the read, so it is asked for here, and no longer once it has
    // been reported.
    QString out = m_records->text(number, column - 1);
    if (!m_damageReported) {
        if (const QString why = damage(); !why.isEmpty()) {
            // Said once the paint or action that met it is over, never from inside it.
            m_damageReported = true;
            // Not said once the list has been cleared meanwhile (by another report, say).
            QMetaObject::invokeMethod(
                const_cast<ResultModel*>(this),
                [this, why, generation = m_generation] {
                    if (generation == m_generation)
                        emit const_cast<ResultModel*>(this)->recordsDamaged(why);
                },
                Qt::QueuedConnection);
        }
    }
    return out;
}

void ResultModel::clear()
{
    struct Old {
        std::shared_ptr<const ListingRecords> records;
        std::vector<ListedRow> rows;
        std::shared_ptr<std::vector<int>> order;
    } old;
    // The members are emptied between the reset calls, but the old contents are only moved aside,
    // so the UI thread does not wait while millions of entries are freed.
    beginResetModel();
    old.records = std::exchange(m_records, nullptr);
    old.rows = std::exchange(m_rows, {});
    m_shown = 0;
    // m_order is never null: rowCount() and the others dereference it unchecked.
    old.order = std::exchange(m_order, std::make_shared<std::vector<int>>());
    // Index 0 must be kListedStatus, because a default ListedRow has status 0.
    m_statusTexts = {kListedStatus};
    m_decoded = {};
    m_damageReported = false;
    ++m_generation;
    endResetModel();
    base::freeOnPool(std::move(old));
}

void ResultModel::setRecords(std::shared_ptr<const ListingRecords> records)
{
    m_records = std::move(records);
    // Reserved whole, so listing never moves what is already listed.
    const size_t total = m_records ? size_t(m_records->count()) : 0;
    // After a filter the order can be shorter than m_shown. The unsigned difference then wraps and
    // the sum wraps back: 3 kept, 10 shown and 20 in total reserve 3 - 10 + 20 = 13.
    ownOrder().reserve(m_order->size() - size_t(m_shown) + total);
}

void ResultModel::showUpTo(int count)
{
    const int from = shownCount();
    if (!m_records)
        return;
    count = std::min(count, m_records->count());
    if (count <= from)
        return;
    // New rows go in at rowCount(), not at their number. With 10 shown, 3 kept by a filter and
    // count 15, the numbers 10 to 14 take positions 3 to 7.
    const int first = rowCount();
    beginInsertRows({}, first, first + (count - from) - 1);
    std::vector<int>& order = ownOrder();
    for (int n = from; n < count; ++n)
        order.push_back(n);
    m_shown = count;
    // m_rows is either empty or has m_shown entries; listedRow() and setStatus() index it by
    // number on that basis.
    if (!m_rows.empty())
        m_rows.resize(size_t(count));
    endInsertRows();
}

RowsSnapshot ResultModel::snapshot(bool withStatuses) const
{
    RowsSnapshot s;
    s.records = m_records;
    // Shared, not copied: a later append finds the second owner in ownOrder() and writes to a copy
    // instead.
    s.order = m_order;
    s.count = rowCount();
    if (withStatuses) {
        s.rows = m_rows;
        s.statusTexts = m_statusTexts;
    }
    return s;
}

void ResultModel::applyOrder(quint64 generation, std::vector<int> numbers, int basedOn)
{
    if (generation != m_generation || basedOn > rowCount())
        return;
    const std::vector<int>& current = *m_order;
    const size_t stillToList = m_records ? size_t(m_records->count() - shownCount()) : 0;
    numbers.reserve(numbers.size() + (current.size() - size_t(basedOn)) + stillToList);
    // Rows appended while the worker ran are kept. With basedOn 10 and 12 rows now, the entries at
    // positions 10 and 11 follow the worker's numbers.
    numbers.insert(numbers.end(), current.begin() + basedOn, current.end());
    beginResetModel();
    auto old = std::exchange(m_order, std::make_shared<std::vector<int>>(std::move(numbers)));
    endResetModel();
    base::freeOnPool(std::move(old));
}

bool ResultModel::setStatus(int position, const QString& status, const QString& decodedText,
                            const QString& savedNote, const QString& firstSaved)
{
    if (position < 0 || position >= rowCount())
        return false;
    // A linear search, which suits the handful of distinct statuses a list has.
    qsizetype slot = m_statusTexts.indexOf(status);
    if (slot < 0) {
        m_statusTexts.append(status);
        slot = m_statusTexts.size() - 1;
    }
    // Rows own nothing until the first status is set: a listing alone needs no state a row.
    if (m_rows.empty())
        m_rows.resize(size_t(m_shown));
    // Indexed by number, which after a filter can exceed rowCount(); hence the sizing by m_shown
    // above.
    ListedRow& row = m_rows[(*m_order)[position]];
    row.status = std::uint32_t(slot);
    // Only downloaded rows have a code's text, so the texts sit in a list of their own.
    if (decodedText.isEmpty()) {
        row.decoded = 0;
    } else {
        m_decoded.push_back({decodedText, savedNote, firstSaved});
        // Taken after the push, so the first code gets 1 and decodedAt() reads entry 0; 0 stays
        // free for "none".
        row.decoded = std::uint32_t(m_decoded.size());
    }
    const QModelIndex cell = index(position, kStatusColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ToolTipRole});
    return true;
}

std::vector<int>& ResultModel::ownOrder()
{
    if (m_order.use_count() > 1) {
        auto copy = std::make_shared<std::vector<int>>();
        // A plain vector copy would lose the spare capacity that setRecords() and applyOrder()
        // reserved for rows still to come.
        copy->reserve(m_order->capacity());
        copy->assign(m_order->begin(), m_order->end());
        m_order = std::move(copy);
    } else {
        // Pairs with the release in the snapshot's last owner letting go on another thread:
        // its reads are done before this thread writes.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *m_order;
}
