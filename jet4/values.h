#pragma once

#include "jet4/cells.h"
#include "jet4/format.h"
#include "jet4/reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// How the reader turns the bytes of one value into a cell. Internal to the reader.
namespace jet4 {

// A Yes/No column whose value is the null-mask bit; calculated ones keep it in their wrapper.
inline bool inNullMask(const Column& column)
{
    return column.definedType == format::TypeBool && !column.calculated;
}

// Whether the column's values are long values (a memo header in the row, the bytes elsewhere).
// A calculated text column declared without a length keeps its values like a memo.
inline bool isLongValue(const Column& column)
{
    return column.definedType == format::TypeMemo || column.definedType == format::TypeOle
           || (column.calculated && column.definedType == format::TypeText && column.size == 0);
}

// Appends a text value: in the file's code page (Jet 3, wideText false) or Jet 4 text, which
// may be compressed (see textcodec.h). wide: scratch for expanding compressed text.
void appendText(ColumnCells& cells, const std::uint8_t* p, size_t size, bool wideText,
                std::vector<std::uint16_t>& wide);

// Appends a calculated column's value, read out of its wrapper into the form the result type
// has in other columns. A value of no bytes is NULL, except for text, where it is the empty
// text.
void appendCalculated(ColumnCells& cells, const Column& column, const std::uint8_t* p, size_t size,
                      bool wideText, std::vector<std::uint16_t>& wide);

} // namespace jet4
