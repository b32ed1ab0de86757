#include "jet4/reader.h"

#include "jet4/properties.h"
#include "jet4/tabledef.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <new>
#include <thread>
#include <unordered_set>

namespace jet4 {

namespace {

using format::get16;
using format::get32;

// Each long-value row belongs to one memo in a sound file, so a table's memos never add up to
// more than the file; rows sharing a chain in a damaged one would, once per row.
std::uint64_t memoBudgetOf(const PageFile& file)
{
    return 2 * std::uint64_t(file.pageCount()) * file.pageSize();
}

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

// A Yes/No column whose value is the null-mask bit; calculated ones keep it in their wrapper.
bool inNullMask(const Column& column)
{
    return column.definedType == format::TypeBool && !column.calculated;
}

// Whether the column's values are long values (a memo header in the row, the bytes elsewhere).
// A calculated text column declared without a length keeps its values like a memo.
bool isLongValue(const Column& column)
{
    return column.definedType == format::TypeMemo || column.definedType == format::TypeOle
           || (column.calculated && column.definedType == format::TypeText && column.size == 0);
}

// The values of one row, found in its bytes; what the table reader then stores.
struct Field {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    bool present = false; // false: NULL
    bool bit = false;     // the null-mask bit, which is a Yes/No column's value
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
          m_lval(file, 4), m_fields(def.columns.size()), m_memoBudget(memoBudget), m_wanted(wanted)
    {}

    // Appends where each live row of pages lies. Every row is checked to lie inside its page
    // and to have the shape of a row of this table.
    std::expected<void, Error> index(const std::vector<std::uint32_t>& pages,
                                     std::vector<std::uint32_t>& rowPages,
                                     std::vector<std::uint16_t>& rowIndexes,
                                     std::vector<std::vector<bool>>* nulls = nullptr);
    // The same, storing the wanted cells of every row into found as well, for each wanted column
    // until its cells promise to take more than share bytes over the pages.
    std::expected<void, Error>
    indexAndRead(const std::vector<std::uint32_t>& pages, std::vector<std::uint32_t>& rowPages,
                 std::vector<std::uint16_t>& rowIndexes, std::vector<std::vector<bool>>& nulls,
                 std::vector<ColumnCells>& found, std::vector<std::uint8_t>& dropped, double share);
    // Appends the wanted cells of the row index of page to out, one ColumnCells per wanted
    // column. The row must still be where index found it.
    std::expected<void, Error> readRow(PageCursor& cursor, std::uint32_t page, std::uint16_t index,
                                       std::vector<ColumnCells>& out);

private:
    std::expected<void, Error> findRows(const std::vector<std::uint32_t>& pages,
                                        std::vector<std::uint32_t>& rowPages,
                                        std::vector<std::uint16_t>& rowIndexes,
                                        std::vector<std::vector<bool>>& nulls, bool withNulls,
                                        std::vector<ColumnCells>& found,
                                        std::vector<std::uint8_t>& dropped, double share);
    // Drops the found columns that would take more than share bytes when the cells found so far
    // are 1 / pagesAhead of them all.
    static void dropLargeColumns(std::vector<ColumnCells>& found,
                                 std::vector<std::uint8_t>& dropped, double share,
                                 double pagesAhead);
    std::expected<void, Error> crack(const std::uint8_t* row, std::uint32_t length);
    // Cracks row index of page, which must lie inside the page.
    std::expected<void, Error> crackAt(const std::uint8_t* page, int index);
    // skip: per wanted column, whether to leave it out.
    std::expected<void, Error> store(std::vector<ColumnCells>& out,
                                     const std::uint8_t* skip = nullptr);
    void storeText(ColumnCells& cells, const std::uint8_t* p, size_t size);
    void storeCalculated(ColumnCells& cells, const Column& column, const std::uint8_t* p,
                         size_t size);
    // Reads the long value into m_memo. False when its row is missing or its chain loops; the
    // cell then reads as empty. A pointer to a page that is no long-value page, or long values
    // that together read more than the file, are damage.
    std::expected<bool, Error> readMemo(const Field& field);
    // The row a long-value pointer names, or an empty span when its page has no such row.
    std::expected<std::span<const std::uint8_t>, Error> longValueRow(std::uint32_t pointer);
    Error rowError(const char* why) const
    {
        return damaged(m_what + "第 " + std::to_string(m_page) + " 页的数据行" + why);
    }

