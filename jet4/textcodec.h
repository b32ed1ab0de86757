#pragma once

#include "jet4/cells.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Jet 4 text as it is stored ("Unicode compression"), for the reader and the writer alike. A
// value is either plain UCS-2LE, or the marker FF FE followed by runs of characters: it starts
// with one byte a character (U+0001..U+00FF), and each 00 byte switches to two bytes a
// character (UCS-2LE) and back. Jet 3 text is in the file's code page and never compressed.
namespace jet4 {

inline constexpr std::uint8_t CompressedTextMarker[2] = {0xFF, 0xFE};
// Texts of more characters are stored plain, as Access does.
inline constexpr std::size_t MaxCompressedChars = 1024;

// The stored bytes of text (UTF-16 code units) into out: one run of one byte a character when
// the text has 3 to MaxCompressedChars characters, all in U+0001..U+00FF, else plain UCS-2LE.
// The encoder never switches to two-byte runs: inside them a character whose low byte is 0
// (U+4E00) would read as a switch. Plain text starting with U+FEFF reads back as compressed, so
// the writer refuses such text.
void encodeText(std::u16string_view text, std::vector<std::uint8_t>& out);

// A stored text decoded: its bytes and how to read them.
struct DecodedText {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    TextEncoding encoding = TextEncoding::Utf16;
};

// Decodes the stored bytes of a Jet 4 text. Compressed text without a switch is read in place
// as Latin-1, plain text in place as UTF-16 (an odd last byte left out); compressed text with
// switches is expanded into wide, which the result then points into. A two-byte run cut off
// after its first byte ends the text there.
DecodedText decodeText(std::span<const std::uint8_t> stored, std::vector<std::uint16_t>& wide);

} // namespace jet4
