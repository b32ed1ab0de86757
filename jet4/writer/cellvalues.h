#pragma once

#include "jet4/writer/jet4writer.h"
#include "jet4/writer/rowlayout.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// Parsing a cell's text (and a name) into what the writer stores. Internal to the writer.
namespace jet4::writer {

inline constexpr std::uint32_t kMaxMemoBytes = (1u << 24) - 1; // mdb-reader reads a 24-bit length
inline constexpr int kMaxNameChars = 64;

// Decodes strict UTF-8 into UTF-16 code units, refusing what Jet4 text cannot carry through
// both readers: characters outside the BMP (libmdb turns them into "??") and U+0000 (libmdb
// cuts the text there). Returns an empty string on success, else the reason.
std::string decodeUtf8(std::string_view s, std::u16string& out);

std::optional<std::int32_t> parseLong(std::string_view s);

// "yyyy-mm-dd hh:mm:ss" as days since 1899-12-30; before that day the integer part counts
// backwards while the fraction stays a positive time of day.
std::optional<double> parseDateTime(std::string_view s);

// Checks a table or column name as Access allows it, decoding it into units. Returns an empty
// string on success, else the reason.
std::string validateName(const std::string& name, std::u16string& units);

bool sameNameIgnoringAsciiCase(std::string_view a, std::string_view b);

// The bytes column spec stores for the cell text: a Long's 4 bytes, a DateTime's 8, the Jet 4
// text of a Text or a Memo (see textcodec.h). units: scratch, left holding a text's characters.
// An error says why, to follow "column N (name): ".
std::expected<void, std::string> cellValue(const ColumnSpec& spec, const std::string& text,
                                           std::u16string& units, Bytes& out);

} // namespace jet4::writer
