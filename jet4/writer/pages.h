#pragma once

#include "jet4/format.h"
#include "jet4/writer/rowlayout.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// The pages of a Jet4 file as the writer builds them. Internal to the writer.
namespace jet4::writer {

inline constexpr int kPageSize = int(format::Jet4Layout.pageSize);
inline constexpr int kDataHeader = format::Jet4Layout.dataRowOffsets;
inline constexpr int kMaxRowsPerPage = format::MaxRowsPerPage;
inline constexpr std::uint32_t kMaxPages = 524288; // 2 GB, the Jet4 file limit
inline constexpr std::uint32_t kPagesPerMapPage = (kPageSize - 4) * 8;
inline constexpr int kReferenceSlots = 17; // 69-byte reference map row

// Fixed page plan: header, global map, catalog TDEF (readers insist on page 2), usage maps,
// user TDEF, catalog rows. Data and long-value pages follow; map bitmaps go last.
inline constexpr std::uint32_t kCatalogTdefPage = format::CatalogTableDefPage;
inline constexpr std::uint32_t kMapPage = 3;
inline constexpr std::uint32_t kUserTdefPage = 4;
inline constexpr std::uint32_t kCatalogDataPage = 5;
inline constexpr std::uint32_t kFirstFreePage = 6;

inline std::uint32_t pageRow(std::uint32_t page, int row)
{
    return (page << 8) | std::uint32_t(row);
}

// A page holding rows packed downwards from the page end (data, long-value and map pages).
class RowPage {
public:
    void reset(std::uint32_t number, const char owner[4])
    {
        m_buf.fill(0);
        m_buf[0] = 0x01;
        m_buf[1] = 0x01;
        std::memcpy(&m_buf[4], owner, 4);
        m_number = number;
        m_count = 0;
        m_low = kPageSize;
        m_open = true;
        updateHeader();
    }

    bool open() const { return m_open; }
    std::uint32_t number() const { return m_number; }
    int count() const { return m_count; }

    bool fits(size_t n) const
    {
        return m_open && m_count < kMaxRowsPerPage
               && size_t(m_low - kDataHeader - 2 * m_count) >= n + 2;
    }

    std::uint32_t add(const std::uint8_t* data, size_t n)
    {
        m_low -= int(n);
        std::memcpy(&m_buf[size_t(m_low)], data, n);
        put16(&m_buf[kDataHeader + 2 * size_t(m_count)], std::uint16_t(m_low));
        ++m_count;
        updateHeader();
        return pageRow(m_number, m_count - 1);
    }

    const std::uint8_t* data() const { return m_buf.data(); }
    void close() { m_open = false; }

private:
    void updateHeader()
    {
        put16(&m_buf[2], std::uint16_t(m_low - kDataHeader - 2 * m_count));
        put16(&m_buf[12], std::uint16_t(m_count));
    }

    std::array<std::uint8_t, kPageSize> m_buf{};
    std::uint32_t m_number = 0;
    int m_count = 0;
    int m_low = kPageSize;
    bool m_open = false;
};

// The usage maps of one long-value column, named in the table definition.
struct LongValueMaps {
    std::uint16_t column;
    std::uint32_t owned;
    std::uint32_t free;
};

// The definition page of a table of the layout's columns.
Bytes tdefPage(const RowLayout& layout, std::uint32_t rowCount, std::uint32_t ownedMap,
               std::uint32_t freeMap, bool system, const std::vector<LongValueMaps>& lvMaps);

// The bytes tdefPage fills, for a table with memoColumns long-value columns.
size_t tdefSize(const RowLayout& layout, size_t memoColumns);

// An inline usage map row naming pages, which lie in the map's range from firstPage.
Bytes inlineMap(std::uint32_t firstPage, const std::vector<std::uint32_t>& pages);

// Page 0 of a file created at the Jet date created.
Bytes headerPage(double created);

// The file's creation time; SOURCE_DATE_EPOCH (seconds since 1970), when set, stands in for the
// clock, so that the same rows make the same bytes (the fuzz seeds the test command replays).
double nowAsJetDate();

} // namespace jet4::writer
