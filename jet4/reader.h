#pragma once

#include "jet4/cells.h"
#include "jet4/error.h"
#include "jet4/pagefile.h"

#include <cstdint>
#include <expected>
#include <memory>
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
    std::uint8_t definedType = 0;  // the type in the table definition
    bool calculated = false;
    std::uint16_t number = 0;
    std::uint16_t varIndex = 0;
    bool fixed = false;
    std::uint16_t fixedOffset = 0;
    std::uint16_t size = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
};

// Every live row of one table, column by column. Text cells keep the bytes the file has
// (minus the compression mark), so a table takes about the memory its rows take in the file.
// Immutable once read; share it freely between threads.
struct Table {
    StoredText name;
    std::vector<Column> columns;  // in column-number order
    std::vector<ColumnCells> cells;  // one per column
    size_t rowCount = 0;
    std::uint16_t codePage = 0;  // for TextEncoding::CodePage cells

    size_t memoryBytes() const;
};

struct CatalogEntry {
    StoredText name;
    std::uint32_t tableDefPage = 0;
    bool isSystem = false;
    std::string properties;  // the LvProp blob of the table, as stored, where it was asked for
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

    std::expected<std::shared_ptr<const Table>, Error> readTable(const CatalogEntry& entry) const;

private:
    explicit Database(std::unique_ptr<PageFile> file) : m_file(std::move(file)) {}

    std::unique_ptr<PageFile> m_file;
    std::vector<CatalogEntry> m_tables;
};

} // namespace jet4
