/*
 * Writes a new Jet4 file with one user table, under a temporary name until it is complete.
 * TableWriter::create checks names and columns and fixes the layout; addRow encodes a row, packs
 * it into the open data page and sends long memos to long-value pages; finish adds the usage maps,
 * catalog, definitions and header, which depend on the pages and rows counted by then. Pages are
 * written as they fill up and numbered from one counter. A row refused for its contents leaves the
 * writer usable, whereas a failed write deletes the temporary file and ends it.
 */
#include "jet4/jet4writer.h"

#include "jet4/format.h"
#include "jet4/rc4.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet4 {
namespace {

constexpr int kPageSize = int(format::Jet4Layout.pageSize);
constexpr int kDataHeader = format::Jet4Layout.dataRowOffsets;
constexpr int kMaxRowsPerPage = format::MaxRowsPerPage;
// Fits an empty page: 4096 - 14 leaves 4082 bytes, and a row of 4060 with its 2-byte offset entry
// takes 4062.
constexpr int kMaxRowBytes = 4060; // what Access itself allows per row
// With its link a full chunk is 4076 bytes, and the offset entry makes 4078 of the 4082 available,
// so a page holds one.
constexpr int kLvalChunk = 4072;   // data bytes per row of a long-value chain (+4 link)
constexpr int kInlineMemoMax = 64; // small memos stay in the row, as Access does
constexpr int kMaxCompressedChars = 1024;
constexpr uint32_t kMaxMemoBytes = (1u << 24) - 1; // mdb-reader reads a 24-bit length
constexpr uint32_t kMaxPages = 524288;             // 2 GB, the Jet4 file limit
constexpr uint32_t kPagesPerMapPage = (kPageSize - 4) * 8;
// The last possible page, 524287, falls in slot 524287 / 32736 = 16, so 17 slots cover the largest
// file; 1 + 4 * 17 gives the 69 bytes.
constexpr int kReferenceSlots = 17; // 69-byte reference map row
constexpr uint16_t kMagic = format::TableDefMagic;
constexpr int kMaxNameChars = 64;

// Fixed page plan: header, global map, catalog TDEF (readers insist on page 2), usage maps,
// user TDEF, catalog rows. Data and long-value pages follow; map bitmaps go last.
constexpr uint32_t kCatalogTdefPage = format::CatalogTableDefPage;
constexpr uint32_t kMapPage = 3;
constexpr uint32_t kUserTdefPage = 4;
constexpr uint32_t kCatalogDataPage = 5;
// allocatePage starts here, so it never hands out the fixed pages, which finish fills in.
constexpr uint32_t kFirstFreePage = 6;

enum : uint8_t {
    kTypeInteger = format::TypeInteger,
    kTypeLong = format::TypeLong,
    kTypeDateTime = format::TypeDateTime,
    kTypeText = format::TypeText,
    kTypeOle = format::TypeOle,
    kTypeMemo = format::TypeMemo,
};

using Bytes = std::vector<uint8_t>;

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void append16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void append32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

uint32_t pageRow(uint32_t page, int row)
{
    // The row has only the low byte to itself, which the 255-row limit in RowPage guarantees. Page
    // 6, row 2 becomes 0x602.
    return (page << 8) | uint32_t(row);
}

std::string hexCodePoint(char32_t c)
{
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, uint32_t(c), 16);
    std::string hex(buf, end);
    for (auto& ch : hex)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // Pads to at least four digits: 0x41 reads U+0041, while 0x1F600 keeps its five.
    if (hex.size() < 4)
        hex.insert(0, 4 - hex.size(), '0');
    return "U+" + hex;
}

// Decodes strict UTF-8 into UTF-16 code units, refusing what Jet4 text cannot carry through
// both readers: characters outside the BMP (libmdb turns them into "??") and U+0000 (libmdb
// cuts the text there). Returns an empty string on success, else the reason.
std::string decodeUtf8(std::string_view s, std::u16string& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        // The lead byte gives its payload bits and the number of bytes to follow. C3 A9 starts as
        // 3 with one to come, then (3 << 6) | 0x29 = 0xE9. A continuation byte in this place
        // matches no branch and is refused.
        char32_t c = *p;
        int extra = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07;
            extra = 3;
        } else {
            return "is not valid UTF-8 (byte "
                   + std::to_string(p - reinterpret_cast<const unsigned char*>(s.data()) + 1) + ")";
        }
        // Kept because p moves on, while the messages should name the first byte of the sequence.
        const auto* start = p;
        ++p;
        // Has to precede the loop below, which reads extra bytes without looking at end.
        if (end - p < extra)
            return "is not valid UTF-8 (truncated sequence at the end)";
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return "is not valid UTF-8 (byte "
                       + std::to_string(start - reinterpret_cast<const unsigned char*>(s.data())
                                        + 1)
                       + ")";
            c = (c << 6) | (*p & 0x3F);
        }
        // Each length has a smallest value it may encode. C0 80 decodes to 0, below the 0x80 for
        // two bytes, and is refused; surrogates are refused by the range test beside it.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (c < kMin[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return "is not valid UTF-8 (byte "
                   + std::to_string(start - reinterpret_cast<const unsigned char*>(s.data()) + 1)
                   + ")";
        if (c > 0xFFFF)
            return "contains " + hexCodePoint(c) + " (character " + std::to_string(out.size() + 1)
                   + "), outside the Basic Multilingual Plane; Jet4 text holds only UCS-2";
        if (c == 0)
            return "contains U+0000 (character " + std::to_string(out.size() + 1)
                   + "), which readers take for the end of the text";
        out.push_back(char16_t(c));
    }
    // Written low byte first, U+FEFF is FF FE, the very marker encodeText puts before compressed
    // text. Only the first character is tested, as the marker stands only at the start.
    if (!out.empty() && out.front() == 0xFEFF)
        return "starts with U+FEFF (byte order mark), which readers mistake for the "
               "compressed-text marker";
    return {};
}

