#include "store/tabledata.h"

#include "base/halves.h"
#include "jet4/format.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace store {

namespace {

namespace fmt = jet4::format;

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

// How many rows a kept column's size is guessed from.
constexpr int kSampleRows = 4096;

// Every cell of the columns, read by two threads over the two halves of the table.
std::expected<std::vector<jet4::ColumnCells>, jet4::Error>
readWholeColumns(const jet4::Table& table, std::span<const int> columns)
{
    std::expected<std::vector<jet4::ColumnCells>, jet4::Error> halves[2];
    const int parts =
        base::inTwoHalves(table.rowCount, 100000, [&](int i, size_t begin, size_t end) {
            halves[i] = table.readRange(begin, end - begin, columns);
        });
    for (int i = 0; i < parts; ++i) {
        if (!halves[i])
            return std::unexpected(halves[i].error());
    }
    if (parts == 2) {
        for (size_t k = 0; k < halves[1]->size(); ++k)
            (*halves[0])[k].splice(std::move((*halves[1])[k]));
    }
    return std::move(halves[0]);
}

// The column as it is kept: through a dictionary where it has at most one distinct value in
// eight rows (and fewer than 65,536), as categories and cities have.
KeptColumn keptForm(jet4::ColumnCells cells)
{
    const size_t rows = cells.size();
    cells.shrinkToFit();
    if (cells.fixedWidth() > 0 || rows < 64)
        return {std::move(cells), {}};
    struct Hash {
        size_t operator()(const std::pair<std::string_view, std::uint8_t>& v) const
        {
            return std::hash<std::string_view>()(v.first) ^ v.second;
        }
    };
    // A value is its bytes and how they are read; NULL is a value of its own (encoding 0xFF).
    std::unordered_map<std::pair<std::string_view, std::uint8_t>, std::uint16_t, Hash> ids;
    const size_t limit = std::min<size_t>(rows / 8, 65535);
    std::vector<std::uint16_t> valueOfRow(rows);
    jet4::ColumnCells values;
    for (size_t r = 0; r < rows; ++r) {
        const auto bytes = cells.bytes(r);
        const bool null = cells.isNull(r);
        const std::pair key(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            null ? std::uint8_t(0xFF) : std::uint8_t(cells.encoding(r)));
        auto [at, added] = ids.try_emplace(key, std::uint16_t(ids.size()));
        if (added) {
            // Values that hardly repeat early on (publish times) will not repeat later.
            if (ids.size() > limit || (r >= 4096 && ids.size() > r / 8))
                return {std::move(cells), {}};
            if (null)
                values.appendNull();
            else
                values.appendBytes(bytes.data(), bytes.size(), cells.encoding(r));
        }
        valueOfRow[r] = at->second;
    }
    return {std::move(values), std::move(valueOfRow)};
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
    : name(std::move(tableName)), source(std::move(table)), m_keepsColumns(keepsColumns)
{
    for (const jet4::Column& c : source->columns) {
        columnNames.append(decodeStoredText(c.name, source->codePage));
        sortKinds.push_back(sortKindOf(c.type));
    }
    const size_t columns = source->columns.size();
    m_kept = std::make_unique<std::atomic<const KeptColumn*>[]>(columns);
    m_keepDecided.resize(columns);
    m_orders.resize(columns);
    for (auto& [column, cells] : found.cells) {
        m_keepDecided[size_t(column)] = 1;
        keepCells(column, std::move(cells));
    }
    for (int column : found.dropped)
        m_keepDecided[size_t(column)] = 1;
}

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

void TableData::appendText(int row, int column, QString& out) const
{
    if (auto read = readText(row, column, out); !read)
        m_damage.note(read.error());
}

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

std::optional<TextView> TableData::textView(int row, int column) const
{
    if (const KeptColumn* k = kept(column))
        return cellTextView(k->cells, k->cellOf(row), source->columns[size_t(column)]);
    return std::nullopt;
}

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
        std::vector<std::uint32_t> ascending(out.m_rows);
        if (!std::is_sorted(ascending.begin(), ascending.end())) {
            // Read in file order; row i's cells are then at its place in that order.
            std::vector<std::uint32_t> byRow(rows.size());
            std::iota(byRow.begin(), byRow.end(), 0u);
            std::sort(byRow.begin(), byRow.end(), [&](std::uint32_t a, std::uint32_t b) {
                return out.m_rows[a] < out.m_rows[b];
            });
            out.m_slots.resize(rows.size());
            for (size_t at = 0; at < byRow.size(); ++at) {
                ascending[at] = out.m_rows[byRow[at]];
                out.m_slots[byRow[at]] = std::uint32_t(at);
            }
        }
        for (std::uint32_t row : ascending) {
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
    if (!m_keepsColumns)
        return {};
    std::lock_guard lock(m_lock);
    const size_t rows = source->rowCount;
    const std::uint64_t fileBytes =
        std::uint64_t(source->file->pageCount()) * source->file->pageSize();
    std::vector<int> wanted;
    for (int column : columns) {
        if (m_keepDecided[size_t(column)]
            || std::find(wanted.begin(), wanted.end(), column) != wanted.end())
            continue;
        if (rows > size_t(kSampleRows)) {
            std::vector<std::uint32_t> sample(kSampleRows);
            for (int i = 0; i < kSampleRows; ++i)
                sample[size_t(i)] = std::uint32_t(rows * size_t(i) / kSampleRows);
            const int one[] = {column};
            const auto read = source->readRows(sample, one);
            if (!read)
                return std::unexpected(tableError(read.error()));
            // A flag byte and an end offset a cell, its bytes and at most a byte of padding.
            const jet4::ColumnCells& cells = read->front();
            double bytes = 0;
            for (size_t i = 0; i < cells.size(); ++i)
                bytes += double(cells.bytes(i).size()) + (cells.fixedWidth() > 0 ? 1 : 6);
            if (bytes / kSampleRows * double(rows) > double(fileBytes) * KeptShareOfFile) {
                m_keepDecided[size_t(column)] = 1;
                continue;
            }
        }
        wanted.push_back(column);
    }
    if (wanted.empty())
        return {};
    auto cells = readWholeColumns(*source, wanted);
    if (!cells)
        return std::unexpected(tableError(cells.error()));
    for (size_t k = 0; k < wanted.size(); ++k) {
        m_keepDecided[size_t(wanted[k])] = 1;
        keepCells(wanted[k], std::move((*cells)[k]));
    }
    return {};
}

bool TableData::keepCells(int column, jet4::ColumnCells cells) const
{
    auto kept = std::make_unique<const KeptColumn>(keptForm(std::move(cells)));
    const double fileBytes = double(source->file->pageCount()) * source->file->pageSize();
    if (double(m_keptBytes + kept->memoryBytes()) > KeptTotalShareOfFile * fileBytes)
        return false;
    m_keptBytes += kept->memoryBytes();
    m_keptColumns.push_back(std::move(kept));
    m_kept[size_t(column)].store(m_keptColumns.back().get(), std::memory_order_release);
    return true;
}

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
    std::lock_guard lock(m_lock);
    size_t total = source->memoryBytes();
    for (const auto& column : m_keptColumns)
        total += column->memoryBytes();
    for (const auto& order : m_orders)
        total += order ? order->memoryBytes() : 0;
    return total;
}

} // namespace store
