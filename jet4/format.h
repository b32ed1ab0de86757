#pragma once

#include <cstdint>

// Facts of the Access file format shared by the reader and the writer: page types, column
// types and where the fields of a page sit in each generation of the format.
namespace jet4::format {

// Byte 0 of every page.
enum PageType : std::uint8_t {
    PageHeader = 0x00,
    PageData = 0x01, // also long-value (LVAL) pages and pages holding usage-map rows
    PageTableDef = 0x02,
    PageIndexNode = 0x03,
    PageIndexLeaf = 0x04,
    PageUsageBitmap = 0x05,
};

// Column type codes of a table definition.
enum ColumnTypeCode : std::uint8_t {
    TypeBool = 0x01,
    TypeByte = 0x02,
    TypeInteger = 0x03,
    TypeLong = 0x04,
    TypeMoney = 0x05,
    TypeFloat = 0x06,
    TypeDouble = 0x07,
    TypeDateTime = 0x08,
    TypeBinary = 0x09,
    TypeText = 0x0A,
    TypeOle = 0x0B,
    TypeMemo = 0x0C,
    TypeGuid = 0x0F,
    TypeNumeric = 0x10,
    TypeComplex = 0x12, // attachment / multi-value: a 32-bit id
    TypeBigInt = 0x13,
    TypeExtDateTime = 0x14, // Date/Time Extended (Access 2019): 42 ASCII bytes, see below
    // Not in files: what the reader makes of a calculated decimal, whose scale is per value.
    // Byte 0 the scale, then the 17 bytes of TypeNumeric.
    TypeScaledNumeric = 0xF0,
};

// Date/Time Extended values: "DDDDDDDDDDDDDDDDDDD:TTTTTTTTTTTTTTTTTTT:7" and a NUL, i.e. 19 digits
// of days since 0001-01-01, 19 digits of 100-nanosecond ticks since midnight, and the digits of
// the fraction Access keeps.
inline constexpr int ExtDateTimeSize = 42;
inline constexpr int ExtDateDigits = 19;

// Access 2010 and later keep the value of a calculated column, which it works out itself, in a
// wrapper: 16 bytes, the value's length (4), the value, and 3 bytes. A calculated column is
// variable-length whatever its result type; its Yes/No values are in the wrapper, not the null
// mask.
inline constexpr std::uint8_t ColumnCalculated = 0xC0; // in the extra flags
inline constexpr int CalcValueLengthAt = 16;
inline constexpr int CalcValueAt = 20;

// Byte 0x14 of page 0.
enum FileVersion : std::uint8_t {
    VersionJet3 = 0x00,
    VersionJet4 = 0x01,
    VersionAce12 = 0x02,
    VersionAce14 = 0x03,
    VersionAce15 = 0x04,
    VersionAce16 = 0x05,
    VersionAce17 = 0x06,
};

// Page 0 is obfuscated from 0x18 on with the RC4 stream of this key.
inline constexpr std::uint8_t HeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
inline constexpr int HeaderMaskStart = 0x18;
inline constexpr int HeaderMaskLengthJet4 = 128;
inline constexpr int HeaderMaskLengthJet3 = 126;
inline constexpr int HeaderCodePage = 0x3C; // in the plain header
inline constexpr int HeaderDbKey = 0x3E;    // non-zero: every page is RC4-encrypted

inline constexpr std::uint32_t CatalogTableDefPage = 2; // MSysObjects' definition
inline constexpr std::uint16_t RowOffsetMask = 0x1FFF;
inline constexpr std::uint16_t RowDeletedFlag = 0x4000;
inline constexpr int MaxRowsPerPage = 255; // one byte of a page/row pointer
inline constexpr int MaxColumns = 255;     // the column number is read as one byte
inline constexpr int MemoHeaderSize = 12;  // length and kind (4), page/row (4), 0 (4)
inline constexpr std::uint32_t MemoInline = 0x80000000u;
inline constexpr std::uint32_t MemoSingleRow = 0x40000000u;
inline constexpr std::uint32_t MemoLengthMask = 0x3FFFFFFFu;
inline constexpr std::uint16_t TableDefMagic = 1625;

// Column flag bits (byte `colFlags` of a column block).
inline constexpr std::uint8_t ColumnFixed = 0x01;

// Where things are in the two page layouts: Jet 3 (2 KB pages, one-byte row counts and
// variable offsets) and Jet 4, which Access 2007 and later kept.
struct Layout {
    std::uint32_t pageSize;
    // Data pages.
    std::uint16_t dataRowCount;
    std::uint16_t dataRowOffsets;
    // Table definitions.
    std::uint16_t tdefRowCount;
    std::uint16_t tdefVarColumns;
    std::uint16_t tdefColumnCount;
    std::uint16_t tdefIndexCount;
    std::uint16_t tdefRealIndexCount;
    std::uint16_t tdefUsageMap;
    std::uint16_t tdefColumnsStart; // before the real-index entries
    std::uint16_t realIndexEntry;
    // Column blocks.
    std::uint16_t columnBlock;
    std::uint16_t colNumber;
    std::uint16_t colVarIndex;
    std::uint16_t colPrecision;
    std::uint16_t colScale;
    std::uint16_t colFlags;
    std::uint16_t colExtraFlags; // 0: the layout has none
    std::uint16_t colFixedOffset;
    std::uint16_t colSize;
    // Names: the width of their length field; Jet 4 names are UCS-2, Jet 3 names code page.
    std::uint16_t nameLengthSize;
    // Rows: the width of the column count, the variable count and each variable offset.
    std::uint16_t rowCountSize;
    bool wideText;
};

inline constexpr Layout Jet3Layout{
    .pageSize = 2048,
    .dataRowCount = 0x08,
    .dataRowOffsets = 0x0A,
    .tdefRowCount = 12,
    .tdefVarColumns = 23,
    .tdefColumnCount = 25,
    .tdefIndexCount = 27,
    .tdefRealIndexCount = 31,
    .tdefUsageMap = 35,
    .tdefColumnsStart = 43,
    .realIndexEntry = 8,
    .columnBlock = 18,
    .colNumber = 1,
    .colVarIndex = 3,
    .colPrecision = 11,
    .colScale = 12,
    .colFlags = 13,
    .colExtraFlags = 0,
    .colFixedOffset = 14,
    .colSize = 16,
    .nameLengthSize = 1,
    .rowCountSize = 1,
    .wideText = false,
};

inline constexpr Layout Jet4Layout{
    .pageSize = 4096,
    .dataRowCount = 0x0C,
    .dataRowOffsets = 0x0E,
    .tdefRowCount = 16,
    .tdefVarColumns = 43,
    .tdefColumnCount = 45,
    .tdefIndexCount = 47,
    .tdefRealIndexCount = 51,
    .tdefUsageMap = 55,
    .tdefColumnsStart = 63,
    .realIndexEntry = 12,
    .columnBlock = 25,
    .colNumber = 5,
    .colVarIndex = 7,
    .colPrecision = 11,
    .colScale = 12,
    .colFlags = 15,
    .colExtraFlags = 16,
    .colFixedOffset = 21,
    .colSize = 23,
    .nameLengthSize = 2,
    .rowCountSize = 2,
    .wideText = true,
};

inline std::uint16_t get16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

inline std::uint32_t get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
           | std::uint32_t(p[3]) << 24;
}

} // namespace jet4::format
