/*
 * Gives access to the cells of one table, taking each column from memory where it is kept and from
 * the file otherwise. Batch reads build a CellRows whose parts follow the requested column order,
 * whichever source each one came from; single-cell calls on a column that is not kept go through
 * the same path with one row. Sorted orders are worked out on demand and stored per column. Calls
 * that cannot return an error note it in m_damage, where damage() finds it.
 */
#include "store/tabledata.h"

#include "jet4/format.h"

#include <algorithm>
#include <numeric>

namespace store {

namespace {

namespace fmt = jet4::format;

// Types not listed sort as text.
SortKind sortKindOf(std::uint8_t type)
{
    switch (type) {
    case fmt::TypeByte:
    case fmt::TypeInteger:
    case fmt::TypeLong:
    case fmt::TypeMoney:
    case fmt::TypeFloat:
    case fmt::TypeDouble:
    case fmt::TypeNumeric:
    case fmt::TypeScaledNumeric:
    case fmt::TypeComplex:
    case fmt::TypeBigInt:
        return SortKind::Number;
    case fmt::TypeDateTime:
    case fmt::TypeExtDateTime:
        return SortKind::DateTime;
    default:
        return SortKind::Text;
    }
}

} // namespace

QString tableError(const jet4::Error& e)
{
    if (e.kind == jet4::Error::Kind::Damaged)
        return QStringLiteral("数据库文件已损坏：%1")
            .arg(QString::fromStdString(e.detail).trimmed());
    return QStringLiteral("数据库无法读取表：%1").arg(QString::fromStdString(e.detail));
}

TableData::TableData(QString tableName, std::shared_ptr<const jet4::Table> table, bool keepsColumns,
                     jet4::Database::FoundColumns found)
    : name(std::move(tableName)), source(std::move(table)),
      m_kept(source, keepsColumns, std::move(found))
{
    for (const jet4::Column& c : source->columns) {
        columnNames.append(decodeStoredText(c.name, source->codePage));
        sortKinds.push_back(sortKindOf(c.type));
    }
    // One empty slot per column; sortedOrder fills them. columnNames, sortKinds and m_orders all
    // share the index of source->columns.
    m_orders.resize(source->columns.size());
}

// Tries the cheapest source first: the kept cells, then the table's own null information, and a
// real read only for a calculated column. If that read fails the cell counts as NULL and the
// damage is noted.
bool TableData::isNull(int row, int column) const
{
    if (const KeptColumn* k = kept(column))
        return k->cells.isNull(k->cellOf(row));
    // A calculated value is NULL by what its wrapper holds, which only reading it tells.
    if (!source->columns[size_t(column)].calculated)
        return source->isNull(size_t(row), column);
    const int rows[] = {row};
    const int columns[] = {column};
    const auto read = readRows(rows, columns);
    if (!read) {
        m_damage.note(read.error());
        return true;
    }
    return read->isNull(0, 0);
}

// On failure out is left as it was, so the caller sees an empty addition and has to ask damage()
// to tell it from an empty cell.
void TableData::appendText(int row, int column, QString& out) const
{
    if (auto read = readText(row, column, out); !read)
        m_damage.note(read.error());
}

// A column that is not kept costs a separate read per call. For many cells, readRange or readRows
// fetches them together.
std::expected<void, QString> TableData::readText(int row, int column, QString& out) const
{
    if (const KeptColumn* k = kept(column)) {
        appendCellText(out, k->cells, k->cellOf(row), source->columns[size_t(column)],
                       source->codePage);
        return {};
    }
    const int rows[] = {row};
    const int columns[] = {column};
    const auto read = readRows(rows, columns);
    if (!read)
        return std::unexpected(read.error());
    read->appendText(0, 0, out);
    return {};
}

// Does not read the file: nullopt means the column is not kept, and readText can still supply the
// text.
std::optional<TextView> TableData::textView(int row, int column) const
{
    if (const KeptColumn* k = kept(column))
        return cellTextView(k->cells, k->cellOf(row), source->columns[size_t(column)]);
    return std::nullopt;
}

// Leaves a gap for each column that must be read. For columns 4, 1 and 7 with only 1 kept, the
// parts are null, kept, null and fromFile is 4, 7. takeRead then fills the gaps in the same order.
// The parts point into source and the kept cells, so a CellRows must not outlive them.
void TableData::addParts(CellRows& out, std::span<const int> columns,
                         std::vector<int>& fromFile) const
{
    for (int c : columns) {
        const KeptColumn* k = kept(c);
        out.m_parts.push_back({k ? &k->cells : nullptr, &source->columns[size_t(c)], k});
        if (!k)
            fromFile.push_back(c);
    }
}

void CellRows::takeRead(std::vector<jet4::ColumnCells> read)
{
    // Stored before the addresses are taken, because the parts point at the elements of m_read.
    m_read = std::move(read);
    size_t next = 0;
    for (Part& p : m_parts) {
        if (!p.kept)
            p.cells = &m_read[next++];
    }
}

std::expected<CellRows, QString> TableData::readRange(int first, int count,
                                                      std::span<const int> columns) const
{
    CellRows out;
    out.m_count = size_t(count);
    out.m_first = first;
    out.m_codePage = source->codePage;
    std::vector<int> fromFile;
    addParts(out, columns, fromFile);
    // When every column is kept, the file is not touched.
    if (!fromFile.empty()) {
        auto read = source->readRange(size_t(first), size_t(count), fromFile);
        if (!read)
            return std::unexpected(tableError(read.error()));
        out.takeRead(std::move(*read));
    }
    return out;
}

std::expected<CellRows, QString> TableData::readRows(std::span<const int> rows,
                                                     std::span<const int> columns) const
{
    CellRows out;
    out.m_count = rows.size();
    out.m_codePage = source->codePage;
    out.m_rows.assign(rows.begin(), rows.end());
    std::vector<int> fromFile;
    addParts(out, columns, fromFile);
    if (!fromFile.empty()) {
        // Rows may come in any order and may repeat; the reader is given them ascending. If they
        // already are, m_slots stays empty.
        std::vector<std::uint32_t> ascending(out.m_rows);
        if (!std::is_sorted(ascending.begin(), ascending.end())) {
            // Read in file order; row i's cells are then at its place in that order.
            std::vector<std::uint32_t> byRow(rows.size());
            std::iota(byRow.begin(), byRow.end(), 0u);
            std::sort(byRow.begin(), byRow.end(), [&](std::uint32_t a, std::uint32_t b) {
                return out.m_rows[a] < out.m_rows[b];
            });
            // Rows 7, 2, 5 give byRow 1, 2, 0 and ascending 2, 5, 7. m_slots becomes 2, 0, 1: the
            // cells of the first requested row, 7, are at place 2 of what was read.
            out.m_slots.resize(rows.size());
            for (size_t at = 0; at < byRow.size(); ++at) {
                ascending[at] = out.m_rows[byRow[at]];
                out.m_slots[byRow[at]] = std::uint32_t(at);
            }
        }
        for (std::uint32_t row : ascending) {
            // A negative row has become a very large number by the conversion to unsigned, so this
            // one test refuses it too.
            if (row >= source->rowCount)
                return std::unexpected(
                    QStringLiteral("数据库表 %1 中没有第 %2 行").arg(name).arg(row));
        }
        auto read = source->readRows(ascending, fromFile);
        if (!read)
            return std::unexpected(tableError(read.error()));
        out.takeRead(std::move(*read));
    }
    return out;
}

std::expected<void, QString> TableData::keep(std::span<const int> columns) const
{
    if (auto kept = m_kept.keep(columns); !kept)
        return std::unexpected(tableError(kept.error()));
    return {};
}

// The pointer belongs to this object. If the order already exists, first is not called, so a
// caller must be ready to take its rows from the result instead.
std::expected<const SortedOrder*, QString>
TableData::sortedOrder(int column, const SortedOrder::FirstRows* first) const
{
    // The order's column is kept as well where it is small: the today filter tests it.
    const int one[] = {column};
    if (auto kept = keep(one); !kept)
        return std::unexpected(kept.error());
    {
        std::lock_guard lock(m_lock);
        if (const auto& order = m_orders[size_t(column)])
            return order.get();
    }
    // Worked out without the lock: first may wait on another thread, and keep() must not wait
    // for a sort. Two threads that both find no order both work it out; the first one stays.
    auto made = SortedOrder::of(*this, column, first);
    if (!made)
        return std::unexpected(made.error());
    std::lock_guard lock(m_lock);
    auto& order = m_orders[size_t(column)];
    // Another thread may have filled the slot meanwhile. Replacing its order would leave the
    // pointer already handed out dangling, so the later result is dropped.
    if (!order)
        order = std::make_unique<const SortedOrder>(std::move(*made));
    return order.get();
}

QString TableData::damage() const
{
    return m_damage.message();
}

size_t TableData::memoryBytes() const
{
    size_t total = source->memoryBytes() + m_kept.memoryBytes();
    // Guards m_orders, which sortedOrder may be filling on another thread.
    std::lock_guard lock(m_lock);
    for (const auto& order : m_orders)
        total += order ? order->memoryBytes() : 0;
    return total;
}

} // namespace store
