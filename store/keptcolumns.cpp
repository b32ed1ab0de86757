#include "store/keptcolumns.h"

#include "base/halves.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace store {

namespace {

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

KeptColumns::KeptColumns(std::shared_ptr<const jet4::Table> table, bool keeps,
                         jet4::Database::FoundColumns found)
    : m_table(std::move(table)), m_keeps(keeps)
{
    const size_t columns = m_table->columns.size();
    m_kept = std::make_unique<std::atomic<const KeptColumn*>[]>(columns);
    m_decided.resize(columns);
    for (auto& [column, cells] : found.cells) {
        m_decided[size_t(column)] = 1;
        keepCells(column, std::move(cells));
    }
    for (int column : found.dropped)
        m_decided[size_t(column)] = 1;
}

double KeptColumns::fileBytes() const
{
    return double(m_table->file->pageCount()) * m_table->file->pageSize();
}

std::expected<bool, jet4::Error> KeptColumns::tooLarge(int column) const
{
    const size_t rows = m_table->rowCount;
    if (rows <= size_t(kSampleRows))
        return false;
    std::vector<std::uint32_t> sample(kSampleRows);
    for (int i = 0; i < kSampleRows; ++i)
        sample[size_t(i)] = std::uint32_t(rows * size_t(i) / kSampleRows);
    const int one[] = {column};
    const auto read = m_table->readRows(sample, one);
    if (!read)
        return std::unexpected(read.error());
    // A flag byte and an end offset a cell, its bytes and at most a byte of padding.
    const jet4::ColumnCells& cells = read->front();
    double bytes = 0;
    for (size_t i = 0; i < cells.size(); ++i)
        bytes += double(cells.bytes(i).size()) + (cells.fixedWidth() > 0 ? 1 : 6);
    return bytes / kSampleRows * double(rows) > fileBytes() * ShareOfFile;
}

std::expected<void, jet4::Error> KeptColumns::keep(std::span<const int> columns)
{
    if (!m_keeps)
        return {};
    std::lock_guard lock(m_lock);
    std::vector<int> wanted;
    for (int column : columns) {
        if (m_decided[size_t(column)]
            || std::find(wanted.begin(), wanted.end(), column) != wanted.end())
            continue;
        const auto large = tooLarge(column);
        if (!large)
            return std::unexpected(large.error());
        if (*large) {
            m_decided[size_t(column)] = 1;
            continue;
        }
        wanted.push_back(column);
    }
    if (wanted.empty())
        return {};
    auto cells = readWholeColumns(*m_table, wanted);
    if (!cells)
        return std::unexpected(cells.error());
    for (size_t k = 0; k < wanted.size(); ++k) {
        m_decided[size_t(wanted[k])] = 1;
        keepCells(wanted[k], std::move((*cells)[k]));
    }
    return {};
}

bool KeptColumns::keepCells(int column, jet4::ColumnCells cells)
{
    auto kept = std::make_unique<const KeptColumn>(keptForm(std::move(cells)));
    if (double(m_bytes + kept->memoryBytes()) > TotalShareOfFile * fileBytes())
        return false;
    m_bytes += kept->memoryBytes();
    m_columns.push_back(std::move(kept));
    m_kept[size_t(column)].store(m_columns.back().get(), std::memory_order_release);
    return true;
}

size_t KeptColumns::memoryBytes() const
{
    std::lock_guard lock(m_lock);
    size_t total = 0;
    for (const auto& column : m_columns)
        total += column->memoryBytes();
    return total;
}

} // namespace store
