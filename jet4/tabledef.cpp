#include "jet4/tabledef.h"

#include <algorithm>
#include <unordered_set>

namespace jet4 {

namespace {

using format::get16;
using format::get32;

// No sound definition comes near this: 255 columns, their names and 64 indexes fit in a few
// pages.
constexpr size_t MaxTableDefBytes = 1 << 20;

} // namespace

std::expected<TableDef, Error> readTableDef(const PageFile& file, std::uint32_t first,
                                            const std::string& what)
{
    const format::Layout& l = file.layout();
    const std::uint32_t pageSize = l.pageSize;
    std::vector<std::uint8_t> page(pageSize);
    std::vector<std::uint8_t> bytes;
    std::unordered_set<std::uint32_t> seen;
    // Page 0 is the file header, and 0 also ends a chain: a definition never starts there.
    if (first == 0 || first >= file.pageCount())
        return std::unexpected(damaged(what + "的定义页不存在"));
    // The definition continues on further pages, each adding all but its 8-byte header.
    for (std::uint32_t number = first; number != 0;) {
        if (!seen.insert(number).second)
            return std::unexpected(damaged(what + "的定义页形成了循环"));
        if (!file.readPages(number, 1, page.data()) || page[0] != format::PageTableDef)
            return std::unexpected(damaged(what + "的定义页无法读取"));
        if (bytes.size() + pageSize > MaxTableDefBytes)
            return std::unexpected(damaged(what + "的定义过长"));
        bytes.insert(bytes.end(), page.begin() + (bytes.empty() ? 0 : 8), page.end());
        number = get32(page.data() + 4);
    }

    TableDef def;
    def.page = first;
    const auto* b = bytes.data();
    const size_t size = bytes.size();
    def.rowCountHint = get32(b + l.tdefRowCount);
    def.varColumnCount = get16(b + l.tdefVarColumns);
    const std::uint16_t columnCount = get16(b + l.tdefColumnCount);
    const std::uint32_t realIndexes = get32(b + l.tdefRealIndexCount);
    def.usageMap = get32(b + l.tdefUsageMap);
    if (columnCount > format::MaxColumns)
        return std::unexpected(
            damaged(what + "声明了 " + std::to_string(columnCount) + " 列，超过 255 列"));
    // Deleted columns keep their variable slots, so this may exceed the column count.
    if (def.varColumnCount > format::MaxColumns)
        return std::unexpected(damaged(what + "的可变长列数不合理"));
    if (realIndexes > size / l.realIndexEntry)
        return std::unexpected(damaged(what + "的索引数不合理"));
    size_t at = l.tdefColumnsStart + size_t(realIndexes) * l.realIndexEntry;
    if (at + size_t(columnCount) * l.columnBlock > size)
        return std::unexpected(damaged(what + "的列定义超出了定义页"));

    def.columns.resize(columnCount);
    for (Column& c : def.columns) {
        const auto* block = b + at;
        c.type = c.definedType = block[0];
        c.calculated = l.colExtraFlags && (block[l.colExtraFlags] & format::ColumnCalculated) != 0;
        c.number = l.rowCountSize == 1 ? block[l.colNumber] : get16(block + l.colNumber);
        c.varIndex = get16(block + l.colVarIndex);
        c.precision = block[l.colPrecision];
        c.scale = block[l.colScale];
        c.fixed = block[l.colFlags] & format::ColumnFixed;
        c.fixedOffset = get16(block + l.colFixedOffset);
        c.size = get16(block + l.colSize);
        at += l.columnBlock;
    }
    for (Column& c : def.columns) {
        if (at + l.nameLengthSize > size)
            return std::unexpected(damaged(what + "的列名超出了定义页"));
        const size_t length = l.nameLengthSize == 1 ? b[at] : get16(b + at);
        at += l.nameLengthSize;
        if (length > size - at)
            return std::unexpected(damaged(what + "的列名超出了定义页"));
        c.name.bytes.assign(reinterpret_cast<const char*>(b + at), length);
        c.name.encoding = l.wideText ? TextEncoding::Utf16 : TextEncoding::CodePage;
        at += length;
    }
    // Rows are read in column-number order, and the null mask is indexed by it.
    std::stable_sort(def.columns.begin(), def.columns.end(),
                     [](const Column& a, const Column& b) { return a.number < b.number; });
    for (size_t i = 1; i < def.columns.size(); ++i) {
        if (def.columns[i].number == def.columns[i - 1].number)
            return std::unexpected(damaged(what + "有两列的列号相同"));
    }
    for (const Column& c : def.columns) {
        if (c.number >= 256 * 8 || (!c.fixed && c.varIndex >= format::MaxColumns))
            return std::unexpected(damaged(what + "的列号不合理"));
    }
    return def;
}

bool rowExtent(const PageFile& file, const std::uint8_t* page, int index, std::uint32_t& start,
               std::uint32_t& end)
{
    const format::Layout& l = file.layout();
    const int count = get16(page + l.dataRowCount);
    const std::uint32_t tableEnd = l.dataRowOffsets + 2u * std::uint32_t(count);
    if (index < 0 || index >= count || tableEnd > l.pageSize)
        return false;
    start = get16(page + l.dataRowOffsets + 2 * index) & format::RowOffsetMask;
    end = index == 0 ? l.pageSize
                     : get16(page + l.dataRowOffsets + 2 * (index - 1)) & format::RowOffsetMask;
    return start >= tableEnd && start < end && end <= l.pageSize;
}

std::span<const std::uint8_t> rowAt(const PageFile& file, PageCursor& cursor, std::uint32_t pointer)
{
    const std::uint8_t* page = cursor.page(pointer >> 8);
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    if (!page || page[0] != format::PageData
        || !rowExtent(file, page, int(pointer & 0xFF), start, end))
        return {};
    return {page + start, end - start};
}

std::expected<std::vector<std::uint32_t>, Error>
ownedPages(const PageFile& file, const TableDef& def, const std::string& what)
{
    PageCursor cursor(file, 1);
    const std::span<const std::uint8_t> map = rowAt(file, cursor, def.usageMap);
    if (map.size() < 5)
        return std::unexpected(damaged(what + "的页面列表无法读取"));
    const std::uint32_t pageCount = file.pageCount();
    std::vector<std::uint32_t> listed;
    if (map[0] == 0) {
        // Inline: a first page and a bitmap of the pages after it. Bits past the end of the
        // file name no page; they are left out as other readers do.
        const std::uint32_t base = get32(map.data() + 1);
        for (size_t byte = 5; byte < map.size(); ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                if (!(map[byte] & (1 << bit)))
                    continue;
                const std::uint64_t number =
                    std::uint64_t(base) + (byte - 5) * 8 + std::uint64_t(bit);
                if (number < pageCount)
                    listed.push_back(std::uint32_t(number));
            }
        }
    } else if (map[0] == 1) {
        // Reference: page numbers of bitmap pages, the j-th covering its own range of pages.
        const std::uint64_t perMapPage = (std::uint64_t(file.pageSize()) - 4) * 8;
        std::vector<std::uint8_t> bitmap(file.pageSize());
        std::unordered_set<std::uint32_t> seen;
        for (size_t at = 1, j = 0; at + 4 <= map.size(); at += 4, ++j) {
            const std::uint32_t mapPage = get32(map.data() + at);
            if (mapPage == 0)
                continue;
            if (mapPage >= pageCount || !seen.insert(mapPage).second
                || !file.readPages(mapPage, 1, bitmap.data()))
                return std::unexpected(damaged(what + "的页面列表指向不存在的页"));
            if (bitmap[0] != format::PageUsageBitmap)
                return std::unexpected(damaged(what + "的页面列表指向的第 "
                                               + std::to_string(mapPage) + " 页不是页面位图"));
            for (std::uint32_t byte = 4; byte < file.pageSize(); ++byte) {
                if (!bitmap[byte])
                    continue;
                for (int bit = 0; bit < 8; ++bit) {
                    if (!(bitmap[byte] & (1 << bit)))
                        continue;
                    const std::uint64_t number =
                        j * perMapPage + (byte - 4) * 8 + std::uint64_t(bit);
                    if (number < pageCount)
                        listed.push_back(std::uint32_t(number));
                }
            }
        }
    } else {
        return std::unexpected(damaged(what + "的页面列表类型未知"));
    }
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    return listed;
}

} // namespace jet4
