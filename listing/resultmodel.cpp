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

void RowsSnapshot::appendText(int position, int column, QString& out) const
{
    const int number = (*order)[position];
    if (column == 0)
        out += QString::number(number);
    else if (column == kStatusColumn)
        out += statusTexts.value(rows.empty() ? 0 : int(rows[number].status));
    else
        records->appendText(number, column - 1, out);
}

std::vector<int> RowsSnapshot::fileOrder() const
{
    // Table rows are unique within a listing: placing each position at its row sorts them in
    // one pass.
    std::vector<int> atRow(size_t(records ? records->tableRowCount() : 0), -1);
    for (int p = 0; p < count; ++p)
        atRow[size_t(records->tableRow((*order)[size_t(p)]))] = p;
    std::vector<int> walk;
    walk.reserve(size_t(count));
    for (int p : atRow) {
        if (p >= 0)
            walk.push_back(p);
    }
    return walk;
}

namespace {

constexpr int kBlockRows = 1 << 18; // rows scattered over the file share its pages

// The block a thread last read, for whichever BlockTexts it belongs to.
struct ReadBlock {
    quint64 serial = 0;
    int begin = 0;
    int end = 0;
    QString texts;
    std::vector<qsizetype> ends;
};

std::atomic<quint64> nextSerial{1};

} // namespace

BlockTexts::BlockTexts(std::shared_ptr<const RowsSnapshot> rows, int column,
                       std::shared_ptr<const std::vector<int>> walk)
    : m_rows(std::move(rows)), m_column(column), m_walk(std::move(walk)), m_serial(nextSerial++)
{}

void BlockTexts::appendText(int position, QString& out) const
{
    if (m_column == 0 || m_column == kStatusColumn) {
        m_rows->appendText(m_walk ? (*m_walk)[size_t(position)] : position, m_column, out);
        return;
    }
    thread_local ReadBlock block;
    thread_local std::vector<int> numbers;
    if (block.serial != m_serial || position < block.begin || position >= block.end) {
        block.serial = m_serial;
        block.begin = position;
        block.end = std::min(position + kBlockRows, m_rows->count);
        block.texts.resize(0);
        block.ends.clear();
        numbers.resize(size_t(block.end - block.begin));
        for (int i = block.begin; i < block.end; ++i)
            numbers[size_t(i - block.begin)] =
                (*m_rows->order)[size_t(m_walk ? (*m_walk)[size_t(i)] : i)];
        if (auto read = m_rows->records->readTexts(numbers, m_column - 1, block.texts, block.ends);
            !read) {
            m_failure.note(read.error());
            block.texts.resize(0);
            block.ends.assign(size_t(block.end - block.begin), 0);
        }
    }
    const size_t i = size_t(position - block.begin);
    const qsizetype start = i == 0 ? 0 : block.ends[i - 1];
    out.append(QStringView(block.texts).sliced(start, block.ends[i] - start));
}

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
        const QString decoded = decodedText(index.row());
        if (!decoded.isEmpty())
            return decoded;
    }
    return {};
}

QString ResultModel::decodedText(int position) const
{
    const std::uint32_t slot = listedRow((*m_order)[position]).decoded;
    return slot == 0 ? QString() : m_decodedTexts[slot - 1];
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
    const int number = (*m_order)[position];
    if (column == 0)
        return QString::number(number);
    if (column == kStatusColumn)
        return m_statusTexts[listedRow(number).status];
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

ResultRow ResultModel::row(int position) const
{
    ResultRow row;
    row.caption = text(position, 0);
    for (int s = 0; s < ResultRow::SubItemCount; ++s)
        row.sub[s] = text(position, s + 1);
    row.decodedText = decodedText(position);
    return row;
}

void ResultModel::clear()
{
    struct Old {
        std::shared_ptr<const ListingRecords> records;
        std::vector<ListedRow> rows;
        std::shared_ptr<std::vector<int>> order;
    } old;
    beginResetModel();
    old.records = std::exchange(m_records, nullptr);
    old.rows = std::exchange(m_rows, {});
    m_shown = 0;
    old.order = std::exchange(m_order, std::make_shared<std::vector<int>>());
    m_statusTexts = {kListedStatus};
    m_decodedTexts = {};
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
    const int first = rowCount();
    beginInsertRows({}, first, first + (count - from) - 1);
    std::vector<int>& order = ownOrder();
    for (int n = from; n < count; ++n)
        order.push_back(n);
    m_shown = count;
    if (!m_rows.empty())
        m_rows.resize(size_t(count));
    endInsertRows();
}

RowsSnapshot ResultModel::snapshot(bool withStatuses) const
{
    RowsSnapshot s;
    s.records = m_records;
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
    numbers.insert(numbers.end(), current.begin() + basedOn, current.end());
    beginResetModel();
    auto old = std::exchange(m_order, std::make_shared<std::vector<int>>(std::move(numbers)));
    endResetModel();
    base::freeOnPool(std::move(old));
}

bool ResultModel::setStatus(int position, const QString& status, const QString& decodedText)
{
    if (position < 0 || position >= rowCount())
        return false;
    qsizetype slot = m_statusTexts.indexOf(status);
    if (slot < 0) {
        m_statusTexts.append(status);
        slot = m_statusTexts.size() - 1;
    }
    // Rows own nothing until the first status is set: a listing alone needs no state a row.
    if (m_rows.empty())
        m_rows.resize(size_t(m_shown));
    ListedRow& row = m_rows[(*m_order)[position]];
    row.status = std::uint32_t(slot);
    // Only downloaded rows have a code's text, so the texts sit in a list of their own.
    if (decodedText.isEmpty()) {
        row.decoded = 0;
    } else {
        m_decodedTexts.append(decodedText);
        row.decoded = std::uint32_t(m_decodedTexts.size());
    }
    const QModelIndex cell = index(position, kStatusColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ToolTipRole});
    return true;
}

std::vector<int>& ResultModel::ownOrder()
{
    if (m_order.use_count() > 1) {
        auto copy = std::make_shared<std::vector<int>>();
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
