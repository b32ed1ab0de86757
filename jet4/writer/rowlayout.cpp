/*
 * Assigns columns their places in a row and packs one row's values accordingly. RowLayout::add
 * must run in column order, since it numbers the fields, and assembleRow uses those numbers to
 * pick slots and null-mask bits.
 */
#include "jet4/writer/rowlayout.h"

#include <array>
#include <cstring>

namespace jet4::writer {

void RowLayout::add(std::u16string name, std::uint8_t type, std::uint16_t length)
{
    Field f;
    f.name = std::move(name);
    f.type = type;
    f.length = length;
    // Long, Text and DateTime columns in turn get fixed offset 0, variable index 0 and fixed
    // offset 4, leaving fixedSize at 12.
    f.fixed = type == kTypeLong || type == kTypeInteger || type == kTypeDateTime;
    f.number = std::uint16_t(fields.size());
    if (f.fixed) {
        f.fixedOffset = fixedSize;
        fixedSize = std::uint16_t(fixedSize + length);
    } else {
        f.varIndex = varCount++;
    }
    fields.push_back(std::move(f));
}

void assembleRow(const RowLayout& layout, const std::vector<Slot>& slots, Bytes& row)
{
    // A NULL fixed column keeps its space as zeros; its clear mask bit marks it as NULL.
    row.assign(2 + layout.fixedSize, 0);
    put16(row.data(), std::uint16_t(layout.fields.size()));
    std::array<std::uint16_t, 256> offsets{};
    for (const Field& f : layout.fields) {
        const Slot& s = slots[f.number];
        if (f.fixed && s.present)
            std::memcpy(row.data() + 2 + f.fixedOffset, s.bytes.data(), f.length);
    }
    for (const Field& f : layout.fields) {
        if (f.fixed)
            continue;
        // Offsets count from the row start. A NULL column takes no bytes and shares its offset
        // with whatever follows.
        offsets[f.varIndex] = std::uint16_t(row.size());
        const Slot& s = slots[f.number];
        if (s.present)
            row.insert(row.end(), s.bytes.begin(), s.bytes.end());
    }
    if (layout.varCount) {
        // With one Long and a 3-byte Text, the text starts at 6, so the end 9, the offset 6 and
        // the count 1 follow, and the row is 16 bytes.
        append16(row, std::uint16_t(row.size()));
        for (int i = layout.varCount - 1; i >= 0; --i)
            append16(row, offsets[size_t(i)]);
        append16(row, layout.varCount);
    }
    const size_t maskAt = row.size();
    row.resize(maskAt + layout.maskBytes(), 0);
    for (const Field& f : layout.fields)
        if (slots[f.number].present)
            row[maskAt + f.number / 8] |= std::uint8_t(1u << (f.number % 8));
}

} // namespace jet4::writer
