#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <vector>

namespace store {

// How a column orders: text case-insensitively, numbers numerically, date/times chronologically
// (their "yyyy-mm-dd hh:mm:ss" text already sorts that way).
enum class SortKind { Text, Number, DateTime };

// Every row of one table, decoded to text once. Each row's cells are stored end to end in one
// string with their end offsets beside it, which keeps 100,000 rows to one allocation each.
struct TableData {
    QString name;
    QStringList columnNames;
    std::vector<SortKind> sortKinds;
    std::vector<QString> rowTexts;
    std::vector<std::uint32_t> cellEnds;  // rowCount × columnCount; the top bit marks NULL

    static constexpr std::uint32_t NullBit = 0x80000000u;

    int columnCount() const { return int(columnNames.size()); }
    int rowCount() const { return int(rowTexts.size()); }
    bool isNull(int row, int column) const
    {
        return cellEnds[size_t(row) * columnNames.size() + column] & NullBit;
    }
    QStringView cell(int row, int column) const
    {
        const size_t at = size_t(row) * columnNames.size() + column;
        const std::uint32_t begin = column == 0 ? 0 : cellEnds[at - 1] & ~NullBit;
        const std::uint32_t end = cellEnds[at] & ~NullBit;
        return QStringView(rowTexts[row]).sliced(begin, end - begin);
    }
    // The cell as text; NULL reads as "".
    QString text(int row, int column) const { return cell(row, column).toString(); }
    // Appends the cell's text to out, for callers that reuse one buffer over many rows.
    void appendText(int row, int column, QString& out) const { out.append(cell(row, column)); }
};

// The open database of a Connection: the libmdb handle, kept open while connected, and the
// tables already read. A table is read whole on first use and reused until the file changes
// (its size, time or identity), when the handle is reopened. Safe to call from any thread;
// calls are serialised.
class TableCache {
public:
    // Checks that the file is an Access database before libmdb sees it, so a wrong file gives a
    // message instead of libmdb's noise on stderr.
    static std::expected<std::unique_ptr<TableCache>, QString> open(const QString& path);
    ~TableCache();
    TableCache(const TableCache&) = delete;
    TableCache& operator=(const TableCache&) = delete;

    // Table lookup is case-insensitive. The returned data stays valid after the cache drops it.
    std::expected<std::shared_ptr<const TableData>, QString> table(const QString& name);
    // The names of the file's user tables, in catalog order.
    std::expected<QStringList, QString> tableNames();

private:
    struct Database;
    explicit TableCache(QString path);

    std::expected<void, QString> reopenIfChanged();

    QString m_path;
    std::mutex m_mutex;
    std::unique_ptr<Database> m_database;
    std::vector<std::shared_ptr<const TableData>> m_tables;
};

} // namespace store
