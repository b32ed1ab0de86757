#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jet4 {

enum class ColumnType { Text, Memo, Long, DateTime };

struct ColumnSpec {
    std::string name; // UTF-8
    ColumnType type = ColumnType::Text;
    int textChars = 255; // Text only: 1..255 characters
};

// A cell in its text form (UTF-8): Text/Memo as is, Long as decimal, DateTime as
// "yyyy-mm-dd hh:mm:ss". nullopt is NULL.
using Cell = std::optional<std::string>;

// Streams one user table into a new Jet4 (Access 2000/2003) file that mdbtools and mdb-reader
// both read. Writes to a temporary file beside the target and renames it on finish(); if the
// writer is destroyed before finish() succeeds, no file is left behind. Errors are readable
// messages; row errors start with "column N (name): ". A rejected row adds nothing and the
// writer stays usable. Text and memo must be BMP-only UTF-8 without U+0000 or a leading U+FEFF.
// Dates before 1899-12-30 or after 4637 are stored as Access does, but libmdb cannot show them.
// Not thread-safe; memory use does not grow with the row count.
class TableWriter {
public:
    static std::expected<std::unique_ptr<TableWriter>, std::string>
    create(const std::string& path, const std::string& tableName, std::vector<ColumnSpec> columns);

    virtual ~TableWriter() = default;
    // Adds one row; cells.size() must equal the column count.
    virtual std::expected<void, std::string> addRow(const std::vector<Cell>& cells) = 0;
    virtual std::expected<void, std::string> finish() = 0;
};

} // namespace jet4
