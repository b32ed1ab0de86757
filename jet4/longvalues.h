#pragma once

#include "jet4/error.h"
#include "jet4/pagefile.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

// Long values (memo and OLE): a 12-byte header in the row, the bytes inline or in rows of
// long-value (LVAL) pages, one row or a chain of them. Internal to the reader.
namespace jet4 {

// Each long-value row belongs to one memo in a sound file, so a table's memos never add up to
// more than the file; rows sharing a chain in a damaged one would, once per row.
std::uint64_t memoBudgetOf(const PageFile& file);

class LongValueReader {
public:
    // what names the table in errors and must outlive the reader. budget: the memo bytes the
    // whole table may still read, shared by the readers of its parts (see memoBudgetOf).
    LongValueReader(const PageFile& file, const std::string& what,
                    std::atomic<std::uint64_t>& budget)
        : m_file(file), m_what(what), m_cursor(file, 4), m_budget(budget)
    {}

    // Reads the long value whose header is [header, header + size) into bytes(). False when its
    // row is missing or its chain loops; the cell then reads as empty. A pointer to a page that
    // is no long-value page, or long values that together read more than the file, are damage.
    std::expected<bool, Error> read(const std::uint8_t* header, std::uint32_t size);
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    // A chain of rows, each starting with the page/row of the next.
    std::expected<bool, Error> readChain(std::uint32_t pointer, std::uint32_t length);
    // The row a long-value pointer names, or an empty span when its page has no such row.
    std::expected<std::span<const std::uint8_t>, Error> rowOf(std::uint32_t pointer);
    // Takes bytes from the table's budget; more than is left is damage.
    std::expected<void, Error> spend(size_t bytes);

    const PageFile& m_file;
    const std::string& m_what;
    PageCursor m_cursor;
    std::vector<std::uint8_t> m_bytes;
    std::unordered_set<std::uint32_t> m_chainRows;
    std::atomic<std::uint64_t>& m_budget;
};

} // namespace jet4
