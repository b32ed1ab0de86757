#include "jet4/properties.h"

#include "jet4/format.h"

#include <cstring>

namespace jet4 {

namespace {

using format::get16;
using format::get32;

// The blob: a 4-byte mark ("MR2\0" from Jet 4 on), then blocks of a 4-byte length (header
// included) and a 2-byte kind. Kind 0x80 lists the property names, each a 2-byte length and
// UCS-2; kinds 0 and 1 hold the properties of the table and of one column: a 4-byte length of
// the object's name part, the name (2-byte length, UCS-2), then entries of a 2-byte length, a
// flag byte, the value's type, the index of its name and the value's length and bytes.
constexpr std::uint16_t NamesBlock = 0x80;
constexpr std::uint16_t ColumnBlock = 0x01;
constexpr std::uint8_t ByteValue = format::TypeByte;

std::vector<std::string> readNames(const std::uint8_t* p, size_t size)
{
    std::vector<std::string> names;
    for (size_t at = 0; at + 2 <= size;) {
        const size_t length = get16(p + at);
        at += 2;
        if (length > size - at)
            break;
        names.emplace_back(reinterpret_cast<const char*>(p + at), length);
        at += length;
    }
    return names;
}

} // namespace

std::vector<CalculatedResult> calculatedResultTypes(std::span<const std::uint8_t> blob)
{
    std::vector<CalculatedResult> results;
    if (blob.size() < 4 || std::memcmp(blob.data(), "MR2", 4) != 0)
        return results;
    const std::string resultTypeName("R\0e\0s\0u\0l\0t\0T\0y\0p\0e\0", 20);
    std::vector<std::string> names;
    const std::uint8_t* b = blob.data();
    for (size_t at = 4; blob.size() - at >= 6;) {
        const size_t length = get32(b + at);
        const std::uint16_t kind = get16(b + at + 4);
        if (length < 6 || length > blob.size() - at)
            break;
        const std::uint8_t* block = b + at + 6;
        const size_t blockSize = length - 6;
        at += length;
        if (kind == NamesBlock) {
            names = readNames(block, blockSize);
            continue;
        }
        if (kind != ColumnBlock || blockSize < 6)
            continue;
        const size_t namePart = get32(block);
        const size_t nameLength = get16(block + 4);
        if (namePart < 6 || namePart > blockSize || nameLength > namePart - 6)
            continue;
        const std::string column(reinterpret_cast<const char*>(block + 6), nameLength);
        for (size_t e = namePart; blockSize - e >= 8;) {
            const size_t entryLength = get16(block + e);
            if (entryLength < 8 || entryLength > blockSize - e)
                break;
            const std::uint8_t valueType = block[e + 3];
            const size_t nameIndex = get16(block + e + 4);
            const size_t valueLength = get16(block + e + 6);
            if (valueType == ByteValue && valueLength == 1 && entryLength >= 9
                && nameIndex < names.size() && names[nameIndex] == resultTypeName)
                results.push_back({column, block[e + 8]});
            e += entryLength;
        }
    }
    return results;
}

} // namespace jet4