// Jet4 text bytes. Values made only of U+0001..U+00FF use the one-byte "compressed" form
// (FF FE marker); anything else must stay plain UCS-2LE, because inside compressed text a
// zero low byte (e.g. U+4E00) would read as a mode switch.
void encodeText(const std::u16string& text, Bytes& out)
{
    out.clear();
    // Compression has to gain something: three characters take 5 bytes instead of 6, but two would
    // take 4 either way. Text from decodeUtf8 holds no U+0000, so testing the upper limit is
    // enough.
    const bool compressible =
        text.size() > 2 && text.size() <= kMaxCompressedChars
        && std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
    if (compressible) {
        out.reserve(text.size() + 2);
        out.push_back(0xFF);
        out.push_back(0xFE);
        for (char16_t c : text)
            out.push_back(uint8_t(c));
        return;
    }
    out.resize(text.size() * 2);
    uint8_t* p = out.data();
    for (char16_t c : text) {
        *p++ = uint8_t(c);
        *p++ = uint8_t(c >> 8);
    }
}

std::optional<int32_t> parseLong(std::string_view s)
{
    int32_t v = 0;
    // from_chars takes no leading space or plus sign and reports overflow through ec. Comparing
    // ptr with the end refuses trailing text, as in 12x.
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

// "yyyy-mm-dd hh:mm:ss" as days since 1899-12-30; before that day the integer part counts
// backwards while the fraction stays a positive time of day.
std::optional<double> parseDateTime(std::string_view s)
{
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':'
        || s[16] != ':')
        return std::nullopt;
    // The -1 for a non-digit lies below every lower bound tested next, so it needs no test of its
    // own.
    auto num = [&](size_t pos, size_t len) -> int {
        int v = 0;
        for (size_t i = pos; i < pos + len; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const int y = num(0, 4), m = num(5, 2), d = num(8, 2);
    const int hh = num(11, 2), mi = num(14, 2), ss = num(17, 2);
    if (y < 100 || m < 1 || m > 12 || d < 1 || hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0
        || ss > 59)
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(m)),
                                          std::chrono::day(unsigned(d))};
    // Catches days the month lacks, such as 30 February; the test above sets no upper bound for
    // the day.
    if (!ymd.ok())
        return std::nullopt;
    constexpr std::chrono::sys_days kEpoch = std::chrono::year_month_day{
        std::chrono::year(1899), std::chrono::December, std::chrono::day(30)};
    const long days = (std::chrono::sys_days(ymd) - kEpoch).count();
    const double fraction = (hh * 3600 + mi * 60 + ss) / 86400.0;
    // 1900-01-01 12:00:00 is day 2 and gives 2.5. 1899-12-29 06:00:00 is day -1 and gives -1.25,
    // not -0.75.
    return days < 0 ? double(days) - fraction : double(days) + fraction;
}

// Returns an empty string for a good name, else the end of a sentence that the caller begins with
// the name. On success units holds the decoded name, which init passes on to the layout.
std::string validateName(const std::string& name, std::u16string& units)
{
    if (name.empty())
        return "is empty";
    if (auto err = decodeUtf8(name, units); !err.empty())
        return err;
    if (units.size() > kMaxNameChars)
        return "is longer than " + std::to_string(kMaxNameChars) + " characters";
    // front() has something to return, because a non-empty name that decodes yields at least one
    // unit.
    if (units.front() == u' ')
        return "starts with a space";
    for (char16_t c : units) {
        if (c < 0x20 || c == 0x7F)
            return "contains a control character";
        if (c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']')
            return "contains one of . ! ` [ ], which Access does not allow in names";
    }
    return {};
}

bool sameNameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The casts are needed because tolower is undefined for negative char values, which the bytes
    // of non-ASCII names may have.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x))
               == std::tolower(static_cast<unsigned char>(y));
    });
}

// One column as laid out in the TDEF and in rows.
struct Field {
    std::u16string name;
    uint8_t type = kTypeText;
    uint16_t length = 0; // bytes; 0 for long values
    bool fixed = false;
    // Counts fixed and variable fields together and indexes both the slots and the null mask. Of
    // the next two members only one applies: varIndex to variable fields, fixedOffset to fixed
    // ones.
    uint16_t number = 0;
    uint16_t varIndex = 0;
    uint16_t fixedOffset = 0;
};

struct Layout {
    std::vector<Field> fields;
    uint16_t fixedSize = 0;
    uint16_t varCount = 0;

    // The order of calls fixes the numbering. Long, Text, DateTime get numbers 0, 1 and 2; the
    // fixed ones get offsets 0 and 4, the Text gets varIndex 0, and fixedSize ends at 12.
    void add(std::u16string name, uint8_t type, uint16_t length)
    {
        Field f;
        f.name = std::move(name);
        f.type = type;
        f.length = length;
        f.fixed = type == kTypeLong || type == kTypeInteger || type == kTypeDateTime;
        f.number = uint16_t(fields.size());
        if (f.fixed) {
            f.fixedOffset = fixedSize;
            fixedSize = uint16_t(fixedSize + length);
        } else {
            f.varIndex = varCount++;
        }
        fields.push_back(std::move(f));
    }

    size_t maskBytes() const { return (fields.size() + 7) / 8; }

