/*
 * Builds whole pages and map rows in memory from a table's layout: the table definition, the
 * inline usage map and the file header. Nothing here writes to the file; the writer places the
 * returned bytes. tdefPage joins a fixed 63-byte header to the variable body from tdefBody, and
 * tdefSize predicts that total so that an oversized table can be refused beforehand. headerPage
 * fills its fields in plain form and masks them as its last step.
 */
#include "jet4/writer/pages.h"

#include "jet4/rc4.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace jet4::writer {

namespace {

constexpr std::uint16_t kMagic = format::TableDefMagic;

// The definition's column blocks, column names and long-value maps, up to its end marker.
Bytes tdefBody(const RowLayout& layout, const std::vector<LongValueMaps>& lvMaps)
{
    Bytes body;
    for (const Field& f : layout.fields) {
        std::uint8_t blk[25] = {};
        blk[0] = f.type;
        put32(blk + 1, kMagic);
        put16(blk + 5, f.number);
        put16(blk + 7, f.fixed ? 0 : f.varIndex);
        put16(blk + 9, f.number);
        blk[11] = 0x09; // sort order 1033 "General"
        blk[12] = 0x04;
        blk[15] = std::uint8_t(0x02 | (f.fixed ? 0x01 : 0x00));
        blk[16] = (f.type == kTypeText || f.type == kTypeMemo) ? 0x01 : 0x00;
        put16(blk + 21, f.fixed ? f.fixedOffset : 0);
        put16(blk + 23, f.length);
        body.insert(body.end(), blk, blk + 25);
    }
    // The names follow the blocks of the whole table, in the same column order. Their length
    // prefix counts bytes, so "Id" is stored as 4 and then two code units.
    for (const Field& f : layout.fields) {
        append16(body, std::uint16_t(f.name.size() * 2));
        for (char16_t c : f.name)
            append16(body, std::uint16_t(c));
    }
    // Per long-value column maps: only Access reads them, but they are cheap to keep valid.
    for (const auto& m : lvMaps) {
        append16(body, m.column);
        append32(body, m.owned);
        append32(body, m.free);
    }
    append16(body, 0xFFFF);
    return body;
}

// RC4 key stream; Jet4 hides header bytes 0x18..0x97 behind the one made from a fixed key.
std::array<std::uint8_t, 128> headerMask()
{
    std::array<std::uint8_t, 128> out{};
    // XOR over zeroed bytes leaves the key stream itself.
    rc4Xor(format::HeaderKey, sizeof format::HeaderKey, out.data(), out.size());
    return out;
}

} // namespace

// Builds a single page, so the header and body must fit in kPageSize; the copy below does not
// check it. Writer::init refuses larger user tables through tdefSize.
Bytes tdefPage(const RowLayout& layout, std::uint32_t rowCount, std::uint32_t ownedMap,
               std::uint32_t freeMap, bool system, const std::vector<LongValueMaps>& lvMaps)
{
    const Bytes body = tdefBody(layout, lvMaps);
    constexpr size_t kHeader = 63;
    Bytes page(kPageSize, 0);
    const size_t total = kHeader + body.size();
    page[0] = 0x02;
    page[1] = 0x01;
    // Free space keeps 8 bytes back: the catalog's definition takes 285 bytes, which gives 4096 -
    // 285 - 8 = 3803.
    put16(&page[2], std::uint16_t(total + 8 < kPageSize ? kPageSize - total - 8 : 0));
    put32(&page[8], std::uint32_t(total));
    put32(&page[12], kMagic);
    put32(&page[16], rowCount);
    page[24] = 0x01;
    page[40] = system ? 0x53 : 0x4E;
    put16(&page[41], std::uint16_t(layout.fields.size()));
    put16(&page[43], layout.varCount);
    put16(&page[45], std::uint16_t(layout.fields.size()));
    put32(&page[55], ownedMap);
    put32(&page[59], freeMap);
    std::copy(body.begin(), body.end(), page.begin() + kHeader);
    return page;
}

// Must stay in step with tdefBody: 25 bytes per column block, 2 plus the UTF-16 bytes per name, 10
// per memo column and 2 for the end marker. One Long column named "Id" needs 63 + 25 + 6 + 2 = 96
// bytes.
size_t tdefSize(const RowLayout& layout, size_t memoColumns)
{
    size_t n = 63 + 25 * layout.fields.size() + 10 * memoColumns + 2;
    for (const Field& f : layout.fields)
        n += 2 + 2 * f.name.size();
    return n;
}

// The row is a type byte, a 4-byte first page and 64 bitmap bytes, so pages must lie within
// firstPage to firstPage + 511; others would index outside the row.
Bytes inlineMap(std::uint32_t firstPage, const std::vector<std::uint32_t>& pages)
{
    Bytes row(69, 0);
    row[0] = 0x00;
    put32(&row[1], firstPage);
    for (std::uint32_t p : pages)
        row[5 + (p - firstPage) / 8] |= std::uint8_t(1u << ((p - firstPage) % 8));
    return row;
}

Bytes headerPage(double created)
{
    Bytes h(kPageSize, 0);
    h[0] = 0x00;
    h[1] = 0x01;
    // The 16 bytes include the terminating zero.
    std::memcpy(&h[4], "Standard Jet DB", 16);
    h[0x14] = 0x01; // Jet4
    static constexpr std::uint8_t kObserved[24] = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0,
                                                   3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    std::memcpy(&h[0x18], kObserved, sizeof kObserved);
    put16(&h[0x3C], 1252);
    put32(&h[0x3E], 0); // database key 0: pages are not encrypted
    // "No password" is stored as the mask itself, which derives from the creation date.
    const auto mask = std::uint32_t(std::int32_t(std::floor(created)));
    // The ten copies fill 0x42 to 0x69. A file created on 2000-01-01 at noon has the date 36526.5
    // and the mask 36526. The date stored at 0x72 must be the same one, since a reader derives the
    // mask from it.
    for (int i = 0; i < 10; ++i)
        put32(&h[0x42 + 4 * size_t(i)], mask);
    h[0x6E] = 0x09;
    h[0x6F] = 0x04;
    std::memcpy(&h[0x72], &created, 8);
    static constexpr std::uint8_t kVersion[8] = {0x54, 0x06, 0, 0, '4', '.', '0', 0};
    std::memcpy(&h[0x98], kVersion, 8);
    // This has to follow the writes to 0x18..0x97. The version bytes at 0x98 lie just past the
    // mask and stay readable.
    const auto ks = headerMask();
    for (size_t i = 0; i < ks.size(); ++i)
        h[0x18 + i] ^= ks[i];
    return h;
}

double nowAsJetDate()
{
    using namespace std::chrono;
    constexpr sys_days kEpoch = year_month_day{year(1899), December, day(30)};
    auto now = system_clock::now();
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH")) {
        long long secs = 0;
        const char* end = fixed + std::strlen(fixed);
        // A value that is empty or not entirely a number is ignored, and the clock is used.
        if (auto [ptr, ec] = std::from_chars(fixed, end, secs);
            ec == std::errc() && ptr == end && *fixed)
            now = system_clock::time_point(seconds(secs));
    }
    // Whole seconds in UTC, with any fraction dropped. SOURCE_DATE_EPOCH=86400 gives 25570.0, one
    // day after 1970-01-01.
    const auto secs = duration_cast<seconds>(now - kEpoch).count();
    return double(secs) / 86400.0;
}

} // namespace jet4::writer