    const PageFile& m_file;
    const format::Layout& m_layout;
    const TableDef& m_def;
    std::string m_what;
    PageCursor m_lval;
    std::vector<Field> m_fields;
    std::vector<std::uint8_t> m_memo;
    std::vector<std::uint16_t> m_wide;
    std::unordered_set<std::uint32_t> m_chainRows;
    std::atomic<std::uint64_t>& m_memoBudget;
    std::span<const int> m_wanted;
    std::uint32_t m_page = 0;
};

std::expected<void, Error> TableReader::index(const std::vector<std::uint32_t>& pages,
                                              std::vector<std::uint32_t>& rowPages,
                                              std::vector<std::uint16_t>& rowIndexes,
                                              std::vector<std::vector<bool>>* nulls)
{
    std::vector<ColumnCells> none;
    std::vector<std::uint8_t> noneDropped;
    std::vector<std::vector<bool>> noNulls;
    return findRows(pages, rowPages, rowIndexes, nulls ? *nulls : noNulls, nulls != nullptr, none,
                    noneDropped, 0);
}

std::expected<void, Error> TableReader::indexAndRead(
    const std::vector<std::uint32_t>& pages, std::vector<std::uint32_t>& rowPages,
    std::vector<std::uint16_t>& rowIndexes, std::vector<std::vector<bool>>& nulls,
    std::vector<ColumnCells>& found, std::vector<std::uint8_t>& dropped, double share)
{
    return findRows(pages, rowPages, rowIndexes, nulls, true, found, dropped, share);
}

std::expected<void, Error> TableReader::findRows(const std::vector<std::uint32_t>& pages,
                                                 std::vector<std::uint32_t>& rowPages,
                                                 std::vector<std::uint16_t>& rowIndexes,
                                                 std::vector<std::vector<bool>>& nulls,
                                                 bool withNulls, std::vector<ColumnCells>& found,
                                                 std::vector<std::uint8_t>& dropped, double share)
{
    if (withNulls)
        nulls.resize(m_def.columns.size());
    const bool reading = !m_wanted.empty();
    if (reading) {
        found.clear();
        for (int c : m_wanted)
            found.emplace_back(fixedWidthOf(m_def.columns[size_t(c)].type));
        dropped.assign(m_wanted.size(), 0);
    }
    constexpr size_t kCheckEvery = 16384;
    size_t pagesSeen = 0;
    size_t nextCheck = kCheckEvery;
    PageCursor cursor(m_file, 256);
    for (std::uint32_t number : pages) {
        m_page = number;
        ++pagesSeen;
        const std::uint8_t* page = cursor.page(number);
        if (!page)
            return std::unexpected(damaged(m_what + "的数据页无法读取"));
        // Pages of other tables or of another kind are skipped, as the usage map may be stale.
        if (page[0] != format::PageData || get32(page + 4) != m_def.page)
            continue;
        const int rows = get16(page + m_layout.dataRowCount);
        if (m_layout.dataRowOffsets + 2 * rows > int(m_layout.pageSize))
            return std::unexpected(rowError("数过多"));
        for (int r = 0; r < rows; ++r) {
            if (get16(page + m_layout.dataRowOffsets + 2 * r) & format::RowDeletedFlag)
                continue;
            if (auto cracked = crackAt(page, r); !cracked)
                return cracked;
            rowPages.push_back(number);
            rowIndexes.push_back(std::uint16_t(r));
            if (withNulls) {
                for (size_t c = 0; c < m_fields.size(); ++c)
                    nulls[c].push_back(!m_fields[c].present);
            }
            if (!reading)
                continue;
            if (auto stored = store(found, dropped.data()); !stored)
                return stored;
            if (rowPages.size() >= nextCheck) {
                nextCheck += kCheckEvery;
                dropLargeColumns(found, dropped, share, double(pages.size()) / double(pagesSeen));
            }
        }
    }
    if (reading)
        dropLargeColumns(found, dropped, share, 1);
    return {};
}

void TableReader::dropLargeColumns(std::vector<ColumnCells>& found,
                                   std::vector<std::uint8_t>& dropped, double share,
                                   double pagesAhead)
{
    // A column whose cells promise more than its share over all the pages is dropped: its
    // values are long (titles, notes) and are better read when needed.
    for (size_t k = 0; k < found.size(); ++k) {
        if (!dropped[k] && double(found[k].usedBytes()) * pagesAhead > share) {
            dropped[k] = 1;
            found[k] = ColumnCells(found[k].fixedWidth());
        }
    }
}

std::expected<void, Error> TableReader::readRow(PageCursor& cursor, std::uint32_t number,
                                                std::uint16_t index, std::vector<ColumnCells>& out)
{
    m_page = number;
    const std::uint8_t* page = cursor.page(number);
    if (!page)
        return std::unexpected(
            damaged(m_what + "第 " + std::to_string(number) + " 页无法读取（文件已被改动或截短）"));
    if (page[0] != format::PageData || get32(page + 4) != m_def.page
        || m_layout.dataRowOffsets + 2 * (index + 1) > int(m_layout.pageSize)
        || index >= get16(page + m_layout.dataRowCount)
        || (get16(page + m_layout.dataRowOffsets + 2 * index) & format::RowDeletedFlag))
        return std::unexpected(rowError("已不在原处（文件已被改动）"));
    if (auto cracked = crackAt(page, index); !cracked)
        return cracked;
    return store(out);
}

std::expected<void, Error> TableReader::crackAt(const std::uint8_t* page, int index)
{
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    if (!rowExtent(m_file, page, index, start, end))
        return std::unexpected(rowError("超出了页面"));
    return crack(page + start, end - start);
}

// A row, read from its end: the null mask, the number of variable values and their offsets
// (Jet 3: one byte each plus a table of 256-byte jumps), then the fixed values from its start.
std::expected<void, Error> TableReader::crack(const std::uint8_t* row, std::uint32_t length)
{
    const bool jet3 = m_layout.rowCountSize == 1;
    if (length < m_layout.rowCountSize + 1u)
        return std::unexpected(rowError("太短"));
    const std::uint32_t rowColumns = jet3 ? row[0] : get16(row);
    const std::uint32_t maskSize = (rowColumns + 7) / 8;
    if (maskSize + m_layout.rowCountSize > length)
        return std::unexpected(rowError("的空值位图超出了行"));
    const std::uint8_t* mask = row + length - maskSize;

    std::uint32_t varCount = 0;
    std::uint32_t varOffsets[format::MaxColumns + 2];
    std::uint32_t varLimit = length - maskSize; // variable values end before their offsets
    if (m_def.varColumnCount > 0) {
        const std::uint32_t last = length - 1; // index of the row's last byte
        if (jet3) {
            varCount = row[last - maskSize];
            const std::uint32_t jumps = (length - 1) / 256;
            if (maskSize + jumps + 2 + varCount > length)
                return std::unexpected(rowError("的可变长列偏移表超出了行"));
            std::uint32_t offsetAt = last - maskSize - jumps - 1;
            std::uint32_t usableJumps = jumps;
            if ((offsetAt - varCount) / 256 < usableJumps)
                --usableJumps; // the last jump entry is a placeholder
            std::uint32_t used = 0;
            for (std::uint32_t i = 0; i <= varCount; ++i) {
                while (used < usableJumps && i == row[last - maskSize - used - 1])
                    ++used;
                varOffsets[i] = row[offsetAt - i] + used * 256;
            }
            varLimit = offsetAt - varCount;
        } else {
            if (maskSize + 2 > length - m_layout.rowCountSize)
                return std::unexpected(rowError("的可变长列数超出了行"));
            varCount = get16(row + length - maskSize - 2);
            const std::uint64_t tableBytes = 2 + 2 * (std::uint64_t(varCount) + 1);
            if (varCount > format::MaxColumns
                || maskSize + tableBytes > length - m_layout.rowCountSize)
                return std::unexpected(rowError("的可变长列偏移表超出了行"));
            for (std::uint32_t i = 0; i <= varCount; ++i)
                varOffsets[i] = get16(row + length - maskSize - 4 - 2 * i);
            varLimit = std::uint32_t(length - maskSize - tableBytes);
        }
    }
    const std::uint32_t fixedCount = rowColumns >= varCount ? rowColumns - varCount : 0;

    std::uint32_t fixedSeen = 0;
    std::uint32_t varSeen = 0;
    for (size_t c = 0; c < m_def.columns.size(); ++c) {
        const Column& column = m_def.columns[c];
        Field& f = m_fields[c];
        f = {};
        const std::uint32_t maskByte = column.number / 8;
        f.bit = maskByte < maskSize && (mask[maskByte] >> (column.number % 8) & 1);
        if (column.fixed && fixedSeen < fixedCount) {
            ++fixedSeen;
            const int width = inNullMask(column) ? 0 : std::max<int>(fixedWidthOf(column.type), 0);
            const std::uint32_t size = width > 0 ? std::uint32_t(width) : column.size;
            const std::uint64_t start = m_layout.rowCountSize + std::uint64_t(column.fixedOffset);
            if (inNullMask(column)) {
                f.present = true;
                continue;
            }
            if (!f.bit)
                continue;
            if (start + size > varLimit)
                return std::unexpected(rowError("的定长值超出了行"));
            f.data = row + start;
            f.size = size;
            f.present = true;
        } else if (!column.fixed && varSeen < varCount) {
            ++varSeen;
            if (column.varIndex >= varCount)
                continue; // a column the row was written without
            const std::uint32_t start = varOffsets[column.varIndex];
            const std::uint32_t end = varOffsets[column.varIndex + 1];
            if (!f.bit)
                continue;
            if (start > end || end > varLimit || start < m_layout.rowCountSize)
                return std::unexpected(rowError("的可变长值的位置不合理"));
            f.data = row + start;
            f.size = end - start;
            f.present = true;
        } else if (inNullMask(column)) {
            f.present = true;
        }
    }
    return {};
}

void TableReader::storeText(ColumnCells& cells, const std::uint8_t* p, size_t size)
{
    if (!m_layout.wideText) {
        const bool ascii = std::all_of(p, p + size, [](std::uint8_t c) { return c < 0x80; });
        cells.appendBytes(p, size, ascii ? TextEncoding::Latin1 : TextEncoding::CodePage);
        return;
    }
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        // Compressed: one byte a character until a 00 byte switches to two bytes a character
        // and back. Without a switch the rest is plain Latin-1.
        p += 2;
        size -= 2;
        if (!std::memchr(p, 0, size)) {
            cells.appendBytes(p, size, TextEncoding::Latin1);
            return;
        }
        m_wide.clear();
        bool compressed = true;
        for (size_t i = 0; i < size;) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                m_wide.push_back(p[i++]);
            } else if (i + 1 < size) {
                m_wide.push_back(std::uint16_t(p[i] | p[i + 1] << 8));
                i += 2;
            } else {
                break;
            }
        }
        cells.appendBytes(reinterpret_cast<const std::uint8_t*>(m_wide.data()), m_wide.size() * 2,
                          TextEncoding::Utf16);
        return;
    }
    cells.appendBytes(p, size & ~size_t(1), TextEncoding::Utf16);
}