    // Row bytes besides the variable data.
    size_t overhead() const
    {
        // A Long and a Text column need 2 + 4 + (2 + 4) + 1 = 13 bytes. The constant 4 is the
        // end-of-data offset and the variable count, which assembleRow leaves out when no column
        // is variable. The two must stay in step, since addRow judges the row size by this.
        return 2 + fixedSize + (varCount ? 2u * varCount + 4 : 0) + maskBytes();
    }
};

// One value of a row: `present` false is NULL; `bytes` are the fixed bytes or the variable
// column's stored bytes.
struct Slot {
    // Slots are reused, so when this is false bytes may still hold an earlier row's value and must
    // not be read.
    bool present = false;
    Bytes bytes;
};

// Jet4 row: column count, fixed area, variable data, EOD, variable offsets last-first,
// variable count, null mask (1 = value present). Readers parse from the end, so nothing
// may follow the mask.
void assembleRow(const Layout& layout, const std::vector<Slot>& slots, Bytes& row)
{
    // A Long and the Text abc give 2 bytes of count, 4 fixed, 5 of compressed text at offset 6,
    // then the end 11, the offset 6, the count 1 and one mask byte: 18 in all.
    row.assign(2 + layout.fixedSize, 0);
    put16(row.data(), uint16_t(layout.fields.size()));
    std::array<uint16_t, 256> offsets{};
    for (const Field& f : layout.fields) {
        const Slot& s = slots[f.number];
        if (f.fixed && s.present)
            std::memcpy(row.data() + 2 + f.fixedOffset, s.bytes.data(), f.length);
    }
    for (const Field& f : layout.fields) {
        if (f.fixed)
            continue;
        // A NULL records an offset too, the same as the data after it. Only the mask tells it from
        // an empty text, which also has no bytes.
        offsets[f.varIndex] = uint16_t(row.size());
        const Slot& s = slots[f.number];
        if (s.present)
            row.insert(row.end(), s.bytes.begin(), s.bytes.end());
    }
    if (layout.varCount) {
        append16(row, uint16_t(row.size()));
        for (int i = layout.varCount - 1; i >= 0; --i)
            append16(row, offsets[size_t(i)]);
        append16(row, layout.varCount);
    }
    const size_t maskAt = row.size();
    // Starts as all NULL. Field 9, for example, then sets bit 1 of the second mask byte.
    row.resize(maskAt + layout.maskBytes(), 0);
    for (const Field& f : layout.fields)
        if (slots[f.number].present)
            row[maskAt + f.number / 8] |= uint8_t(1u << (f.number % 8));
}

// The page/row pointers of one memo column's two usage maps, which finish collects for tdefPage.
struct LongValueMaps {
    uint16_t column;
    uint32_t owned;
    uint32_t free;
};

// The result must fit one page: init makes sure of it with tdefSize, and the copy at the end
// relies on it. Both map pointers go into the page, so finish can call this only after placing the
// map rows.
Bytes tdefPage(const Layout& layout, uint32_t rowCount, uint32_t ownedMap, uint32_t freeMap,
               bool system, const std::vector<LongValueMaps>& lvMaps)
{
    Bytes body;
    for (const Field& f : layout.fields) {
        uint8_t blk[25] = {};
        blk[0] = f.type;
        put32(blk + 1, kMagic);
        put16(blk + 5, f.number);
        put16(blk + 7, f.fixed ? 0 : f.varIndex);
        put16(blk + 9, f.number);
        blk[11] = 0x09; // sort order 1033 "General"
        blk[12] = 0x04;
        // Bit 0 says which position counts, the variable index at byte 7 or the fixed offset at
        // byte 21; the one that does not apply is written as zero.
        blk[15] = uint8_t(0x02 | (f.fixed ? 0x01 : 0x00));
        blk[16] = (f.type == kTypeText || f.type == kTypeMemo) ? 0x01 : 0x00;
        put16(blk + 21, f.fixed ? f.fixedOffset : 0);
        put16(blk + 23, f.length);
        body.insert(body.end(), blk, blk + 25);
    }
    for (const Field& f : layout.fields) {
        // The length is in bytes, not characters: Name is stored as 8 and then four units, low
        // byte first.
        append16(body, uint16_t(f.name.size() * 2));
        for (char16_t c : f.name)
            append16(body, uint16_t(c));
    }
    // Per long-value column maps: only Access reads them, but they are cheap to keep valid.
    for (const auto& m : lvMaps) {
        append16(body, m.column);
        append32(body, m.owned);
        append32(body, m.free);
    }
    append16(body, 0xFFFF);

    constexpr size_t kHeader = 63;
    Bytes page(kPageSize, 0);
    const size_t total = kHeader + body.size();
    page[0] = 0x02;
    page[1] = 0x01;
    // The sum is unsigned, so a definition within 8 bytes of the page size would wrap round
    // without the test; it reports 0 free bytes instead.
    put16(&page[2], uint16_t(total + 8 < kPageSize ? kPageSize - total - 8 : 0));
    put32(&page[8], uint32_t(total));
    put32(&page[12], kMagic);
    put32(&page[16], rowCount);
    page[24] = 0x01;
    page[40] = system ? 0x53 : 0x4E;
    put16(&page[41], uint16_t(layout.fields.size()));
    put16(&page[43], layout.varCount);
    put16(&page[45], uint16_t(layout.fields.size()));
    put32(&page[55], ownedMap);
    put32(&page[59], freeMap);
    // The index counts at 47 and 51 stay zero, so the column blocks begin right at 63 with no
    // index entries before them.
    std::copy(body.begin(), body.end(), page.begin() + kHeader);
    return page;
}

