#pragma once

#include "jet4/error.h"
#include "jet4/pagefile.h"
#include "jet4/reader.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace jet4 {

// A table definition as far as reading rows needs it.
struct TableDef {
    std::uint32_t page = 0;
    std::uint32_t rowCountHint = 0; // what the definition says; not trusted
    std::uint16_t varColumnCount = 0;
    std::uint32_t usageMap = 0;  // page/row pointer of the owned-pages map
    std::vector<Column> columns; // in column-number order
};

// Reads the definition starting at page; what names the table in errors.
std::expected<TableDef, Error> readTableDef(const PageFile& file, std::uint32_t page,
                                            const std::string& what);

// The bytes of the row a page/row pointer names, or an empty span when there is no such row.
// Uses cursor for the page; the span lives as long as the cursor's window.
std::span<const std::uint8_t> rowAt(const PageFile& file, PageCursor& cursor,
                                    std::uint32_t pointer);

// The extent [start, end) of row index of a data page, or false when it is not inside the page.
bool rowExtent(const PageFile& file, const std::uint8_t* page, int index, std::uint32_t& start,
               std::uint32_t& end);

// The data pages the table owns, in ascending order: the pages its usage map lists that are
// data pages of this table.
std::expected<std::vector<std::uint32_t>, Error>
ownedPages(const PageFile& file, const TableDef& def, const std::string& what);

} // namespace jet4
