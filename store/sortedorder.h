#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>

#include <QString>
#include <vector>

namespace store {

struct TableData;

// Every row of a table in ascending order of one column, rows with equal values in table
// order. NULL comes before every value. Worked out once per table and column.
class SortedOrder {
public:
    // The first rows of the order, handed over as soon as they are known: before the rest is
    // sorted, which on a large table takes most of the time.
    struct FirstRows {
        bool descending = false;
        size_t count = 0;
        // The first count rows (or all, if fewer), in the order forEach(descending) gives them.
        std::function<void(std::vector<int> rows)> take;
    };

    // first, when given, gets the order's first rows early.
    static std::expected<SortedOrder, QString> of(const TableData& table, int column,
                                                  const FirstRows* first = nullptr);

    size_t memoryBytes() const;

    // Calls fn(row) for every row, ascending, or descending with equal values still in table
    // order.
    template <typename Fn> void forEach(bool descending, Fn&& fn) const
    {
        if (!descending) {
            for (std::uint32_t row : m_rows)
                fn(int(row));
            return;
        }
        size_t end = m_rows.size();
        while (end > 0) {
            std::size_t begin = end - 1;
            while (begin > 0 && !m_groupStart[begin])
                --begin;
            for (std::size_t i = begin; i < end; ++i)
                fn(int(m_rows[i]));
            end = begin;
        }
    }

private:
    std::vector<std::uint32_t> m_rows;
    std::vector<bool> m_groupStart; // the row at i has a greater value than the one before
};

} // namespace store
