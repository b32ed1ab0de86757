#pragma once

#include "jet4/reader.h"
#include "store/firstfailure.h"
#include "store/keptcolumns.h"
#include "store/sortedorder.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace store {

// How a column orders: text case-insensitively, numbers numerically, date/times chronologically
// (their "yyyy-mm-dd hh:mm:ss" text already sorts that way).
enum class SortKind { Text, Number, DateTime };

// A name as the file stores it, as text; codePage is the file's, for Jet 3 names.
QString decodeStoredText(const jet4::StoredText& text, std::uint16_t codePage);

// A text cell as the table keeps it, viewed in place.
using TextView = std::variant<QLatin1StringView, QStringView>;

// The text of cell i of cells, a cell of column; NULL reads as "". codePage is the file's.
void appendCellText(QString& out, const jet4::ColumnCells& cells, size_t i,
                    const jet4::Column& column, std::uint16_t codePage);
// Cell i viewed in place when it is Latin-1 or UTF-16 text; nullopt for NULL and for cells
// appendCellText has to decode (numbers, dates, Jet 3 code page text).
std::optional<TextView> cellTextView(const jet4::ColumnCells& cells, size_t i,
                                     const jet4::Column& column);

struct TableData;

// The cells of some rows and columns of a table, for work that goes over many rows at once:
// columns the table keeps are referred to, the others were read from the file into it. Row i
// is the i-th row asked for, column k the k-th column asked for. Holds no reference to the
// table: keep the table while it is used.
class CellRows {
public:
    // Move-only: the parts point into the cells it read, which a move keeps where they are.
    CellRows() = default;
    CellRows(CellRows&&) = default;
    CellRows& operator=(CellRows&&) = default;
    CellRows(const CellRows&) = delete;
    CellRows& operator=(const CellRows&) = delete;

    size_t rowCount() const { return m_count; }
    // The table row of row i.
    int tableRow(size_t i) const { return m_rows.empty() ? m_first + int(i) : int(m_rows[i]); }
    bool isNull(size_t i, int k) const { return part(k).cells->isNull(cellOf(i, k)); }
    std::optional<TextView> textView(size_t i, int k) const
    {
        return cellTextView(*part(k).cells, cellOf(i, k), *part(k).column);
    }
    void appendText(size_t i, int k, QString& out) const
    {
        appendCellText(out, *part(k).cells, cellOf(i, k), *part(k).column, m_codePage);
    }

private:
    friend struct TableData;
    struct Part {
        const jet4::ColumnCells* cells = nullptr;
        const jet4::Column* column = nullptr;
        const KeptColumn* kept = nullptr; // the cells are a kept column's
    };
    const Part& part(int k) const { return m_parts[size_t(k)]; }
    // The cells read from the file for the parts not kept, in their order.
    void takeRead(std::vector<jet4::ColumnCells> read);
    size_t cellOf(size_t i, int k) const
    {
        if (const KeptColumn* kept = part(k).kept)
            return kept->cellOf(tableRow(i));
        return m_slots.empty() ? i : m_slots[i];
    }

    size_t m_count = 0;
    int m_first = 0;
    std::vector<std::uint32_t> m_rows;  // empty: rows m_first, m_first + 1, ...
    std::vector<std::uint32_t> m_slots; // read cell of row i; empty: i
    std::vector<Part> m_parts;
    std::vector<jet4::ColumnCells> m_read;
    std::uint16_t m_codePage = 0;
};

// One table of the open file: where its rows are, and the small columns it keeps in memory
// once a statement has tested or ordered by them. Everything else is read from the file when
// asked for. A read that finds the file changed or damaged fails; the per-cell calls, which
// cannot say so, read the cell as empty and leave the message in damage(). Thread-safe.
struct TableData {
    // keepsColumns false: keep() keeps nothing, for a caller that runs one statement. found:
    // columns read while the rows were found, kept from the start.
    TableData(QString name, std::shared_ptr<const jet4::Table> source, bool keepsColumns = true,
              jet4::Database::FoundColumns found = {});

    // A column is kept when its cells take at most this part of the file, and as long as all
    // kept columns together take at most the second (see KeptColumns).
    static constexpr double KeptShareOfFile = KeptColumns::ShareOfFile;
    static constexpr double KeptTotalShareOfFile = KeptColumns::TotalShareOfFile;

    QString name;
    QStringList columnNames;
    std::vector<SortKind> sortKinds;
    std::shared_ptr<const jet4::Table> source;

    int columnCount() const { return int(columnNames.size()); }
    int rowCount() const { return int(source->rowCount); }

    // One cell. A Yes/No column is never NULL.
    bool isNull(int row, int column) const;
    QString text(int row, int column) const
    {
        QString out;
        appendText(row, column, out);
        return out;
    }
    // Appends the cell's text to out; NULL reads as "".
    void appendText(int row, int column, QString& out) const;
    // The same, saying when the cell could not be read.
    std::expected<void, QString> readText(int row, int column, QString& out) const;
    // A cell of a kept column viewed in place (see cellTextView); nullopt otherwise.
    std::optional<TextView> textView(int row, int column) const;

    // The columns of the rows [first, first + count), or of any rows in any order; rows in
    // ascending order read fastest.
    std::expected<CellRows, QString> readRange(int first, int count,
                                               std::span<const int> columns) const;
    std::expected<CellRows, QString> readRows(std::span<const int> rows,
                                              std::span<const int> columns) const;

    // Keeps each column in memory whose cells take at most a fifth of the file (a publish time,
    // a category, a city: not a title), so statements and filters test it there. The columns
    // are read in one pass over the file.
    std::expected<void, QString> keep(std::span<const int> columns) const;
    bool isKept(int column) const { return m_kept.find(column) != nullptr; }

    // Every row in ascending order of column, worked out on first use and kept; first, if
    // given, gets the first rows early while it is worked out.
    std::expected<const SortedOrder*, QString>
    sortedOrder(int column, const SortedOrder::FirstRows* first = nullptr) const;

    // The first failure a per-cell call met, or "".
    QString damage() const;
    // What the table holds in memory: row places, kept columns and orders.
    size_t memoryBytes() const;

private:
    const KeptColumn* kept(int column) const { return m_kept.find(column); }
    void addParts(CellRows& out, std::span<const int> columns, std::vector<int>& fromFile) const;

    mutable KeptColumns m_kept;
    mutable std::mutex m_lock; // for m_orders
    mutable std::vector<std::unique_ptr<const SortedOrder>> m_orders;
    // Locks by itself, so a paint never waits for a column being kept.
    mutable FirstFailure m_damage;
};

// A reader error as the store says it: "数据库文件已损坏：…" for damage.
QString tableError(const jet4::Error& e);

} // namespace store
