#pragma once

#include "listing/resultrow.h"
#include "store/firstfailure.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace store {
class CellRows;
struct TableData;
} // namespace store

// The records one listing shows: the table snapshot its query read, where the six fields are in
// it, and the listing's rows as row numbers of that table, indexed by the listing's own row
// number ("Num"). Its rows never change, so the UI thread and workers share it; the only
// thing that does is the first read failure it keeps. Holding it keeps the snapshot alive.
class ListingRecords {
public:
    // Finds the six fields in the table (case-insensitively); the error names the first one
    // missing. rows are table row numbers in listing order.
    static std::expected<std::shared_ptr<const ListingRecords>, QString>
    make(std::shared_ptr<const store::TableData> table, std::vector<int> rows);

    int count() const { return int(m_rows.size()); }
    // The table row of the row numbered number, and how many rows the table has.
    int tableRow(int number) const { return m_rows[size_t(number)]; }
    int tableRowCount() const;
    // Appends the text of the row numbered number at sub-item subItem to out; the status is not
    // a record's and appends nothing. NULL reads as empty text.
    void appendText(int number, int subItem, QString& out) const;
    QString text(int number, int subItem) const;
    // The texts at subItem of the rows numbered numbers, read at once (from the file in file
    // order, where the table does not keep them) and appended to texts end to end, with where
    // each ends in ends. Reads nothing for the status. The store's message when the file
    // cannot be read.
    std::expected<void, QString> readTexts(std::span<const int> numbers, int subItem,
                                           QString& texts, std::vector<qsizetype>& ends) const;
    // The first failure a single-cell read of this listing met, or "": the file changed or is
    // damaged.
    QString damage() const;
    // Whether the text at subItem of each row contains needle, by number. The rows are tested in
    // table order, a block at a time, by two threads: where the table keeps the column, the texts
    // lie one after another and are searched where they lie. A row that cannot be read fails
    // the test and is noted as damage. Empty once stop is true.
    std::vector<std::uint8_t> numbersContaining(int subItem, QStringView needle,
                                                const std::atomic_bool& stop) const;

private:
    ListingRecords() = default;

    std::shared_ptr<const store::TableData> m_table;
    std::array<int, ResultRow::SubItemCount> m_columnOfSubItem{}; // -1 for the status
    std::vector<int> m_rows;
    mutable store::FirstFailure m_damage;
};
