#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <vector>

// What the two reference readers see in one table of a Jet4 file.

struct MdbReaderTable {
    QString error;                // empty when the read worked
    QStringList tables;           // user tables listed by getTableNames()
    qint64 rowCount = -1;         // from the table definition
    QStringList columns;          // names in column order
    QStringList columnTypes;      // mdb-reader's type names: "text", "long", "datetime", "ole", …
    std::vector<QJsonArray> rows; // cells in column order; null stays null, dates ISO (UTC)
};

// Reads with npm mdb-reader found through QUNMA_MDB_READER_DIR; an unset or wrong directory
// is an error, not a reason to skip.
MdbReaderTable readWithMdbReader(const QString& file, const QString& table);

struct MdbToolsTable {
    QString error;
    QStringList tables;            // mdb-tables -1
    qint64 rowCount = -1;          // mdb-count (the table definition's count)
    QStringList columns;           // mdb-export's header
    std::vector<QStringList> rows; // mdb-export cells; NULL and "" both come out empty
};

// Reads with mdbtools' command-line programs; dates as "yyyy-mm-dd hh:mm:ss", binary cells
// stripped (empty).
MdbToolsTable readWithMdbTools(const QString& file, const QString& table);
