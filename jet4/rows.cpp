#include "jet4/rows.h"

#include "jet4/values.h"

#include <algorithm>

namespace jet4 {

namespace {

using format::get16;
using format::get32;

// How many rows are found between two questions to keepColumn.
constexpr size_t kCheckEvery = 16384;

} // namespace

std::expected<void, Error> TableReader::index(std::span<const std::uint32_t> pages, FoundRows rows)
{
    return findRows(pages, rows, nullptr);
}

std::expected<void, Error> TableReader::indexAndRead(std::span<const std::uint32_t> pages,
                                                     FoundRows rows, FoundCells found)
{
    return findRows(pages, rows, &found);
}

std::expected<void, Error> TableReader::findRows(std::span<const std::uint32_t> pages,
                                                 FoundRows& rows, FoundCells* found)
{
    if (rows.nulls)
        rows.nulls->resize(m_def.columns.size());
    const bool reading = found && !m_wanted.empty();
    if (reading) {
        found->cells.clear();
        for (int c : m_wanted)
            found->cells.emplace_back(fixedWidthOf(m_def.columns[size_t(c)].type));
        found->dropped.assign(m_wanted.size(), 0);
    }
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
        const int count = get16(page + m_layout.dataRowCount);
        if (m_layout.dataRowOffsets + 2 * count > int(m_layout.pageSize))
            return std::unexpected(rowError("数过多"));
        for (int r = 0; r < count; ++r) {
            if (get16(page + m_layout.dataRowOffsets + 2 * r) & format::RowDeletedFlag)
                continue;
            if (auto cracked = crackAt(page, r); !cracked)
                return cracked;
            rows.pages.push_back(number);
            rows.indexes.push_back(std::uint16_t(r));
            if (rows.nulls) {
                for (size_t c = 0; c < m_fields.size(); ++c)
                    (*rows.nulls)[c].push_back(!m_fields[c].present);
            }
            if (!reading)
                continue;
            if (auto stored = store(found->cells, found->dropped.data()); !stored)
                return stored;
            if (rows.pages.size() >= nextCheck) {
                nextCheck += kCheckEvery;
                askToKeep(*found, pagesSeen);
            }
        }
    }
    if (reading)
        askToKeep(*found, pages.size());
    return {};
}

void TableReader::askToKeep(FoundCells& found, size_t pagesSeen) const
{
    if (!found.keepColumn)
        return;
    // The cells found so far come from pagesSeen of the part's pages; at that rate the column
    // would take pagesAhead times as much over all the table's pages.
    const double pagesAhead = pagesSeen == 0 ? 1 : double(found.tablePages) / double(pagesSeen);
    for (size_t k = 0; k < found.cells.size(); ++k) {
        if (found.dropped[k])
            continue;
        const std::uint64_t bytes = found.cells[k].usedBytes();
        if (!found.keepColumn({m_wanted[k], bytes, double(bytes) * pagesAhead})) {
            found.dropped[k] = 1;
            found.cells[k] = ColumnCells(found.cells[k].fixedWidth());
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

    VarTable var;
    var.limit = length - maskSize; // variable values end before their offsets
    if (m_def.varColumnCount > 0) {
        auto read = jet3 ? readVarTableJet3(row, length, maskSize, var)
                         : readVarTableJet4(row, length, maskSize, var);
        if (!read)
            return read;
    }
    return placeFields(row, mask, maskSize, rowColumns, var);
}

std::expected<void, Error> TableReader::readVarTableJet3(const std::uint8_t* row,
                                                         std::uint32_t length,
                                                         std::uint32_t maskSize,
                                                         VarTable& var) const
{
    const std::uint32_t last = length - 1; // index of the row's last byte
    var.count = row[last - maskSize];
    const std::uint32_t jumps = (length - 1) / 256;
    if (maskSize + jumps + 2 + var.count > length)
        return std::unexpected(rowError("的可变长列偏移表超出了行"));
    std::uint32_t offsetAt = last - maskSize - jumps - 1;
    std::uint32_t usableJumps = jumps;
    if ((offsetAt - var.count) / 256 < usableJumps)
        --usableJumps; // the last jump entry is a placeholder
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; i <= var.count; ++i) {
        while (used < usableJumps && i == row[last - maskSize - used - 1])
            ++used;
        var.offsets[i] = row[offsetAt - i] + used * 256;
    }
    var.limit = offsetAt - var.count;
    return {};
}

std::expected<void, Error> TableReader::readVarTableJet4(const std::uint8_t* row,
                                                         std::uint32_t length,
                                                         std::uint32_t maskSize,
                                                         VarTable& var) const
{
    if (maskSize + 2 > length - m_layout.rowCountSize)
        return std::unexpected(rowError("的可变长列数超出了行"));
    var.count = get16(row + length - maskSize - 2);
    const std::uint64_t tableBytes = 2 + 2 * (std::uint64_t(var.count) + 1);
    if (var.count > format::MaxColumns || maskSize + tableBytes > length - m_layout.rowCountSize)
        return std::unexpected(rowError("的可变长列偏移表超出了行"));
    for (std::uint32_t i = 0; i <= var.count; ++i)
        var.offsets[i] = get16(row + length - maskSize - 4 - 2 * i);
    var.limit = std::uint32_t(length - maskSize - tableBytes);
    return {};
}

std::expected<void, Error> TableReader::placeFields(const std::uint8_t* row,
                                                    const std::uint8_t* mask,
                                                    std::uint32_t maskSize,
                                                    std::uint32_t rowColumns, const VarTable& var)
{
    const std::uint32_t fixedCount = rowColumns >= var.count ? rowColumns - var.count : 0;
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
            if (start + size > var.limit)
                return std::unexpected(rowError("的定长值超出了行"));
            f.data = row + start;
            f.size = size;
            f.present = true;
        } else if (!column.fixed && varSeen < var.count) {
            ++varSeen;
            if (column.varIndex >= var.count)
                continue; // a column the row was written without
            const std::uint32_t start = var.offsets[column.varIndex];
            const std::uint32_t end = var.offsets[column.varIndex + 1];
            if (!f.bit)
                continue;
            if (start > end || end > var.limit || start < m_layout.rowCountSize)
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

} // namespace jet4
