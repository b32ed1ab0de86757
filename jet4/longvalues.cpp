#include "jet4/longvalues.h"

#include "jet4/format.h"
#include "jet4/tabledef.h"

#include <algorithm>
#include <cstring>

namespace jet4 {

using format::get32;

std::uint64_t memoBudgetOf(const PageFile& file)
{
    return 2 * std::uint64_t(file.pageCount()) * file.pageSize();
}

std::expected<std::span<const std::uint8_t>, Error> LongValueReader::rowOf(std::uint32_t pointer)
{
    const std::uint32_t number = pointer >> 8;
    // Page 0 is the file header; the cursor gives null past the end of the file.
    const std::uint8_t* page = number == 0 ? nullptr : m_cursor.page(number);
    if (!page || page[0] != format::PageData || std::memcmp(page + 4, "LVAL", 4) != 0)
        return std::unexpected(
            damaged(m_what + "的长文本指向第 " + std::to_string(number) + " 页，那里不是长文本页"));
    return rowAt(m_file, m_cursor, pointer);
}

std::expected<void, Error> LongValueReader::spend(size_t bytes)
{
    std::uint64_t left = m_budget.load(std::memory_order_relaxed);
    do {
        if (bytes > left)
            return std::unexpected(damaged(m_what + "的长文本数据互相重叠"));
    } while (!m_budget.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
    return {};
}

std::expected<bool, Error> LongValueReader::read(const std::uint8_t* header, std::uint32_t size)
{
    m_bytes.clear();
    if (size < format::MemoHeaderSize)
        return true;
    const std::uint32_t head = get32(header);
    const std::uint32_t length = head & format::MemoLengthMask;
    if (head & format::MemoInline) {
        m_bytes.assign(header + format::MemoHeaderSize, header + size);
        return true;
    }
    if (length > std::uint64_t(m_file.pageCount()) * m_file.pageSize())
        return false;
    const std::uint32_t pointer = get32(header + 4);
    if (head & format::MemoSingleRow) {
        const auto row = rowOf(pointer);
        if (!row)
            return std::unexpected(row.error());
        if (row->empty())
            return false;
        const size_t take = std::min<size_t>(row->size(), length);
        if (auto spent = spend(take); !spent)
            return std::unexpected(spent.error());
        m_bytes.assign(row->begin(), row->begin() + take);
        return true;
    }
    if (head & 0xFF000000u)
        return false;
    return readChain(pointer, length);
}

// Each row of the chain starts with the page/row of the next; 0 ends it, so only a chain that
// holds something must start on a long-value page. A row seen before, or one that adds nothing,
// means the chain would never end.
std::expected<bool, Error> LongValueReader::readChain(std::uint32_t pointer, std::uint32_t length)
{
    m_chainRows.clear();
    while (m_bytes.size() < length) {
        if (pointer == 0 && !m_chainRows.empty())
            break; // the chain ends short
        if (!m_chainRows.insert(pointer).second)
            return false;
        const auto row = rowOf(pointer);
        if (!row)
            return std::unexpected(row.error());
        if (row->size() <= 4)
            return false;
        pointer = get32(row->data());
        const size_t take = std::min<size_t>(row->size() - 4, length - m_bytes.size());
        if (auto spent = spend(take); !spent)
            return std::unexpected(spent.error());
        m_bytes.insert(m_bytes.end(), row->begin() + 4, row->begin() + 4 + take);
    }
    return true;
}

} // namespace jet4
