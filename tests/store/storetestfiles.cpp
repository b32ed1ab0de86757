#include "tests/store/storetestfiles.h"

#include <gtest/gtest.h>

QString jetConnectionString(const QString& path)
{
    return QStringLiteral(
               "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False")
        .arg(path);
}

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
