/*
 * Opens a database file and turns its catalog entries into tables whose cells are fetched on
 * demand. Database::open loads the catalog; readTable then parses one definition, lists the pages
 * the table owns and has one or two threads locate the rows, whose results joinParts strings
 * together in page-list order. The finished Table holds the position of each row and the null
 * flags, along with the page file and definition that readRange and readRows need later. While the
 * threads run they share one TableRead and write to a TablePart each.
 */
#include "jet4/reader.h"

#include "base/halves.h"
#include "jet4/catalog.h"
#include "jet4/rows.h"
#include "jet4/tabledef.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace jet4 {

namespace {

// Tables of fewer pages are indexed on one thread.
constexpr size_t kTwoThreadsFromPages = 512;

// The table's name for messages, as UTF-8.
std::string nameForMessages(const StoredText& name)
{
    std::string out;
    const auto& b = name.bytes;
    const bool wide = name.encoding == TextEncoding::Utf16;
    // A UTF-16 name needs both bytes of a unit, so an odd last byte is left out. The casts to
    // uint8_t keep a negative char from spreading its sign into the upper bits. Unit 0x8868, for
    // instance, comes out as E8 A1 A8.
    for (size_t i = 0; i + (wide ? 1 : 0) < b.size(); i += wide ? 2 : 1) {
        const std::uint32_t u =
            wide ? std::uint32_t(std::uint8_t(b[i]) | std::uint8_t(b[i + 1]) << 8)
                 : std::uint8_t(b[i]);
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | u >> 6);
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | u >> 12);
            out += char(0x80 | (u >> 6 & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// What one thread finds of a table: its rows and the found columns' cells over its pages.
struct TablePart {
    // Entry i of rowPages and of rowIndexes together locate row i of this part, while cells and
    // dropped run parallel to the wanted columns, not to the table's.
    std::vector<std::uint32_t> rowPages;
    std::vector<std::uint16_t> rowIndexes;
    std::vector<std::vector<bool>> nulls;
    std::vector<ColumnCells> cells;
    std::vector<std::uint8_t> dropped;
    std::expected<void, Error> read;
};

// Everything the parts of one table share while they are read.
struct TableRead {
    const PageFile& file;
    const TableDef& def;
    const std::string& what;
    std::span<const std::uint32_t> pages; // all the table's pages
    std::span<const int> wanted;
    const std::function<bool(const Database::FoundColumns::Growth&)>& keepColumn;
    // Atomic because both halves draw on the same budget.
    std::atomic<std::uint64_t>& memoBudget;
};

// Finds the rows of the table's pages [begin, end) into part.
std::expected<void, Error> readPart(const TableRead& table, size_t begin, size_t end,
                                    TablePart& part)
{
    return withinMemory(table.what, [&]() -> std::expected<void, Error> {
        const auto partPages = table.pages.subspan(begin, end - begin);
        // The definition's row count is only a hint: it is believed as far as the pages could
        // hold that many rows, and only to reserve room.
        const size_t hint = table.pages.empty() ? 0
                                                : size_t(table.def.rowCountHint) * partPages.size()
                                                      / table.pages.size();
        // With a hint of 10000 rows and 500 of 1000 pages in this part, room is made for 5000; the
        // ceiling here is 500 * 255 = 127500. A larger hint reserves nothing.
        if (hint <= partPages.size() * size_t(format::MaxRowsPerPage)) {
            part.rowPages.reserve(hint);
            part.rowIndexes.reserve(hint);
            part.nulls.resize(table.def.columns.size());
            for (auto& column : part.nulls)
                column.reserve(hint);
        }
        return TableReader(table.file, table.def, table.what, table.memoBudget, table.wanted)
            .indexAndRead(partPages, {part.rowPages, part.rowIndexes, &part.nulls},
                          {part.cells, part.dropped, table.keepColumn, table.pages.size()});
    });
}

// The parts' rows into table, in the order of the parts, and the found columns' cells into
// found: a column dropped by any part is dropped.
void joinParts(Table& table, std::span<TablePart> parts, std::span<const int> wanted,
               size_t columnCount, Database::FoundColumns* found)
{
    // The first part's vectors are moved, so a table read on one thread costs no second copy. Row
    // numbers are positions in the joined vectors, which is why the parts must come in page order.
    TablePart& head = parts[0];
    table.rowPages = std::move(head.rowPages);
    table.rowIndexes = std::move(head.rowIndexes);
    table.nulls = std::move(head.nulls);
    table.nulls.resize(columnCount);
    for (TablePart& tail : parts.subspan(1)) {
        table.rowPages.insert(table.rowPages.end(), tail.rowPages.begin(), tail.rowPages.end());
        table.rowIndexes.insert(table.rowIndexes.end(), tail.rowIndexes.begin(),
                                tail.rowIndexes.end());
        for (size_t c = 0; c < tail.nulls.size(); ++c)
            table.nulls[c].insert(table.nulls[c].end(), tail.nulls[c].begin(), tail.nulls[c].end());
    }
    // found may be null, but then chosenColumns gave no wanted columns and the loop never runs.
    // With wanted {2, 5} and column 5 dropped by just one part, found gets 5 in dropped and only
    // column 2 in cells, because half a column would not line up with the rows.
    for (size_t k = 0; k < wanted.size(); ++k) {
        const bool dropped = std::any_of(parts.begin(), parts.end(),
                                         [&](const TablePart& p) { return p.dropped[k] != 0; });
        if (dropped) {
            found->dropped.push_back(wanted[k]);
            continue;
        }
        for (TablePart& tail : parts.subspan(1))
            head.cells[k].splice(std::move(tail.cells[k]));
        found->cells.emplace_back(wanted[k], std::move(head.cells[k]));
    }
    table.rowPages.shrink_to_fit();
    table.rowIndexes.shrink_to_fit();
    table.rowCount = table.rowPages.size();
}

// The columns found asks for, as far as the definition has them.
std::vector<int> chosenColumns(const Database::FoundColumns* found,
                               const std::vector<Column>& columns)
{
    std::vector<int> wanted;
    if (found && found->choose)
        wanted = found->choose(columns);
    // The choice comes from a caller's function, so numbers outside the definition are removed
    // before anything indexes by them.
    std::erase_if(wanted, [&](int c) { return c < 0 || size_t(c) >= columns.size(); });
    return wanted;
}

} // namespace

size_t Table::memoryBytes() const
{
    // Capacity counts, not size, since that is what the vectors occupy; vector<bool> packs eight
    // flags to a byte. Capacities of 1024 rows give 4096 + 2048 bytes plus 128 per column.
    size_t total =
        rowPages.capacity() * sizeof(std::uint32_t) + rowIndexes.capacity() * sizeof(std::uint16_t);
    for (const auto& column : nulls)
        total += column.capacity() / 8;
    return total;
}

std::expected<std::vector<ColumnCells>, Error> Table::readRange(size_t first, size_t count,
                                                                std::span<const int> wanted) const
{
    // Subtracting avoids first + count, which could wrap around. With 10 rows, first 8 and count 3
    // fails as 3 > 2, while first 10 with count 0 passes as an empty range.
    if (first > rowCount || count > rowCount - first)
        return std::unexpected(Error{Error::Kind::Damaged, what + "没有这些行"});
    return readCells(*file, *definition, what, wanted, count, 64, [&](size_t i) {
        return std::pair(rowPages[first + i], rowIndexes[first + i]);
    });
}

std::expected<std::vector<ColumnCells>, Error> Table::readRows(std::span<const std::uint32_t> rows,
                                                               std::span<const int> wanted) const
{
    for (std::uint32_t row : rows) {
        if (row >= rowCount)
            return std::unexpected(
                Error{Error::Kind::Damaged, what + "没有第 " + std::to_string(row) + " 行"});
    }
    // Rows close together in file order share a window of pages; scattered ones read a page each.
    const bool dense = rows.size() >= 256 && std::is_sorted(rows.begin(), rows.end())
                       && rowPages[rows.back()] - rowPages[rows.front()] <= rows.size();
    // An empty request never reaches front() or back(), because the size test fails first. 300
    // sorted rows between pages 100 and 350 count as dense, as 250 <= 300; reaching to page 500
    // they would not.
    return readCells(*file, *definition, what, wanted, rows.size(), dense ? 16 : 1,
                     [&](size_t i) { return std::pair(rowPages[rows[i]], rowIndexes[rows[i]]); });
}

std::expected<std::unique_ptr<Database>, Error> Database::open(const std::string& path)
{
    auto file = PageFile::open(path);
    if (!file)
        return std::unexpected(file.error());
    std::unique_ptr<Database> db(new Database(std::move(*file)));
    try {
        auto entries = readCatalog(*db->m_file, false);
        if (!entries) {
            Error e = entries.error();
            // Damage met in the catalog concerns the whole file, so it gets its own kind; other
            // kinds pass unchanged.
            if (e.kind == Error::Kind::Damaged)
                e.kind = Error::Kind::BadCatalog;
            return std::unexpected(e);
        }
        db->m_tables = std::move(*entries);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error{Error::Kind::BadCatalog, "表目录的数据大小不合理"});
    }
    return db;
}

std::expected<std::shared_ptr<const Table>, Error> Database::readTable(const CatalogEntry& entry,
                                                                       FoundColumns* found) const
{
    const std::string what = "表 " + nameForMessages(entry.name) + " ";
    return withinMemory(what, [&]() -> std::expected<std::shared_ptr<const Table>, Error> {
        auto def = readTableDef(*m_file, entry.tableDefPage, what);
        if (!def)
            return std::unexpected(def.error());
        // Has to come before the columns are copied into the table and shown to choose, so that
        // both see the settled types.
        settleTypes(*m_file, entry.tableDefPage, def->columns);
        auto pages = ownedPages(*m_file, *def, what);
        if (!pages)
            return std::unexpected(pages.error());
        auto table = std::make_shared<Table>();
        table->name = entry.name;
        table->columns = def->columns;
        table->codePage = m_file->codePage();
        table->file = m_file;
        table->what = what;
        const std::vector<int> wanted = chosenColumns(found, def->columns);
        static const std::function<bool(const FoundColumns::Growth&)> keepAll;
        // One budget covers the whole table however many threads read it. It lives in this call,
        // so the reading must end before the lambda returns.
        std::atomic<std::uint64_t> memoBudget = memoBudgetOf(*m_file);
        const TableRead read{
            *m_file, *def, what, *pages, wanted, found ? found->keepColumn : keepAll, memoBudget};
        // Large tables are found in two halves at once, the second appended to the first.
        TablePart parts[2];
        const int count = base::inTwoHalves(
            pages->size(), kTwoThreadsFromPages, [&](int i, size_t begin, size_t end) {
                // Each call touches only its own element of parts, so the results need no lock.
                parts[i].read = readPart(read, begin, end, parts[i]);
            });
        // When both halves fail, the error of the earlier pages is the one reported.
        for (int i = 0; i < count; ++i) {
            if (!parts[i].read)
                return std::unexpected(parts[i].read.error());
        }
        joinParts(*table, std::span(parts, size_t(count)), wanted, def->columns.size(), found);
        // Moving empties def, so this comes after its last use: read refers to it, and joinParts
        // is given its column count.
        table->definition = std::make_shared<const TableDef>(std::move(*def));
        return table;
    });
}

} // namespace jet4