std::expected<std::span<const std::uint8_t>, Error> TableReader::longValueRow(std::uint32_t pointer)
{
    const std::uint32_t number = pointer >> 8;
    // Page 0 is the file header; the cursor gives null past the end of the file.
    const std::uint8_t* page = number == 0 ? nullptr : m_lval.page(number);
    if (!page || page[0] != format::PageData || std::memcmp(page + 4, "LVAL", 4) != 0)
        return std::unexpected(
            damaged(m_what + "的长文本指向第 " + std::to_string(number) + " 页，那里不是长文本页"));
    return rowAt(m_file, m_lval, pointer);
}

std::expected<bool, Error> TableReader::readMemo(const Field& field)
{
    m_memo.clear();
    if (field.size < format::MemoHeaderSize)
        return true;
    const std::uint32_t head = get32(field.data);
    const std::uint32_t length = head & format::MemoLengthMask;
    if (head & format::MemoInline) {
        m_memo.assign(field.data + format::MemoHeaderSize, field.data + field.size);
        return true;
    }
    if (length > std::uint64_t(m_file.pageCount()) * m_file.pageSize())
        return false;
    std::uint32_t pointer = get32(field.data + 4);
    const auto spend = [&](size_t bytes) -> std::expected<void, Error> {
        std::uint64_t left = m_memoBudget.load(std::memory_order_relaxed);
        do {
            if (bytes > left)
                return std::unexpected(damaged(m_what + "的长文本数据互相重叠"));
        } while (
            !m_memoBudget.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
        return {};
    };
    if (head & format::MemoSingleRow) {
        const auto row = longValueRow(pointer);
        if (!row)
            return std::unexpected(row.error());
        if (row->empty())
            return false;
        const size_t take = std::min<size_t>(row->size(), length);
        if (auto spent = spend(take); !spent)
            return std::unexpected(spent.error());
        m_memo.assign(row->begin(), row->begin() + take);
        return true;
    }
    if (head & 0xFF000000u)
        return false;
    // A chain of rows, each starting with the page/row of the next; 0 ends it, so only a chain
    // that holds something must start on a long-value page. A row seen before, or one that adds
    // nothing, means the chain would never end.
    m_chainRows.clear();
    while (m_memo.size() < length) {
        if (pointer == 0 && !m_chainRows.empty())
            break; // the chain ends short
        if (!m_chainRows.insert(pointer).second)
            return false;
        const auto row = longValueRow(pointer);
        if (!row)
            return std::unexpected(row.error());
        if (row->size() <= 4)
            return false;
        pointer = get32(row->data());
        const size_t take = std::min<size_t>(row->size() - 4, length - m_memo.size());
        if (auto spent = spend(take); !spent)
            return std::unexpected(spent.error());
        m_memo.insert(m_memo.end(), row->begin() + 4, row->begin() + 4 + take);
    }
    return true;
}

std::expected<void, Error> TableReader::store(std::vector<ColumnCells>& out,
                                              const std::uint8_t* skip)
{
    for (size_t k = 0; k < m_wanted.size(); ++k) {
        if (skip && skip[k])
            continue;
        const Column& column = m_def.columns[size_t(m_wanted[k])];
        const Field& f = m_fields[size_t(m_wanted[k])];
        ColumnCells& cells = out[k];
        if (inNullMask(column)) {
            const std::uint8_t value = f.bit ? 1 : 0;
            cells.appendFixed(&value);
            continue;
        }
        if (!f.present) {
            cells.appendNull();
            continue;
        }
        const std::uint8_t* data = f.data;
        size_t size = f.size;
        if (isLongValue(column)) {
            const auto read = readMemo(f);
            if (!read)
                return std::unexpected(read.error());
            if (!*read)
                m_memo.clear(); // a long value whose row is missing or whose chain loops reads as
                                // empty
            data = m_memo.data();
            size = m_memo.size();
        }
        if (column.calculated) {
            storeCalculated(cells, column, data, size);
            continue;
        }
        const int width = fixedWidthOf(column.type);
        if (width > 0) {
            // A fixed-size type may sit in a variable slot of a damaged definition.
            if (size < size_t(width))
                return std::unexpected(rowError("的数值长度不合理"));
            cells.appendFixed(data);
        } else if (column.type == format::TypeText || column.type == format::TypeMemo) {
            storeText(cells, data, size);
        } else {
            cells.appendBytes(data, size, TextEncoding::Latin1); // binary, OLE and unknown types
        }
    }
    return {};
}

// Reads the value out of its wrapper into the form the result type has in other columns. A
// value of no bytes is NULL, except for text, where it is the empty text.
void TableReader::storeCalculated(ColumnCells& cells, const Column& column, const std::uint8_t* p,
                                  size_t size)
{
    if (size < size_t(format::CalcValueAt)) {
        cells.appendNull();
        return;
    }
    const size_t length =
        std::min<size_t>(get32(p + format::CalcValueLengthAt), size - format::CalcValueAt);
    p += format::CalcValueAt;
    if (column.type == format::TypeText || column.type == format::TypeMemo) {
        storeText(cells, p, length);
        return;
    }
    if (length == 0) {
        cells.appendNull();
        return;
    }
    if (column.type == format::TypeBool) {
        const std::uint8_t value = p[0] != 0;
        cells.appendFixed(&value);
        return;
    }
    if (column.type == format::TypeScaledNumeric) {
        // A 2-byte length, the scale, a sign byte, then the magnitude in little-endian words
        // with the most significant first: 8-byte words, after one 4-byte word when the
        // length is not a multiple of 8.
        std::uint8_t value[18] = {};
        if (length >= 4) {
            const size_t declared = get16(p);
            size_t digits = declared == 0 ? length - 4 : declared >= 2 ? declared - 2 : 0;
            digits = std::min<size_t>(std::min(digits, length - 4) / 4 * 4, 16);
            unsigned __int128 magnitude = 0;
            for (size_t at = 4; at < 4 + digits;) {
                const size_t word = (at == 4 && digits % 8 != 0) ? 4 : 8;
                std::uint64_t w = 0;
                for (size_t i = 0; i < word; ++i)
                    w |= std::uint64_t(p[at + i]) << (8 * i);
                magnitude = magnitude << (8 * word) | w;
                at += word;
            }
            value[0] = p[2];
            value[1] = p[3] ? 0x80 : 0;
            for (int w = 0; w < 4; ++w) {
                const std::uint32_t part = std::uint32_t(magnitude >> (32 * (3 - w)));
                for (int i = 0; i < 4; ++i)
                    value[2 + 4 * w + i] = std::uint8_t(part >> (8 * i));
            }
        }
        cells.appendFixed(value);
        return;
    }
    const int width = fixedWidthOf(column.type);
    if (width > 0) {
        std::uint8_t value[format::ExtDateTimeSize] = {};
        std::memcpy(value, p, std::min<size_t>(length, size_t(width)));
        cells.appendFixed(value);
        return;
    }
    cells.appendBytes(p, length, TextEncoding::Latin1);
}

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

// Reads the named columns of the catalog only; its other columns are never looked at, and the
// property blobs (LvProp) only when withProperties.
std::expected<std::vector<CatalogEntry>, Error> readCatalog(const PageFile& file,
                                                            bool withProperties)
{
    auto def = readTableDef(file, format::CatalogTableDefPage, "表目录");
    if (!def)
        return std::unexpected(def.error());
    const auto nameIs = [&](const Column& c, const char* ascii) {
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
    };
    TableDef wanted = *def;
    wanted.columns.clear();
    int id = -1, name = -1, type = -1, flags = -1, properties = -1;
    for (const Column& c : def->columns) {
        int* slot = nameIs(c, "Id")      ? &id
                    : nameIs(c, "Name")  ? &name
                    : nameIs(c, "Type")  ? &type
                    : nameIs(c, "Flags") ? &flags
                    : withProperties && nameIs(c, "LvProp") && c.type == format::TypeOle
                        ? &properties
                        : nullptr;
        if (!slot)
            continue;
        *slot = int(wanted.columns.size());
        wanted.columns.push_back(c);
    }
    if (id < 0 || name < 0 || type < 0 || flags < 0)
        return std::unexpected(Error{Error::Kind::BadCatalog, "表目录缺少必要的列"});
    if (wanted.columns[id].type != format::TypeLong
        || wanted.columns[type].type != format::TypeInteger
        || wanted.columns[name].type != format::TypeText
        || wanted.columns[flags].type != format::TypeLong)
        return std::unexpected(Error{Error::Kind::BadCatalog, "表目录的列类型不对"});

    auto pages = ownedPages(file, wanted, "表目录");
    if (!pages)
        return std::unexpected(pages.error());
    std::atomic<std::uint64_t> memoBudget = memoBudgetOf(file);
    std::vector<std::uint32_t> rowPages;
    std::vector<std::uint16_t> rowIndexes;
    if (auto indexed =
            TableReader(file, wanted, "表目录", memoBudget).index(*pages, rowPages, rowIndexes);
        !indexed)
        return std::unexpected(indexed.error());
    std::vector<int> all(wanted.columns.size());
    for (size_t c = 0; c < all.size(); ++c)
        all[c] = int(c);
    auto read = readCells(file, wanted, "表目录", all, rowPages.size(), 4,
                          [&](size_t i) { return std::pair(rowPages[i], rowIndexes[i]); });
    if (!read)
        return std::unexpected(read.error());
    struct {
        std::vector<ColumnCells> cells;
        size_t rowCount;
    } table{std::move(*read), rowPages.size()};

    std::vector<CatalogEntry> entries;
    for (size_t r = 0; r < table.rowCount; ++r) {
        if (table.cells[id].isNull(r) || table.cells[type].isNull(r) || table.cells[name].isNull(r))
            continue;
        const std::int16_t objectType = std::int16_t(get16(table.cells[type].bytes(r).data()));
        if (objectType != 1)
            continue; // local tables only
        CatalogEntry e;
        e.tableDefPage = get32(table.cells[id].bytes(r).data()) & 0x00FFFFFF;
        const std::uint32_t f =
            table.cells[flags].isNull(r) ? 0 : get32(table.cells[flags].bytes(r).data());
        e.isSystem = (f & 0x80000002u) != 0;
        const auto bytes = table.cells[name].bytes(r);
        e.name.bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        e.name.encoding = table.cells[name].encoding(r);
        if (properties >= 0 && !table.cells[properties].isNull(r)) {
            const auto blob = table.cells[properties].bytes(r);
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

// The type of the values kept for each column. A calculated column keeps values of the result
// type Access recorded in the table's properties; without one, of the type its definition
// names. Decimals carry their own scale.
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

} // namespace

int fixedWidthOf(std::uint8_t type)
{
    switch (type) {
    case format::TypeBool:
    case format::TypeByte:
        return 1;
    case format::TypeInteger:
        return 2;
    case format::TypeLong:
    case format::TypeFloat:
    case format::TypeComplex:
        return 4;
    case format::TypeMoney:
    case format::TypeDouble:
    case format::TypeDateTime:
    case format::TypeBigInt:
        return 8;
    case format::TypeGuid:
        return 16;
    case format::TypeNumeric:
        return 17;
    case format::TypeScaledNumeric:
        return 18;
    case format::TypeExtDateTime:
        return format::ExtDateTimeSize;
    default:
        return 0;
    }
}

size_t Table::memoryBytes() const
{
    size_t total =
        rowPages.capacity() * sizeof(std::uint32_t) + rowIndexes.capacity() * sizeof(std::uint16_t);
    for (const auto& column : nulls)
        total += column.capacity() / 8;
    return total;
}

std::expected<std::vector<ColumnCells>, Error> Table::readRange(size_t first, size_t count,
                                                                std::span<const int> wanted) const
{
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
    const std::string what = "表 " + [&] {
        // The table's name for messages, as UTF-8.
        std::string out;
        const auto& b = entry.name.bytes;
        const bool wide = entry.name.encoding == TextEncoding::Utf16;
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
    }() + " ";
    return withinMemory(what, [&]() -> std::expected<std::shared_ptr<const Table>, Error> {
        auto def = readTableDef(*m_file, entry.tableDefPage, what);
        if (!def)
            return std::unexpected(def.error());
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
        // Large tables are indexed in two halves at once, the second appended to the first.
        const size_t half = pages->size() >= 512 ? pages->size() / 2 : pages->size();
        const std::vector<std::uint32_t> first(pages->begin(),
                                               pages->begin() + std::ptrdiff_t(half));
        const std::vector<std::uint32_t> second(pages->begin() + std::ptrdiff_t(half),
                                                pages->end());
        std::vector<int> wanted;
        if (found && found->choose)
            wanted = found->choose(def->columns);
        std::erase_if(wanted, [&](int c) { return c < 0 || size_t(c) >= def->columns.size(); });
        // Each half may take its pages' part of the share.
        const double fileBytes = double(m_file->pageCount()) * m_file->pageSize();
        const double share = found ? found->shareOfFile * fileBytes : 0;
        const double headShare =
            pages->empty() ? 0 : share * double(first.size()) / double(pages->size());
        struct Part {
            std::vector<std::uint32_t> pages;
            std::vector<std::uint16_t> indexes;
            std::vector<std::vector<bool>> nulls;
            std::vector<ColumnCells> cells;
            std::vector<std::uint8_t> dropped;
        } tail;
        std::vector<ColumnCells> headCells;
        std::vector<std::uint8_t> headDropped;
        std::atomic<std::uint64_t> memoBudget = memoBudgetOf(*m_file);
        const auto indexPart =
            [&](const std::vector<std::uint32_t>& partPages, std::vector<std::uint32_t>& rowPages,
                std::vector<std::uint16_t>& rowIndexes, std::vector<std::vector<bool>>& nulls,
                std::vector<ColumnCells>& cells, std::vector<std::uint8_t>& dropped,
                double partShare) {
                return withinMemory(what, [&]() -> std::expected<void, Error> {
                    // The definition's row count is only a hint: it is believed as far as the pages
                    // could hold that many rows, and only to reserve room.
                    const size_t hint = pages->empty() ? 0
                                                       : size_t(def->rowCountHint)
                                                             * partPages.size() / pages->size();
                    if (hint <= partPages.size() * size_t(format::MaxRowsPerPage)) {
                        rowPages.reserve(hint);
                        rowIndexes.reserve(hint);
                        nulls.resize(def->columns.size());
                        for (auto& column : nulls)
                            column.reserve(hint);
                    }
                    return TableReader(*m_file, *def, what, memoBudget, wanted)
                        .indexAndRead(partPages, rowPages, rowIndexes, nulls, cells, dropped,
                                      partShare);
                });
            };
        std::expected<void, Error> tailRead;
        std::thread other;
        if (!second.empty())
            other = std::thread([&] {
                tailRead = indexPart(second, tail.pages, tail.indexes, tail.nulls, tail.cells,
                                     tail.dropped, share - headShare);
            });
        const std::expected<void, Error> headRead =
            indexPart(first, table->rowPages, table->rowIndexes, table->nulls, headCells,
                      headDropped, headShare);
        if (other.joinable())
            other.join();
        if (!headRead)
            return std::unexpected(headRead.error());
        if (!tailRead)
            return std::unexpected(tailRead.error());
        table->rowPages.insert(table->rowPages.end(), tail.pages.begin(), tail.pages.end());
        table->rowIndexes.insert(table->rowIndexes.end(), tail.indexes.begin(), tail.indexes.end());
        table->nulls.resize(def->columns.size());
        for (size_t c = 0; c < tail.nulls.size(); ++c)
            table->nulls[c].insert(table->nulls[c].end(), tail.nulls[c].begin(),
                                   tail.nulls[c].end());
        for (size_t k = 0; k < wanted.size(); ++k) {
            const bool tailDropped = !second.empty() && tail.dropped[k];
            if (headDropped[k] || tailDropped) {
                found->dropped.push_back(wanted[k]);
                continue;
            }
            if (!second.empty())
                headCells[k].splice(std::move(tail.cells[k]));
            found->cells.emplace_back(wanted[k], std::move(headCells[k]));
        }
        table->rowPages.shrink_to_fit();
        table->rowIndexes.shrink_to_fit();
        table->rowCount = table->rowPages.size();
        table->definition = std::make_shared<const TableDef>(std::move(*def));
        return table;
    });
}

} // namespace jet4
