#pragma once

#include "jet4/reader.h"
#include "store/sortedorder.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace store {

// How a column orders: text case-insensitively, numbers numerically, date/times chronologically
// (their "yyyy-mm-dd hh:mm:ss" text already sorts that way).
enum class SortKind { Text, Number, DateTime };

// A name as the file stores it, as text; codePage is the file's, for Jet 3 names.
QString decodeStoredText(const jet4::StoredText& text, std::uint16_t codePage);

// Every row of one table, as the reader keeps it: packed per column and decoded to text only
// when a cell is asked for. Immutable; share it between threads.
struct TableData {
    QString name;
    QStringList columnNames;
    std::vector<SortKind> sortKinds;
    std::shared_ptr<const jet4::Table> source;

    int columnCount() const { return int(columnNames.size()); }
    int rowCount() const { return int(source->rowCount); }
    // A Yes/No column is never NULL.
    bool isNull(int row, int column) const { return source->cells[column].isNull(size_t(row)); }
    // The cell as text; NULL reads as "".
    QString text(int row, int column) const
    {
        QString out;
        appendText(row, column, out);
        return out;
    }
    // Appends the cell's text to out, for callers that reuse one buffer over many rows.
    void appendText(int row, int column, QString& out) const;

    // A text cell kept as Latin-1 or UTF-16, viewed in place; nullopt for NULL and for cells
    // appendText has to decode (numbers, dates, Jet 3 code page text).
    std::optional<std::variant<QLatin1StringView, QStringView>> textView(int row, int column) const;

    // Every row in ascending order of column, worked out on first use and kept. Thread-safe.
    const SortedOrder& sortedOrder(int column) const;

private:
    mutable std::mutex m_orderLock;
    mutable std::vector<std::unique_ptr<const SortedOrder>> m_orders;
};

// The open database of a Connection: the Access file, kept open while connected, and the
// tables already read. A table is read whole on first use and reused until the file changes
// (its size, time or identity), when the handle is reopened. Safe to call from any thread;
// calls are serialised.
class TableCache {
public:
    static std::expected<std::unique_ptr<TableCache>, QString> open(const QString& path);
    ~TableCache();
    TableCache(const TableCache&) = delete;
    TableCache& operator=(const TableCache&) = delete;

    // Table lookup is case-insensitive. The returned data stays valid after the cache drops it.
    std::expected<std::shared_ptr<const TableData>, QString> table(const QString& name);
    // The names of the file's user tables, in catalog order.
    std::expected<QStringList, QString> tableNames();

private:
    explicit TableCache(QString path);

    std::expected<void, QString> reopenIfChanged();

    QString m_path;
    std::mutex m_mutex;
    std::unique_ptr<jet4::Database> m_database;
    std::vector<std::shared_ptr<const TableData>> m_tables;
};

} // namespace store
