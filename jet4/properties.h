#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace jet4 {

// What the property blob of a table (the catalog's LvProp) says about one column's calculation.
struct CalculatedResult {
    std::string columnName;      // as the blob stores it: UCS-2LE bytes
    std::uint8_t resultType = 0; // format::ColumnTypeCode
};

// The "ResultType" properties of the columns in a table's property blob, which name the type
// of each calculated column's values. Every length is checked; a damaged or foreign blob gives
// what could be read before the damage, possibly nothing.
std::vector<CalculatedResult> calculatedResultTypes(std::span<const std::uint8_t> blob);

} // namespace jet4
