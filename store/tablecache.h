#pragma once

#include "jet4/reader.h"
#include "store/tabledata.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <mutex>
#include <vector>

namespace store {

// The open database of a Connection: the Access file, kept open while connected, and the
// tables already found. A table's rows are found on first use and reused until the file changes
// (its size, time or identity), when the handle is reopened. Safe to call from any thread;
// calls are serialised.
class TableCache {
public:
    // keepsColumns: see TableData::keep.
    static std::expected<std::unique_ptr<TableCache>, QString> open(const QString& path,
                                                                    bool keepsColumns = true);
    ~TableCache();
    TableCache(const TableCache&) = delete;
    TableCache& operator=(const TableCache&) = delete;

    // Table lookup is case-insensitive. The returned data stays valid after the cache drops it.
    // When the table is first read, the columns named in keep (case-insensitively) are read
    // in the same pass and kept where they are small (see TableData::keep).
    std::expected<std::shared_ptr<const TableData>, QString> table(const QString& name,
                                                                   const QStringList& keep = {});

private:
    TableCache(QString path, bool keepsColumns);

    std::expected<void, QString> reopenIfChanged();

    QString m_path;
    bool m_keepsColumns;
    std::mutex m_mutex;
    std::unique_ptr<jet4::Database> m_database;
    std::vector<std::shared_ptr<const TableData>> m_tables;
};

} // namespace store
