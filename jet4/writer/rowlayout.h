#pragma once

#include "jet4/format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the writer lays a table's columns out in its definition and its rows. Internal to the
// writer.
namespace jet4::writer {

using Bytes = std::vector<std::uint8_t>;

enum : std::uint8_t {
    kTypeInteger = format::TypeInteger,
    kTypeLong = format::TypeLong,
    kTypeDateTime = format::TypeDateTime,
    kTypeText = format::TypeText,
    kTypeOle = format::TypeOle,
    kTypeMemo = format::TypeMemo,
};

inline void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

inline void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

inline void append16(Bytes& b, std::uint16_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

inline void append32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// One column as laid out in the TDEF and in rows.
struct Field {
    std::u16string name;
    std::uint8_t type = kTypeText;
    std::uint16_t length = 0; // bytes; 0 for long values
    bool fixed = false;
    std::uint16_t number = 0;
    std::uint16_t varIndex = 0;
    std::uint16_t fixedOffset = 0;
};

struct RowLayout {
    std::vector<Field> fields;
    std::uint16_t fixedSize = 0;
    std::uint16_t varCount = 0;

    void add(std::u16string name, std::uint8_t type, std::uint16_t length);

    size_t maskBytes() const { return (fields.size() + 7) / 8; }

    // Row bytes besides the variable data.
    size_t overhead() const
    {
        return 2 + fixedSize + (varCount ? 2u * varCount + 4 : 0) + maskBytes();
    }
};

// One value of a row: `present` false is NULL; `bytes` are the fixed bytes or the variable
// column's stored bytes.
struct Slot {
    bool present = false;
    Bytes bytes;
};

// Jet4 row: column count, fixed area, variable data, EOD, variable offsets last-first,
// variable count, null mask (1 = value present). Readers parse from the end, so nothing
// may follow the mask.
void assembleRow(const RowLayout& layout, const std::vector<Slot>& slots, Bytes& row);

} // namespace jet4::writer