size_t tdefSize(const Layout& layout, size_t memoColumns)
{
    // Has to mirror tdefPage: 63 of header, 25 per column, 10 per memo for its map entry and 2 for
    // the end mark, plus the names. A single Long named Id makes 63 + 25 + 2 + 2 + 4 = 96.
    size_t n = 63 + 25 * layout.fields.size() + 10 * memoColumns + 2;
    for (const Field& f : layout.fields)
        n += 2 + 2 * f.name.size();
    return n;
}

// A page holding rows packed downwards from the page end (data, long-value and map pages).
class RowPage {
public:
    // Must come before the first add. The buffer is reused, so clearing it keeps the previous
    // page's rows out of the gap between offsets and data. owner is copied as four raw bytes, such
    // as LVAL or a page number with its low byte first.
    void reset(uint32_t number, const char owner[4])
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
    uint32_t number() const { return m_number; }
    int count() const { return m_count; }

    // The offset entries grow up from the header while rows grow down from the end, and the extra
    // 2 is the new row's own entry. A page that is not open fits nothing, which is what makes the
    // very first row start one.
    bool fits(size_t n) const
    {
        return m_open && m_count < kMaxRowsPerPage
               && size_t(m_low - kDataHeader - 2 * m_count) >= n + 2;
    }

    uint32_t add(const uint8_t* data, size_t n)
    {
        // Relies on fits(n) having been true, as nothing is tested here. On an empty page a
        // 100-byte row lands at 4096 - 100 = 3996.
        m_low -= int(n);
        std::memcpy(&m_buf[size_t(m_low)], data, n);
        put16(&m_buf[kDataHeader + 2 * size_t(m_count)], uint16_t(m_low));
        ++m_count;
        updateHeader();
        return pageRow(m_number, m_count - 1);
    }

    const uint8_t* data() const { return m_buf.data(); }
    // Only marks the page. The contents must have been written by then, as startPage and finish
    // do.
    void close() { m_open = false; }

private:
    void updateHeader()
    {
        put16(&m_buf[2], uint16_t(m_low - kDataHeader - 2 * m_count));
        put16(&m_buf[12], uint16_t(m_count));
    }

    std::array<uint8_t, kPageSize> m_buf{};
    uint32_t m_number = 0;
    int m_count = 0;
    int m_low = kPageSize;
    bool m_open = false;
};

Bytes inlineMap(uint32_t firstPage, const std::vector<uint32_t>& pages)
{
    // 5 bytes of header and 64 of bits cover 512 pages from firstPage, and each page given must
    // lie in that range. firstPage 5 with page 5 sets the lowest bit of byte 5.
    Bytes row(69, 0);
    row[0] = 0x00;
    put32(&row[1], firstPage);
    for (uint32_t p : pages)
        row[5 + (p - firstPage) / 8] |= uint8_t(1u << ((p - firstPage) % 8));
    return row;
}

// RC4 key stream; Jet4 hides header bytes 0x18..0x97 behind the one made from a fixed key.
std::array<uint8_t, 128> headerMask()
{
    std::array<uint8_t, 128> out{};
    // XOR over zeros leaves the bare key stream.
    rc4Xor(format::HeaderKey, sizeof format::HeaderKey, out.data(), out.size());
    return out;
}

Bytes headerPage(double created)
{
    Bytes h(kPageSize, 0);
    h[0] = 0x00;
    h[1] = 0x01;
    // Sixteen bytes: the 15 characters and the closing NUL.
    std::memcpy(&h[4], "Standard Jet DB", 16);
    h[0x14] = 0x01; // Jet4
    static constexpr uint8_t kObserved[24] = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0,
                                              3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    std::memcpy(&h[0x18], kObserved, sizeof kObserved);
    put16(&h[0x3C], 1252);
    put32(&h[0x3E], 0); // database key 0: pages are not encrypted
    // "No password" is stored as the mask itself, which derives from the creation date.
    const auto mask = uint32_t(int32_t(std::floor(created)));
    // A creation date of 45000.75 gives 45000, stored ten times over bytes 0x42 to 0x69.
    for (int i = 0; i < 10; ++i)
        put32(&h[0x42 + 4 * size_t(i)], mask);
    h[0x6E] = 0x09;
    h[0x6F] = 0x04;
    std::memcpy(&h[0x72], &created, 8);
    static constexpr uint8_t kVersion[8] = {0x54, 0x06, 0, 0, '4', '.', '0', 0};
    std::memcpy(&h[0x98], kVersion, 8);
    // Has to follow all changes to bytes 0x18 to 0x97, since anything stored there later would
    // stay unmasked. The eight bytes at 0x98 lie just beyond.
    const auto ks = headerMask();
    for (size_t i = 0; i < ks.size(); ++i)
        h[0x18 + i] ^= ks[i];
    return h;
}

// The file's creation time; SOURCE_DATE_EPOCH (seconds since 1970), when set, stands in for the
// clock, so that the same rows make the same bytes (the fuzz seeds the test command replays).
double nowAsJetDate()
{
    using namespace std::chrono;
    constexpr sys_days kEpoch = year_month_day{year(1899), December, day(30)};
    auto now = system_clock::now();
    // The variable must be a number from end to end, otherwise the clock is kept. A value of 0
    // gives 25569.0, the days from 1899-12-30 to 1970-01-01.
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH")) {
        long long secs = 0;
        const char* end = fixed + std::strlen(fixed);
        if (auto [ptr, ec] = std::from_chars(fixed, end, secs);
            ec == std::errc() && ptr == end && *fixed)
            now = system_clock::time_point(seconds(secs));
    }
    const auto secs = duration_cast<seconds>(now - kEpoch).count();
    return double(secs) / 86400.0;
}

