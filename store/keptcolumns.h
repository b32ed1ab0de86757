#pragma once

#include "jet4/reader.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace store {

// A column kept in memory: its cells by table row, or, where few values repeat over many rows
// (categories, cities), each distinct value once and a two-byte index a row.
struct KeptColumn {
    jet4::ColumnCells cells;
    std::vector<std::uint16_t> valueOfRow; // empty: cells are by table row

    size_t cellOf(int row) const
    {
        return valueOfRow.empty() ? size_t(row) : valueOfRow[size_t(row)];
    }
    size_t memoryBytes() const
    {
        return cells.memoryBytes() + valueOfRow.capacity() * sizeof(std::uint16_t);
    }
};

// The columns of one table that are kept in memory, and the rule that picks them: a column
// statements test or order by is kept when its cells take at most a fifth of the file (a publish
// time, a category, a city: not a title), and as long as all kept columns together take at most
// three tenths. Each column is decided once. Thread-safe; looking a kept column up takes no lock.
class KeptColumns {
public:
    static constexpr double ShareOfFile = 0.2;
    static constexpr double TotalShareOfFile = 0.3;

    // keeps false: keep() keeps nothing, for a caller that runs one statement. found: columns
    // read while the table's rows were found, kept from the start where they fit.
    KeptColumns(std::shared_ptr<const jet4::Table> table, bool keeps,
                jet4::Database::FoundColumns found);

    // The column's kept cells, or null.
    const KeptColumn* find(int column) const
    {
        return m_kept[size_t(column)].load(std::memory_order_acquire);
    }
    // Decides the columns not decided yet and reads those kept in one pass over the file. A
    // column's size is guessed from a sample of its cells first.
    std::expected<void, jet4::Error> keep(std::span<const int> columns);
    // What the kept columns hold in memory.
    size_t memoryBytes() const;

private:
    // Keeps cells as column's kept form within the total share; false when they do not fit.
    bool keepCells(int column, jet4::ColumnCells cells);
    // Whether the column's cells, guessed from a sample, take more than its share of the file.
    std::expected<bool, jet4::Error> tooLarge(int column) const;
    double fileBytes() const;

    std::shared_ptr<const jet4::Table> m_table;
    bool m_keeps;
    mutable std::mutex m_lock; // for what follows
    std::vector<std::unique_ptr<const KeptColumn>> m_columns;
    size_t m_bytes = 0;
    std::vector<std::uint8_t> m_decided;
    std::unique_ptr<std::atomic<const KeptColumn*>[]> m_kept; // written under m_lock
};

} // namespace store
