#include "jet4/textcodec.h"

#include <algorithm>
#include <cstring>

namespace jet4 {

void encodeText(std::u16string_view text, std::vector<std::uint8_t>& out)
{
    out.clear();
    const bool compressible =
        text.size() > 2 && text.size() <= MaxCompressedChars
        && std::all_of(text.begin(), text.end(), [](char16_t c) { return c != 0 && c <= 0xFF; });
    if (compressible) {
        out.reserve(text.size() + 2);
        out.push_back(CompressedTextMarker[0]);
        out.push_back(CompressedTextMarker[1]);
        for (char16_t c : text)
            out.push_back(std::uint8_t(c));
        return;
    }
    out.resize(text.size() * 2);
    std::uint8_t* p = out.data();
    for (char16_t c : text) {
        *p++ = std::uint8_t(c);
        *p++ = std::uint8_t(c >> 8);
    }
}

DecodedText decodeText(std::span<const std::uint8_t> stored, std::vector<std::uint16_t>& wide)
{
    const std::uint8_t* p = stored.data();
    size_t size = stored.size();
    if (size < 2 || p[0] != CompressedTextMarker[0] || p[1] != CompressedTextMarker[1])
        return {p, size & ~size_t(1), TextEncoding::Utf16};
    // Compressed: one byte a character until a 00 byte switches to two bytes a character and
    // back. Without a switch the rest is plain Latin-1.
    p += 2;
    size -= 2;
    if (!std::memchr(p, 0, size))
        return {p, size, TextEncoding::Latin1};
    wide.clear();
    bool compressed = true;
    for (size_t i = 0; i < size;) {
        if (p[i] == 0) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            wide.push_back(p[i++]);
        } else if (i + 1 < size) {
            wide.push_back(std::uint16_t(p[i] | p[i + 1] << 8));
            i += 2;
        } else {
            break;
        }
    }
    return {reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size() * 2,
            TextEncoding::Utf16};
}

} // namespace jet4