// init runs once, then addRow any number of times, then finish. An open m_fd means the temporary
// file exists and belongs to this object, so destroying an unfinished writer deletes it.
class Writer final : public TableWriter {
public:
    ~Writer() override { discard(); }

    std::expected<void, std::string> init(const std::string& path, const std::string& tableName,
                                          std::vector<ColumnSpec> columns);
    std::expected<void, std::string> addRow(const std::vector<Cell>& cells) override;
    std::expected<void, std::string> finish() override;

private:
    using Result = std::expected<void, std::string>;

    std::string columnLabel(size_t i) const
    {
        return "column " + std::to_string(i + 1) + " (" + m_specs[i].name + ")";
    }
    // For errors that leave the file incomplete. Errors in the caller's cells are returned
    // directly instead, which keeps the writer open for the next row.
    Result fail(std::string message)
    {
        discard();
        return std::unexpected(std::move(message));
    }
    void discard();
    std::expected<uint32_t, std::string> allocatePage();
    Result writePage(uint32_t number, const uint8_t* data);
    Result startPage(RowPage& page, const char owner[4]);
    std::expected<uint32_t, std::string> addLongValueRow(const uint8_t* data, size_t n);
    std::expected<uint32_t, std::string> storeLongValue(const Bytes& data);
    Result addMapRow(RowPage& page, const Bytes& row, uint32_t& pointer);

    int m_fd = -1;
    std::string m_path;
    std::string m_tempPath;
    std::string m_tableName;
    std::u16string m_tableName16;
    std::vector<ColumnSpec> m_specs;
    Layout m_layout;
    uint32_t m_nextPage = kFirstFreePage;
    // This page and m_longValues are open side by side, so data and long-value pages mix in the
    // file in the order they were started.
    RowPage m_data;
    RowPage m_longValues;
    // Ascending, because page numbers only grow; finish depends on that to complete one bitmap
    // page before the next.
    std::vector<uint32_t> m_dataPages;
    uint32_t m_rowCount = 0;
    bool m_done = false;

    // Scratch reused for every row.
    std::vector<Slot> m_slots;
    std::vector<uint8_t> m_outOfLine; // memo column i goes to long-value pages
    std::u16string m_units;
    Bytes m_row;
};

void Writer::discard()
{
    // With no open descriptor there is no file to remove, so a second call, or one after a
    // successful finish, merely sets m_done again.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_tempPath.c_str());
    }
    m_done = true;
}

std::expected<void, std::string> Writer::init(const std::string& path, const std::string& tableName,
                                              std::vector<ColumnSpec> columns)
{
    std::u16string units;
    if (auto err = validateName(tableName, units); !err.empty())
        return std::unexpected("table name '" + tableName + "' " + err);
    if (tableName.size() >= 4 && sameNameIgnoringAsciiCase(tableName.substr(0, 4), "MSys"))
        return std::unexpected("table name '" + tableName
                               + "' starts with MSys, which is kept for system tables");
    m_tableName = tableName;
    m_tableName16 = units;
    if (columns.empty())
        return std::unexpected("a table needs at least one column");
    if (columns.size() > 255)
        return std::unexpected("a Jet4 table holds at most 255 columns, not "
                               + std::to_string(columns.size()));
    // Comes before the loop because columnLabel takes the names from m_specs.
    m_specs = std::move(columns);
    size_t memoColumns = 0;
    for (size_t i = 0; i < m_specs.size(); ++i) {
        const ColumnSpec& c = m_specs[i];
        if (auto err = validateName(c.name, units); !err.empty())
            return std::unexpected("column " + std::to_string(i + 1) + ": name '" + c.name + "' "
                                   + err);
        for (size_t k = 0; k < i; ++k)
            if (sameNameIgnoringAsciiCase(c.name, m_specs[k].name))
                return std::unexpected(columnLabel(i) + ": the name repeats " + columnLabel(k));
        switch (c.type) {
        case ColumnType::Text:
            if (c.textChars < 1 || c.textChars > 255)
                return std::unexpected(columnLabel(i) + ": text length "
                                       + std::to_string(c.textChars) + " is not within 1..255");
            // The layout counts bytes: 255 characters become 510, the size of the text
            // uncompressed.
            m_layout.add(units, kTypeText, uint16_t(2 * c.textChars));
            break;
        case ColumnType::Memo:
            m_layout.add(units, kTypeMemo, 0);
            ++memoColumns;
            break;
        case ColumnType::Long:
            m_layout.add(units, kTypeLong, 4);
            break;
        case ColumnType::DateTime:
            m_layout.add(units, kTypeDateTime, 8);
            break;
        }
    }
    if (tdefSize(m_layout, memoColumns) > kPageSize)
        return std::unexpected("the table definition does not fit one page; use fewer columns "
                               "or shorter names");
    // A memo that is not NULL keeps its 12-byte header in the row even when the data is elsewhere,
    // so the check assumes one for every memo column.
    if (m_layout.overhead() + 12 * memoColumns > kMaxRowBytes)
        return std::unexpected("even an empty row of this table exceeds "
                               + std::to_string(kMaxRowBytes) + " bytes");

    m_path = path;
    std::filesystem::path target(path);
    if (target.filename().empty())
        return std::unexpected("'" + path + "' names no file");
    // Staying in the target's directory keeps both names on one file system, as rename requires.
    // mkstemp fills in the X's in place, so the name is recorded only after the call.
    std::string tmpl = path + ".XXXXXX";
    m_fd = ::mkstemp(tmpl.data());
    if (m_fd < 0)
        return std::unexpected("cannot create a temporary file beside '" + path
                               + "': " + std::strerror(errno));
    // From here discard can remove the file. mkstemp creates it for the owner alone, hence the
    // wider mode set next.
    m_tempPath = tmpl;
    ::fchmod(m_fd, 0644);
    m_slots.resize(m_specs.size());
    m_outOfLine.resize(m_specs.size());
    return {};
}

