/*
 * Writes the databases the store tests read, and lists a file's user tables through jet4 directly
 * rather than through the store's table cache.
 */
#include "tests/store/storetestfiles.h"

#include "jet4/reader.h"
#include "store/tabledata.h"

#include <QFile>

#include <gtest/gtest.h>

QString jetConnectionString(const QString& path)
{
    return QStringLiteral(
               "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False")
        .arg(path);
}

// A failed ASSERT returns from this function alone: the test is marked failed, but the caller runs
// on and must cope with a file that was not finished.
void writeTable(const QString& path, const std::string& table,
                std::vector<jet4::ColumnSpec> columns,
                const std::vector<std::vector<jet4::Cell>>& rows)
{
    auto writer = jet4::TableWriter::create(path.toStdString(), table, std::move(columns));
    ASSERT_TRUE(writer) << writer.error();
    for (const auto& row : rows) {
        auto added = (*writer)->addRow(row);
        ASSERT_TRUE(added) << added.error();
    }
    auto done = (*writer)->finish();
    ASSERT_TRUE(done) << done.error();
}

std::expected<QStringList, QString> userTableNames(const QString& path)
{
    auto database = jet4::Database::open(QFile::encodeName(path).toStdString());
    if (!database)
        return std::unexpected(QString::fromStdString(database.error().detail));
    QStringList names;
    // Tables keep the catalog's order, and a file with system tables alone gives an empty list,
    // not an error.
    for (const jet4::CatalogEntry& entry : (*database)->tables()) {
        if (!entry.isSystem)
            names << store::decodeStoredText(entry.name, (*database)->file().codePage());
    }
    return names;
}
