#pragma once

#include "jet4/writer/jet4writer.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

// The sound files the writer tests make, each with the rows it must read back as. The writer
// tests check them against both reference readers; the store's cross-check reads the same files.

using Rows = std::vector<std::vector<jet4::Cell>>;

struct WriterFixture {
    std::string name; // a test label and the file's base name
    std::string table;
    std::vector<jet4::ColumnSpec> columns;
    Rows rows;
    // Writes the file; returns an empty string or the writer's message.
    std::function<std::string(const QString& file)> write;
};

// edge, numbers, texts, empty, erweima, rejected (what is left after rejected rows), mdbwrite.
const std::vector<WriterFixture>& writerFixtures();
const WriterFixture& writerFixture(const std::string& name);

// The columns of the edge rows: id, title, short, note (memo), when.
const std::vector<jet4::ColumnSpec>& edgeColumns();
// 70,002 characters over a 35-row long-value chain, still under mdbtools' 200,000-byte cut.
const std::string& longMemo();

std::string repeat(std::string_view s, int n);

// Writes rows through the Jet4 writer.
std::string writeRows(const QString& file, const std::string& table,
                      const std::vector<jet4::ColumnSpec>& columns, const Rows& rows);

struct MdbwriteRun {
    int exitCode = -1;
    QString stderrText;
};

// Runs the mdbwrite command with input on its standard input.
MdbwriteRun runMdbwrite(const QString& out, const QString& table, const QByteArray& input);
