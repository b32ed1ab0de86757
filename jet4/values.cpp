#include "jet4/values.h"

#include "jet4/rows.h"
#include "jet4/textcodec.h"

#include <algorithm>
#include <cstring>

namespace jet4 {

namespace {

using format::get16;
using format::get32;

// A calculated decimal from its wrapper into value (TypeScaledNumeric: the scale, then the 17
// bytes of TypeNumeric). Stored: a 2-byte length, the scale, a sign byte, then the magnitude in
// little-endian words with the most significant first: 8-byte words, after one 4-byte word
// when the length is not a multiple of 8.
void scaledNumericOf(const std::uint8_t* p, size_t length, std::uint8_t (&value)[18])
{
    if (length < 4)
        return;
    const size_t declared = get16(p);
    size_t digits = declared == 0 ? length - 4 : declared >= 2 ? declared - 2 : 0;
    digits = std::min<size_t>(std::min(digits, length - 4) / 4 * 4, 16);
    unsigned __int128 magnitude = 0;
    for (size_t at = 4; at < 4 + digits;) {
        const size_t word = (at == 4 && digits % 8 != 0) ? 4 : 8;
        std::uint64_t w = 0;
        for (size_t i = 0; i < word; ++i)
            w |= std::uint64_t(p[at + i]) << (8 * i);
        magnitude = magnitude << (8 * word) | w;
        at += word;
    }
    value[0] = p[2];
    value[1] = p[3] ? 0x80 : 0;
    for (int w = 0; w < 4; ++w) {
        const std::uint32_t part = std::uint32_t(magnitude >> (32 * (3 - w)));
        for (int i = 0; i < 4; ++i)
            value[2 + 4 * w + i] = std::uint8_t(part >> (8 * i));
    }
}

} // namespace

int fixedWidthOf(std::uint8_t type)
{
    switch (type) {
    case format::TypeBool:
    case format::TypeByte:
        return 1;
    case format::TypeInteger:
        return 2;
    case format::TypeLong:
    case format::TypeFloat:
    case format::TypeComplex:
        return 4;
    case format::TypeMoney:
    case format::TypeDouble:
    case format::TypeDateTime:
    case format::TypeBigInt:
        return 8;
    case format::TypeGuid:
        return 16;
    case format::TypeNumeric:
        return 17;
    case format::TypeScaledNumeric:
        return 18;
    case format::TypeExtDateTime:
        return format::ExtDateTimeSize;
    default:
        return 0;
    }
}

void appendText(ColumnCells& cells, const std::uint8_t* p, size_t size, bool wideText,
                std::vector<std::uint16_t>& wide)
{
    if (!wideText) {
        const bool ascii = std::all_of(p, p + size, [](std::uint8_t c) { return c < 0x80; });
        cells.appendBytes(p, size, ascii ? TextEncoding::Latin1 : TextEncoding::CodePage);
        return;
    }
    const DecodedText text = decodeText({p, size}, wide);
    cells.appendBytes(text.data, text.size, text.encoding);
}

void appendCalculated(ColumnCells& cells, const Column& column, const std::uint8_t* p, size_t size,
                      bool wideText, std::vector<std::uint16_t>& wide)
{
    if (size < size_t(format::CalcValueAt)) {
        cells.appendNull();
        return;
    }
    const size_t length =
        std::min<size_t>(get32(p + format::CalcValueLengthAt), size - format::CalcValueAt);
    p += format::CalcValueAt;
    if (column.type == format::TypeText || column.type == format::TypeMemo) {
        appendText(cells, p, length, wideText, wide);
        return;
    }
    if (length == 0) {
        cells.appendNull();
        return;
    }
    if (column.type == format::TypeBool) {
        const std::uint8_t value = p[0] != 0;
        cells.appendFixed(&value);
        return;
    }
    if (column.type == format::TypeScaledNumeric) {
        std::uint8_t value[18] = {};
        scaledNumericOf(p, length, value);
        cells.appendFixed(value);
        return;
    }
    const int width = fixedWidthOf(column.type);
    if (width > 0) {
        std::uint8_t value[format::ExtDateTimeSize] = {};
        std::memcpy(value, p, std::min<size_t>(length, size_t(width)));
        cells.appendFixed(value);
        return;
    }
    cells.appendBytes(p, length, TextEncoding::Latin1);
}

std::expected<void, Error> TableReader::store(std::vector<ColumnCells>& out,
                                              const std::uint8_t* skip)
{
    for (size_t k = 0; k < m_wanted.size(); ++k) {
        if (skip && skip[k])
            continue;
        const Column& column = m_def.columns[size_t(m_wanted[k])];
        const Field& f = m_fields[size_t(m_wanted[k])];
        ColumnCells& cells = out[k];
        if (inNullMask(column)) {
            const std::uint8_t value = f.bit ? 1 : 0;
            cells.appendFixed(&value);
            continue;
        }
        if (!f.present) {
            cells.appendNull();
            continue;
        }
        const std::uint8_t* data = f.data;
        size_t size = f.size;
        if (isLongValue(column)) {
            const auto read = m_longValues.read(f.data, f.size);
            if (!read)
                return std::unexpected(read.error());
            std::vector<std::uint8_t>& memo = m_longValues.bytes();
            if (!*read)
                memo.clear(); // a long value whose row is missing or whose chain loops reads as
                              // empty
            data = memo.data();
            size = memo.size();
        }
        if (column.calculated) {
            appendCalculated(cells, column, data, size, m_layout.wideText, m_wide);
            continue;
        }
        const int width = fixedWidthOf(column.type);
        if (width > 0) {
            // A fixed-size type may sit in a variable slot of a damaged definition.
            if (size < size_t(width))
                return std::unexpected(rowError("的数值长度不合理"));
            cells.appendFixed(data);
        } else if (column.type == format::TypeText || column.type == format::TypeMemo) {
            appendText(cells, data, size, m_layout.wideText, m_wide);
        } else {
            cells.appendBytes(data, size, TextEncoding::Latin1); // binary, OLE and unknown types
        }
    }
    return {};
}

} // namespace jet4