std::expected<uint32_t, std::string> Writer::allocatePage()
{
    if (m_nextPage >= kMaxPages)
        return std::unexpected("the file would exceed the Jet4 limit of 2 GB");
    return m_nextPage++;
}

std::expected<void, std::string> Writer::writePage(uint32_t number, const uint8_t* data)
{
    size_t done = 0;
    const off_t at = off_t(number) * kPageSize;
    // pwrite may store part of a page or be interrupted by a signal, so the loop resumes from
    // done. Each page is placed by its number, which lets finish write the fixed pages after the
    // data.
    while (done < size_t(kPageSize)) {
        const ssize_t n = ::pwrite(m_fd, data + done, kPageSize - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("cannot write '" + m_tempPath + "': " + std::strerror(errno));
        done += size_t(n);
    }
    return {};
}

std::expected<void, std::string> Writer::startPage(RowPage& page, const char owner[4])
{
    // The full page has to reach the file before reset clears its buffer.
    if (page.open()) {
        if (auto r = writePage(page.number(), page.data()); !r)
            return r;
        page.close();
    }
    auto number = allocatePage();
    if (!number)
        return fail(number.error());
    page.reset(*number, owner);
    return {};
}

std::expected<uint32_t, std::string> Writer::addLongValueRow(const uint8_t* data, size_t n)
{
    // Several memos share a page while they fit. The returned pointer is valid at once, though the
    // page itself is written only when it is full or at finish.
    if (!m_longValues.fits(n))
        if (auto r = startPage(m_longValues, "LVAL"); !r)
            return std::unexpected(r.error());
    return m_longValues.add(data, n);
}

// Memo data outside the row: one long-value row when it fits, else a chain of rows whose
// chunks add up exactly to the length (readers drop a chunk that overshoots it).
std::expected<uint32_t, std::string> Writer::storeLongValue(const Bytes& data)
{
    const size_t n = data.size();
    if (n <= size_t(kLvalChunk))
        return addLongValueRow(data.data(), n);
    // 10000 bytes make 3 chunks: the last holds the 1856 bytes from 8144 on and has link 0, the
    // other two hold 4072 each. The pointer returned is that of the first chunk.
    const size_t chunks = (n + kLvalChunk - 1) / kLvalChunk;
    // Written last chunk first so that each row knows the pointer to its successor.
    Bytes chunk;
    size_t from = (chunks - 1) * kLvalChunk;
    chunk.assign(4, 0);
    chunk.insert(chunk.end(), data.begin() + long(from), data.end());
    auto next = addLongValueRow(chunk.data(), chunk.size());
    if (!next)
        return next;
    RowPage page;
    // k runs from chunks - 2 down to 0, as the test comes before the decrement. Each full chunk
    // gets a page of its own, written at once, so m_longValues stays open for smaller rows.
    for (size_t k = chunks - 1; k-- > 0;) {
        from = k * kLvalChunk;
        chunk.assign(4, 0);
        put32(chunk.data(), *next);
        chunk.insert(chunk.end(), data.begin() + long(from),
                     data.begin() + long(from + kLvalChunk));
        auto number = allocatePage();
        if (!number)
            return std::unexpected(fail(number.error()).error());
        page.reset(*number, "LVAL");
        next = page.add(chunk.data(), chunk.size());
        if (auto r = writePage(page.number(), page.data()); !r)
            return std::unexpected(r.error());
    }
    return next;
}

std::expected<void, std::string> Writer::addRow(const std::vector<Cell>& cells)
{
    if (m_done)
        return std::unexpected("the writer is finished or failed; no more rows can be added");
    if (cells.size() != m_specs.size())
        return std::unexpected("a row needs " + std::to_string(m_specs.size()) + " cells, not "
                               + std::to_string(cells.size()));
    if (m_rowCount == UINT32_MAX)
        return std::unexpected("too many rows");

    // Check and encode every cell first, so a rejected row changes nothing.
    size_t varBytes = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        Slot& slot = m_slots[i];
        slot.present = cells[i].has_value();
        m_outOfLine[i] = 0;
        if (!slot.present)
            continue;
        const std::string& v = *cells[i];
        const ColumnSpec& spec = m_specs[i];
        switch (spec.type) {
        case ColumnType::Long: {
            auto n = parseLong(v);
            if (!n)
                return std::unexpected(columnLabel(i) + ": '" + v
                                       + "' is not a whole number from -2147483648 to 2147483647");
            slot.bytes.resize(4);
            put32(slot.bytes.data(), uint32_t(*n));
            break;
        }
        case ColumnType::DateTime: {
            auto d = parseDateTime(v);
            if (!d)
                return std::unexpected(columnLabel(i) + ": '" + v
                                       + "' is not a date and time of the form yyyy-mm-dd hh:mm:ss "
                                         "(years 100 to 9999)");
            slot.bytes.resize(8);
            std::memcpy(slot.bytes.data(), &*d, 8);
            break;
        }
        case ColumnType::Text:
        case ColumnType::Memo: {
            if (auto err = decodeUtf8(v, m_units); !err.empty())
                return std::unexpected(columnLabel(i) + ": the text " + err);
            if (spec.type == ColumnType::Text) {
                if (m_units.size() > size_t(spec.textChars))
                    return std::unexpected(columnLabel(i) + ": the text has "
                                           + std::to_string(m_units.size())
                                           + " characters; the column holds at most "
                                           + std::to_string(spec.textChars));
                encodeText(m_units, slot.bytes);
                varBytes += slot.bytes.size();
                break;
            }
            // Two bytes per character is exact for texts this long, since those over 1024
            // characters are not compressed. The limit is 16777215 / 2 = 8388607 characters.
            if (m_units.size() * 2 > kMaxMemoBytes)
                return std::unexpected(columnLabel(i) + ": the memo has "
                                       + std::to_string(m_units.size()) + " characters; at most "
                                       + std::to_string(kMaxMemoBytes / 2) + " fit");
            encodeText(m_units, slot.bytes);
            // 62 ASCII characters encode to 64 bytes and stay in the row; 63 make 65 and go out.
            m_outOfLine[i] = slot.bytes.size() > size_t(kInlineMemoMax);
            varBytes += 12 + (m_outOfLine[i] ? 0 : slot.bytes.size());
            break;
        }
        }
    }
    size_t rowBytes = m_layout.overhead() + varBytes;
    if (rowBytes > size_t(kMaxRowBytes)) {
        // Move short memos out of the row before giving up.
        for (size_t i = 0; i < cells.size(); ++i) {
            if (m_specs[i].type == ColumnType::Memo && m_slots[i].present && !m_outOfLine[i]) {
                // All inline memos move, not just enough of them. Each frees its data bytes and
                // keeps the 12-byte header already counted. No page has been written for this row
                // yet, so it can still be refused below without a trace.
                m_outOfLine[i] = 1;
                rowBytes -= m_slots[i].bytes.size();
            }
        }
        if (rowBytes > size_t(kMaxRowBytes))
            return std::unexpected("the row needs " + std::to_string(rowBytes)
                                   + " bytes; a Jet4 row holds at most "
                                   + std::to_string(kMaxRowBytes));
    }

    // Memo slots become the 12-byte long-value header, with the data inline or a pointer.
    for (size_t i = 0; i < cells.size(); ++i) {
        Slot& slot = m_slots[i];
        if (m_specs[i].type != ColumnType::Memo || !slot.present)
            continue;
        const auto n = uint32_t(slot.bytes.size());
        uint8_t header[12] = {};
        if (!m_outOfLine[i]) {
            // The top bit marks data that follows the header. The memo hello takes 7 bytes
            // compressed, so the field is 0x80000007; an empty memo is a bare header.
            put32(header, n | 0x80000000u);
            slot.bytes.insert(slot.bytes.begin(), header, header + 12);
            continue;
        }
        // From here a failure is no longer a refused row: fail has already run inside, and the
        // writer is finished.
        auto pointer = storeLongValue(slot.bytes);
        if (!pointer)
            return std::unexpected(pointer.error());
        // The limit must be the one storeLongValue uses, because the flag tells readers whether a
        // row is pure data or begins with a 4-byte link.
        put32(header, n | (n <= uint32_t(kLvalChunk) ? 0x40000000u : 0u));
        put32(header + 4, *pointer);
        slot.bytes.assign(header, header + 12);
    }

    assembleRow(m_layout, m_slots, m_row);
    if (!m_data.fits(m_row.size())) {
        if (auto r = startPage(m_data, "\x04\0\0\0"); !r)
            return r;
        // Recorded once, when the page is started. A table without rows therefore owns no pages.
        m_dataPages.push_back(m_data.number());
    }
    m_data.add(m_row.data(), m_row.size());
    ++m_rowCount;
    return {};
}

