#pragma once

#include "jet4/cells.h"
#include "jet4/error.h"
#include "jet4/pagefile.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace jet4 {

// A name or a text as stored: UCS-2 in Jet 4 files, the code page in Jet 3 files.
struct StoredText {
    std::string bytes;
    TextEncoding encoding = TextEncoding::Latin1;
};

struct Column {
    StoredText name;
    // format::ColumnTypeCode of the values the reader keeps. For a calculated column that is
    // the result type Access recorded for it, not the type in the definition.
    std::uint8_t type = 0;
    std::uint8_t definedType = 0; // the type in the table definition
    bool calculated = false;
    std::uint16_t number = 0;
    std::uint16_t varIndex = 0;
    bool fixed = false;
    std::uint16_t fixedOffset = 0;
    std::uint16_t size = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
};

struct TableDef;

// One table of an open file: its columns, where each live row lies (its page and its index on
// that page, six bytes a row) and which of its cells are NULL (a bit each). Cells are read from
// the file when asked for, so the file is
// the store and the system's page cache its cache. Every read checks again that the row is
// where it was found and that the file has not changed since it was opened; when it has, the
// read fails as damage. Immutable; share it freely between threads.
struct Table {
    StoredText name;
    std::vector<Column> columns; // in column-number order
    size_t rowCount = 0;
    std::uint16_t codePage = 0; // for TextEncoding::CodePage cells

    // The given columns of the rows [first, first + count), one ColumnCells per column in the
    // order of columns, cells in row order.
    std::expected<std::vector<ColumnCells>, Error> readRange(size_t first, size_t count,
                                                             std::span<const int> columns) const;
    // The same for any rows (row numbers below rowCount), cells in the order of rows. Rows in
    // ascending order read each page once.
    std::expected<std::vector<ColumnCells>, Error> readRows(std::span<const std::uint32_t> rows,
                                                            std::span<const int> columns) const;

    // Whether the cell is NULL, known without reading the row: found when the rows were.
    bool isNull(size_t row, int column) const { return nulls[size_t(column)][row]; }

    size_t memoryBytes() const;

    // Filled by Database::readTable.
    std::shared_ptr<const PageFile> file;
    std::shared_ptr<const TableDef> definition;
    std::string what; // the table's name as errors give it
    std::vector<std::uint32_t> rowPages;
    std::vector<std::uint16_t> rowIndexes;
    std::vector<std::vector<bool>> nulls; // by column, then row
};

struct CatalogEntry {
    StoredText name;
    std::uint32_t tableDefPage = 0;
    bool isSystem = false;
    std::string properties; // the LvProp blob of the table, as stored, where it was asked for
};

// Width of a fixed-size value of this column type, 0 for text and binary types.
int fixedWidthOf(std::uint8_t type);

// An Access file (Jet 3, Jet 4 or ACE) opened for reading its tables. Every count, offset and
// page number read from the file is checked before use; page chains are followed at most once
// per page; damage gives Error::Kind::Damaged. Safe to use from one thread at a time; the tables
// it returns are independent of it.
class Database {
public:
    static std::expected<std::unique_ptr<Database>, Error> open(const std::string& path);

    const PageFile& file() const { return *m_file; }
    // The tables of the catalog (type "local table"), system tables included.
    const std::vector<CatalogEntry>& tables() const { return m_tables; }

    // Cells of columns read while the rows were found, so that they need no pass of their own.
    struct FoundColumns {
        // Picks the columns to read (indexes into the definition's columns) once they are known.
        std::function<std::vector<int>(const std::vector<Column>&)> choose;
        // What the reader knows of a chosen column's cells when it asks keepColumn.
        struct Growth {
            int column = 0;              // index into the definition's columns
            std::uint64_t cellBytes = 0; // what its cells read so far take
            double projectedBytes = 0;   // what they would take over all the table's pages, at
                                         // the rate of the pages read so far
        };
        // Asked, every so many rows and once when the rows are all found, for each chosen column
        // not dropped yet: may it keep growing? False drops it: its cells are let go. Called by
        // the reading threads at once; unset, every chosen column is kept.
        std::function<bool(const Growth&)> keepColumn;
        // Out: the cells of each chosen column that was kept, by column index; in `dropped`,
        // the chosen ones that were not.
        std::vector<std::pair<int, ColumnCells>> cells;
        std::vector<int> dropped;
    };

    // Finds where the table's live rows lie; their cells are read later, from the file, but
    // for the columns found asks for.
    std::expected<std::shared_ptr<const Table>, Error>
    readTable(const CatalogEntry& entry, FoundColumns* found = nullptr) const;

private:
    explicit Database(std::unique_ptr<PageFile> file) : m_file(std::move(file)) {}

    std::shared_ptr<const PageFile> m_file;
    std::vector<CatalogEntry> m_tables;
};

} // namespace jet4
