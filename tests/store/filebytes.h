#pragma once

#include <QByteArray>

#include <cstdint>

// Little-endian reads and writes inside an Access file held in memory, for tests that alter
// files our writer made.

constexpr int PageSize = 4096; // Jet 4

inline std::uint32_t get32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

inline void put32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

inline int get16(const QByteArray& b, qsizetype at)
{
    return (unsigned char)b[at] | (unsigned char)b[at + 1] << 8;
}

inline void put16(QByteArray& b, qsizetype at, int v)
{
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