std::expected<void, std::string> Writer::addMapRow(RowPage& page, const Bytes& row,
                                                   uint32_t& pointer)
{
    if (!page.fits(row.size()))
        if (auto r = startPage(page, "\0\0\0\0"); !r)
            return r;
    // Taken after a possible change of page, so the pointer names the page the row is really on.
    pointer = page.add(row.data(), row.size());
    return {};
}

std::expected<void, std::string> Writer::finish()
{
    if (m_done)
        return std::unexpected("the writer is finished or failed already");
    // These are the last, partly filled pages. Either one is still closed if no row or no long
    // memo was added.
    for (RowPage* page : {&m_data, &m_longValues}) {
        if (page->open()) {
            if (auto r = writePage(page->number(), page->data()); !r)
                return r;
            page->close();
        }
    }

    // Owned-pages map of the user table: a reference map, one bitmap page per 32,736 pages.
    Bytes reference(1 + 4 * kReferenceSlots, 0);
    reference[0] = 0x01;
    // Each turn of the outer loop uses up all pages of one slot. Page 40000 is in slot 1 as bit
    // 40000 - 32736 = 7264, the lowest bit of byte 4 + 908. Slots without data pages keep a zero
    // pointer.
    for (size_t at = 0; at < m_dataPages.size();) {
        const uint32_t slot = m_dataPages[at] / kPagesPerMapPage;
        auto number = allocatePage();
        if (!number)
            return fail(number.error());
        Bytes bitmap(kPageSize, 0);
        bitmap[0] = 0x05;
        bitmap[1] = 0x01;
        for (; at < m_dataPages.size() && m_dataPages[at] / kPagesPerMapPage == slot; ++at) {
            const uint32_t bit = m_dataPages[at] % kPagesPerMapPage;
            bitmap[4 + bit / 8] |= uint8_t(1u << (bit % 8));
        }
        put32(&reference[1 + 4 * slot], *number);
        if (auto r = writePage(*number, bitmap.data()); !r)
            return r;
    }

    RowPage maps;
    maps.reset(kMapPage, "\0\0\0\0");
    const Bytes empty = inlineMap(0, {});
    uint32_t catalogOwned = 0, catalogFree = 0, userOwned = 0, userFree = 0;
    std::vector<LongValueMaps> lvMaps;
    // The map rows go first because the definitions written below contain their pointers.
    Result r = addMapRow(maps, inlineMap(kCatalogDataPage, {kCatalogDataPage}), catalogOwned);
    if (r)
        r = addMapRow(maps, empty, catalogFree);
    if (r)
        r = addMapRow(maps, reference, userOwned);
    if (r)
        r = addMapRow(maps, empty, userFree);
    for (const Field& f : m_layout.fields) {
        // After a failure the remaining columns are skipped, and the first error is returned after
        // the loop.
        if (!r || f.type != kTypeMemo)
            continue;
        LongValueMaps m{f.number, 0, 0};
        r = addMapRow(maps, empty, m.owned);
        if (r)
            r = addMapRow(maps, empty, m.free);
        lvMaps.push_back(m);
    }
    if (!r)
        return r;
    // The number may differ from kMapPage. A page takes 57 of these 69-byte rows, so with 4 fixed
    // maps and 2 per memo column, the 27th memo column moves on to a page from allocatePage.
    if (r = writePage(maps.number(), maps.data()); !r)
        return r;

    // Page 1 stands in for Access' global usage map; readers never look at it.
    RowPage global;
    global.reset(1, "\x01\0\0\0");
    global.add(empty.data(), empty.size());
    global.add(empty.data(), empty.size());
    if (r = writePage(1, global.data()); !r)
        return r;

    // The catalog: MSysObjects with just the columns the readers bind.
    Layout catalog;
    // The order has to match the slots in catalogRow, which assembleRow looks up by field number.
    catalog.add(u"Id", kTypeLong, 4);
    catalog.add(u"ParentId", kTypeLong, 4);
    catalog.add(u"Name", kTypeText, 510);
    catalog.add(u"Type", kTypeInteger, 2);
    catalog.add(u"Flags", kTypeLong, 4);
    catalog.add(u"LvProp", kTypeOle, 0);
    RowPage catalogRows;
    catalogRows.reset(kCatalogDataPage, "\x02\0\0\0");
    auto catalogRow = [&](uint32_t id, const std::u16string& name, uint32_t flags) {
        // The sixth slot is never filled, so LvProp is NULL in both rows.
        std::vector<Slot> s(6);
        s[0] = {true, Bytes(4)};
        put32(s[0].bytes.data(), id);
        s[1] = {true, Bytes(4)};
        put32(s[1].bytes.data(), 0x0F000001); // the "Tables" container
        s[2].present = true;
        encodeText(name, s[2].bytes);
        s[3] = {true, Bytes{1, 0}}; // type 1: local table
        s[4] = {true, Bytes(4)};
        put32(s[4].bytes.data(), flags);
        assembleRow(catalog, s, m_row);
        // Needs no fits test: there are just two rows, with names of at most 64 characters.
        catalogRows.add(m_row.data(), m_row.size());
    };
    catalogRow(kCatalogTdefPage, u"MSysObjects", 0x80000000u);
    catalogRow(kUserTdefPage, m_tableName16, 0);
    if (r = writePage(kCatalogDataPage, catalogRows.data()); !r)
        return r;

    // The 2 is the number of catalogRow calls above.
    Bytes page = tdefPage(catalog, 2, catalogOwned, catalogFree, true, {});
    if (r = writePage(kCatalogTdefPage, page.data()); !r)
        return r;
    page = tdefPage(m_layout, m_rowCount, userOwned, userFree, false, lvMaps);
    if (r = writePage(kUserTdefPage, page.data()); !r)
        return r;
    // Page 0 goes last, so the temporary file has no header until everything else is in place.
    page = headerPage(nowAsJetDate());
    if (r = writePage(0, page.data()); !r)
        return r;

    // The contents must be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(m_fd) != 0)
        return fail("cannot flush '" + m_tempPath + "': " + std::strerror(errno));
    const int closed = ::close(m_fd);
    // Cleared whether or not close succeeded, so that discard does not close the same number
    // again. discard then no longer deletes the file either, which is why the error paths below do
    // it themselves.
    m_fd = -1;
    if (closed != 0) {
        ::unlink(m_tempPath.c_str());
        return fail("cannot close '" + m_tempPath + "': " + std::strerror(errno));
    }
    // An existing target is replaced in one step, so other programs see the old file or the whole
    // new one.
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        // Copied first, because unlink may change errno.
        const std::string reason = std::strerror(errno);
        ::unlink(m_tempPath.c_str());
        return fail("cannot rename '" + m_tempPath + "' to '" + m_path + "': " + reason);
    }
    m_done = true;
    return {};
}

} // namespace

std::expected<std::unique_ptr<TableWriter>, std::string>
TableWriter::create(const std::string& path, const std::string& tableName,
                    std::vector<ColumnSpec> columns)
{
    auto writer = std::make_unique<Writer>();
    if (auto r = writer->init(path, tableName, std::move(columns)); !r)
        return std::unexpected(r.error());
    // From here the caller owns the writer and has to call finish; destroying it without that
    // leaves no file.
    return writer;
}

} // namespace jet4
