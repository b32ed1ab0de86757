#include "jet4/catalog.h"

#include "jet4/properties.h"
#include "jet4/rows.h"
#include "jet4/tabledef.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <new>
#include <stdexcept>

namespace jet4 {

namespace {

using format::get16;
using format::get32;

// Whether the column's name is ascii, ignoring case.
bool nameIs(const Column& c, const char* ascii)
{
    const size_t n = std::strlen(ascii);
    const size_t unit = c.name.encoding == TextEncoding::Utf16 ? 2 : 1;
    if (c.name.bytes.size() != n * unit)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const char ch = c.name.bytes[i * unit];
        if ((unit == 2 && c.name.bytes[i * 2 + 1] != 0)
            || std::tolower((unsigned char)ch) != std::tolower((unsigned char)ascii[i]))
            return false;
    }
    return true;
}

// Where the catalog's columns the reader needs are among those it reads; -1: not read.
struct CatalogColumns {
    int id = -1, name = -1, type = -1, flags = -1, properties = -1;
};

// Picks the columns of the catalog's definition the reader needs into wanted, and checks
// their types.
std::expected<CatalogColumns, Error> chooseCatalogColumns(const TableDef& def, bool withProperties,
                                                          TableDef& wanted)
{
    wanted = def;
    wanted.columns.clear();
    CatalogColumns at;
    for (const Column& c : def.columns) {
        int* slot = nameIs(c, "Id")      ? &at.id
                    : nameIs(c, "Name")  ? &at.name
                    : nameIs(c, "Type")  ? &at.type
                    : nameIs(c, "Flags") ? &at.flags
                    : withProperties && nameIs(c, "LvProp") && c.type == format::TypeOle
                        ? &at.properties
                        : nullptr;
        if (!slot)
            continue;
        *slot = int(wanted.columns.size());
        wanted.columns.push_back(c);
    }
    if (at.id < 0 || at.name < 0 || at.type < 0 || at.flags < 0)
        return std::unexpected(Error{Error::Kind::BadCatalog, "表目录缺少必要的列"});
    if (wanted.columns[at.id].type != format::TypeLong
        || wanted.columns[at.type].type != format::TypeInteger
        || wanted.columns[at.name].type != format::TypeText
        || wanted.columns[at.flags].type != format::TypeLong)
        return std::unexpected(Error{Error::Kind::BadCatalog, "表目录的列类型不对"});
    return at;
}

// Every cell of the catalog's columns in wanted, one ColumnCells per column.
std::expected<std::vector<ColumnCells>, Error> readCatalogCells(const PageFile& file,
                                                                const TableDef& wanted)
{
    auto pages = ownedPages(file, wanted, "表目录");
    if (!pages)
        return std::unexpected(pages.error());
    std::atomic<std::uint64_t> memoBudget = memoBudgetOf(file);
    std::vector<std::uint32_t> rowPages;
    std::vector<std::uint16_t> rowIndexes;
    if (auto indexed =
            TableReader(file, wanted, "表目录", memoBudget).index(*pages, {rowPages, rowIndexes});
        !indexed)
        return std::unexpected(indexed.error());
    std::vector<int> all(wanted.columns.size());
    for (size_t c = 0; c < all.size(); ++c)
        all[c] = int(c);
    return readCells(file, wanted, "表目录", all, rowPages.size(), 4,
                     [&](size_t i) { return std::pair(rowPages[i], rowIndexes[i]); });
}

// The local tables among the catalog's rows.
std::vector<CatalogEntry> catalogEntriesOf(const std::vector<ColumnCells>& cells,
                                           const CatalogColumns& at)
{
    const size_t rowCount = cells.empty() ? 0 : cells[0].size();
    std::vector<CatalogEntry> entries;
    for (size_t r = 0; r < rowCount; ++r) {
        if (cells[at.id].isNull(r) || cells[at.type].isNull(r) || cells[at.name].isNull(r))
            continue;
        const std::int16_t objectType = std::int16_t(get16(cells[at.type].bytes(r).data()));
        if (objectType != 1)
            continue; // local tables only
        CatalogEntry e;
        e.tableDefPage = get32(cells[at.id].bytes(r).data()) & 0x00FFFFFF;
        const std::uint32_t f =
            cells[at.flags].isNull(r) ? 0 : get32(cells[at.flags].bytes(r).data());
        e.isSystem = (f & 0x80000002u) != 0;
        const auto bytes = cells[at.name].bytes(r);
        e.name.bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        e.name.encoding = cells[at.name].encoding(r);
        if (at.properties >= 0 && !cells[at.properties].isNull(r)) {
            const auto blob = cells[at.properties].bytes(r);
            e.properties.assign(reinterpret_cast<const char*>(blob.data()), blob.size());
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// The property blob of the table whose definition starts at tableDefPage, or nothing when the
// catalog cannot give it: the blobs are read only for tables that need them, so that damage in
// them never keeps a file or another table from being read.
std::string tablePropertiesOf(const PageFile& file, std::uint32_t tableDefPage)
{
    try {
        auto entries = readCatalog(file, true);
        if (!entries)
            return {};
        for (CatalogEntry& e : *entries) {
            if (e.tableDefPage == tableDefPage)
                return std::move(e.properties);
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return {};
}

} // namespace

std::expected<std::vector<CatalogEntry>, Error> readCatalog(const PageFile& file,
                                                            bool withProperties)
{
    auto def = readTableDef(file, format::CatalogTableDefPage, "表目录");
    if (!def)
        return std::unexpected(def.error());
    TableDef wanted;
    const auto at = chooseCatalogColumns(*def, withProperties, wanted);
    if (!at)
        return std::unexpected(at.error());
    const auto cells = readCatalogCells(file, wanted);
    if (!cells)
        return std::unexpected(cells.error());
    return catalogEntriesOf(*cells, *at);
}

void settleTypes(const PageFile& file, std::uint32_t tableDefPage, std::vector<Column>& columns)
{
    bool anyCalculated = false;
    for (Column& c : columns) {
        if (c.type == format::TypeScaledNumeric)
            c.type = 0; // not a type of the file: kept as the bytes they are
        anyCalculated = anyCalculated || c.calculated;
    }
    if (!anyCalculated)
        return;
    const std::string properties = tablePropertiesOf(file, tableDefPage);
    const auto results = calculatedResultTypes(
        {reinterpret_cast<const std::uint8_t*>(properties.data()), properties.size()});
    for (Column& c : columns) {
        if (!c.calculated)
            continue;
        std::uint8_t type = c.definedType;
        for (const CalculatedResult& r : results) {
            if (r.columnName == c.name.bytes)
                type = r.resultType;
        }
        c.type = type == format::TypeNumeric ? format::TypeScaledNumeric
                 : type == format::TypeScaledNumeric
                     ? 0 // not a type of the file: its bytes as they are
                     : type;
    }
}

} // namespace jet4
