#pragma once

#include "jet4/writer/jet4writer.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The TSV form mdbwrite reads. The header line holds tab-separated "name:type" specs, type
// one of text(N), memo, long, datetime. In data lines a cell of exactly \N is NULL and
// \t \n \r \\ stand for tab, line feed, carriage return and backslash.
// Errors start with "column N" (1-based) so that callers can prefix the line.
std::expected<std::vector<jet4::ColumnSpec>, std::string> parseTsvHeader(std::string_view line);

// Splits one data line into `cells` (resized to the column count), undoing the escapes.
std::expected<void, std::string> parseTsvRow(std::string_view line,
                                             const std::vector<jet4::ColumnSpec>& columns,
                                             std::vector<jet4::Cell>& cells);

} // namespace tools
