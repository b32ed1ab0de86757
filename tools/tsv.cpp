/*
 * Turns the header and data lines of a tab-separated table into column specs and cells, one line
 * per call. The header must be parsed first, because its specs fix how many cells each data line
 * needs and supply the names used in row errors. Failures come back as text beginning with the
 * column position, and no state is kept between calls except what the caller passes in.
 */
#include "tools/tsv.h"

#include <charconv>

namespace tools {

using jet4::Cell;
using jet4::ColumnSpec;
using jet4::ColumnType;

namespace {

// Takes a zero-based index, so index 1 with the name id gives "column 2 (id)"; an empty name drops
// the parentheses.
std::string label(size_t index, std::string_view name)
{
    std::string s = "column " + std::to_string(index + 1);
    if (!name.empty())
        s += " (" + std::string(name) + ")";
    return s;
}

std::optional<ColumnSpec> parseType(std::string_view type, std::string name)
{
    ColumnSpec spec{std::move(name)};
    if (type == "memo") {
        spec.type = ColumnType::Memo;
    } else if (type == "long") {
        spec.type = ColumnType::Long;
    } else if (type == "datetime") {
        spec.type = ColumnType::DateTime;
    } else if (type.starts_with("text(") && type.ends_with(")") && type.size() > 6) {
        // For text(50) the size is 8, so this takes 2 characters from offset 5. The size test
        // above keeps digits non-empty, which the digits[0] checks rely on.
        const std::string_view digits = type.substr(5, type.size() - 6);
        int n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // Requiring the parse to stop at the end rejects text(5x), and a number too large for int
        // fails through ec.
        if (ec != std::errc() || end != digits.data() + digits.size() || digits[0] == '+'
            || digits[0] == '-')
            return std::nullopt;
        spec.type = ColumnType::Text;
        spec.textChars = n; // the writer checks the range
    } else {
        return std::nullopt;
    }
    return spec;
}

} // namespace

std::expected<std::vector<ColumnSpec>, std::string> parseTsvHeader(std::string_view line)
{
    std::vector<ColumnSpec> specs;
    size_t from = 0;
    while (true) {
        const size_t tab = line.find('\t', from);
        const std::string_view field = line.substr(from, tab == line.npos ? line.npos : tab - from);
        // Splitting at the last colon lets a name contain colons: a:b:long is column a:b of type
        // long.
        const size_t colon = field.rfind(':');
        if (colon == field.npos)
            return std::unexpected(label(specs.size(), {}) + ": '" + std::string(field)
                                   + "' is not of the form name:type");
        const std::string_view name = field.substr(0, colon);
        const std::string_view type = field.substr(colon + 1);
        auto spec = parseType(type, std::string(name));
        if (!spec)
            return std::unexpected(label(specs.size(), name) + ": unknown type '"
                                   + std::string(type)
                                   + "'; use text(N) with N from 1 to 255, memo, long or datetime");
        specs.push_back(std::move(*spec));
        if (tab == line.npos)
            break;
        from = tab + 1;
    }
    return specs;
}

// Splits on raw tabs before undoing escapes, which works because an escaped tab is a backslash and
// a t. On error, cells may already hold part of this line.
std::expected<void, std::string>
parseTsvRow(std::string_view line, const std::vector<ColumnSpec>& columns, std::vector<Cell>& cells)
{
    cells.resize(columns.size());
    size_t column = 0;
    size_t from = 0;
    while (true) {
        const size_t tab = line.find('\t', from);
        const std::string_view raw = line.substr(from, tab == line.npos ? line.npos : tab - from);
        if (column >= columns.size())
            return std::unexpected(label(column, {}) + ": extra cell; the header names only "
                                   + std::to_string(columns.size()));
        Cell& cell = cells[column];
        // Only the whole cell counts as NULL; an empty cell becomes an empty string, and \N inside
        // longer text is a bad escape.
        if (raw == "\\N") {
            cell.reset();
        } else {
            std::string& out = cell.emplace();
            out.reserve(raw.size());
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] != '\\') {
                    out.push_back(raw[i]);
                    continue;
                }
                // A backslash ending the cell has no next character; the zero sends it to the
                // default case.
                const char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
                switch (next) {
                case 't':
                    out.push_back('\t');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                default:
                    return std::unexpected(label(column, columns[column].name) + ": bad escape '"
                                           + (next ? std::string{'\\', next} : std::string("\\"))
                                           + "' at character " + std::to_string(i + 1)
                                           + "; use \\t \\n \\r \\\\, or \\N alone for NULL");
                }
                // Skips the character just consumed, so an escaped backslash followed by n yields
                // a backslash and an n, not a line feed.
                ++i;
            }
        }
        ++column;
        if (tab == line.npos)
            break;
        from = tab + 1;
    }
    // Here column is the number of cells read and also the index of the first missing one: 2 cells
    // for 3 columns reports column 3.
    if (column < columns.size())
        return std::unexpected(label(column, columns[column].name)
                               + ": missing; the line ends after " + std::to_string(column) + " of "
                               + std::to_string(columns.size()) + " cells");
    return {};
}

} // namespace tools
