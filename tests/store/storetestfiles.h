#pragma once

#include "jet4/writer/jet4writer.h"
#include "tests/support/erweimafixture.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <vector>

// The connection string the window hands the store for a file.
QString jetConnectionString(const QString& path);

// Writes one table with the Jet4 writer; fails the current test on a writer error.
void writeTable(const QString& path, const std::string& table,
                std::vector<jet4::ColumnSpec> columns,
                const std::vector<std::vector<jet4::Cell>>& rows);

// The names of the file's user tables, in catalog order, as the reader finds them (system tables
// left out); the reader's error if the file does not open.
std::expected<QStringList, QString> userTableNames(const QString& path);
