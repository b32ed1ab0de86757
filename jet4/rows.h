#pragma once

#include "jet4/cells.h"
#include "jet4/error.h"
#include "jet4/longvalues.h"
#include "jet4/pagefile.h"
#include "jet4/reader.h"
#include "jet4/tabledef.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Finding a table's rows on its pages and cracking them into values. Internal to the reader.
namespace jet4 {

// Runs fn, turning an allocation that a damaged count or length asked for into an error.
template <typename Fn> auto withinMemory(const std::string& what, Fn&& fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::unexpected(damaged(what + "的数据大小不合理"));
}

// The values of one row, found in its bytes; what the table reader then stores.
struct Field {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    bool present = false; // false: NULL
    bool bit = false;     // the null-mask bit, which is a Yes/No column's value
};

// Where the rows found go: a row's page and index, and per column whether its cell is NULL.
struct FoundRows {
    std::vector<std::uint32_t>& pages;
    std::vector<std::uint16_t>& indexes;
    std::vector<std::vector<bool>>* nulls = nullptr; // by column; null: not asked for
};

// The wanted cells read while the rows are found, and which columns were dropped on the way.
struct FoundCells {
    std::vector<ColumnCells>& cells;    // one per wanted column
    std::vector<std::uint8_t>& dropped; // per wanted column
    // Asked whether a column may keep growing (see Database::FoundColumns); may be empty.
    const std::function<bool(const Database::FoundColumns::Growth&)>& keepColumn;
    size_t tablePages = 0; // the pages of the whole table, of which these are a part
};

class TableReader {
public:
    // memoBudget: the memo bytes the whole table may still read, shared by the readers of its
    // parts (see memoBudgetOf).
    // wanted: the columns (indexes into def.columns) that readRow stores, in the order of its
    // out cells.
    TableReader(const PageFile& file, const TableDef& def, std::string what,
                std::atomic<std::uint64_t>& memoBudget, std::span<const int> wanted = {})
        : m_file(file), m_layout(file.layout()), m_def(def), m_what(std::move(what)),
          m_longValues(file, m_what, memoBudget), m_fields(def.columns.size()), m_wanted(wanted)
    {}

    // Appends where each live row of pages lies. Every row is checked to lie inside its page
    // and to have the shape of a row of this table.
    std::expected<void, Error> index(std::span<const std::uint32_t> pages, FoundRows rows);
    // The same, storing the wanted cells of every row into found as well, for each wanted column
    // as long as found.keepColumn lets it grow.
    std::expected<void, Error> indexAndRead(std::span<const std::uint32_t> pages, FoundRows rows,
                                            FoundCells found);
    // Appends the wanted cells of the row index of page to out, one ColumnCells per wanted
    // column. The row must still be where index found it.
    std::expected<void, Error> readRow(PageCursor& cursor, std::uint32_t page, std::uint16_t index,
                                       std::vector<ColumnCells>& out);

private:
    // The offsets of a row's variable values: value i is [offsets[i], offsets[i + 1]). They end
    // before limit.
    struct VarTable {
        std::uint32_t count = 0;
        std::uint32_t offsets[format::MaxColumns + 2];
        std::uint32_t limit = 0;
    };

    std::expected<void, Error> findRows(std::span<const std::uint32_t> pages, FoundRows& rows,
                                        FoundCells* found);
    // Asks found.keepColumn about each wanted column not dropped yet, its cells read from the
    // first pagesSeen pages of this part, and drops those it refuses.
    void askToKeep(FoundCells& found, size_t pagesSeen) const;
    std::expected<void, Error> crack(const std::uint8_t* row, std::uint32_t length);
    std::expected<void, Error> readVarTableJet3(const std::uint8_t* row, std::uint32_t length,
                                                std::uint32_t maskSize, VarTable& var) const;
    std::expected<void, Error> readVarTableJet4(const std::uint8_t* row, std::uint32_t length,
                                                std::uint32_t maskSize, VarTable& var) const;
    // Finds each column's value in the row from the null mask, the fixed area and var.
    std::expected<void, Error> placeFields(const std::uint8_t* row, const std::uint8_t* mask,
                                           std::uint32_t maskSize, std::uint32_t rowColumns,
                                           const VarTable& var);
    // Cracks row index of page, which must lie inside the page.
    std::expected<void, Error> crackAt(const std::uint8_t* page, int index);
    // Appends the wanted cells of the row last cracked. skip: per wanted column, whether to
    // leave it out.
    std::expected<void, Error> store(std::vector<ColumnCells>& out,
                                     const std::uint8_t* skip = nullptr);
    Error rowError(const char* why) const
    {
        return damaged(m_what + "第 " + std::to_string(m_page) + " 页的数据行" + why);
    }

    const PageFile& m_file;
    const format::Layout& m_layout;
    const TableDef& m_def;
    std::string m_what;
    LongValueReader m_longValues;
    std::vector<Field> m_fields;
    std::vector<std::uint16_t> m_wide;
    std::span<const int> m_wanted;
    std::uint32_t m_page = 0;
};

// The wanted columns of count rows, the i-th row being at refOf(i) = {page, index}, in that
// order. windowPages: how many pages one read fetches; many for rows in file order.
template <typename RefOf>
std::expected<std::vector<ColumnCells>, Error>
readCells(const PageFile& file, const TableDef& def, const std::string& what,
          std::span<const int> wanted, size_t count, std::uint32_t windowPages, RefOf refOf)
{
    return withinMemory(what, [&]() -> std::expected<std::vector<ColumnCells>, Error> {
        std::vector<ColumnCells> out;
        for (int c : wanted) {
            out.emplace_back(fixedWidthOf(def.columns[size_t(c)].type));
            out.back().reserve(count);
        }
        std::atomic<std::uint64_t> memoBudget = memoBudgetOf(file);
        TableReader reader(file, def, what, memoBudget, wanted);
        PageCursor cursor(file, windowPages);
        for (size_t i = 0; i < count; ++i) {
            const auto [page, index] = refOf(i);
            if (auto read = reader.readRow(cursor, page, index, out); !read)
                return std::unexpected(read.error());
        }
        return out;
    });
}

} // namespace jet4
