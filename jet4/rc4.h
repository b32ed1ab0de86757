#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace jet4 {

// XORs data with the RC4 key stream of key: how Access hides its header and, when the file
// has a database key, every page.
inline void rc4Xor(const std::uint8_t* key, size_t keyLength, std::uint8_t* data, size_t length)
{
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = std::uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[size_t(i) % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (size_t n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

} // namespace jet4
