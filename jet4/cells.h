#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace jet4 {

// How the bytes of a text cell are to be read.
enum class TextEncoding : std::uint8_t {
    Latin1 = 0,   // one byte a character, U+0000..U+00FF
    Utf16 = 1,    // UTF-16LE
    CodePage = 2, // Jet 3 text in the file's code page
};

// Maps [data, data + size) in before it is written: with huge pages where the kernel has them,
// and in one call rather than a fault per page. Page faults are what reading a large table
// costs most on a virtual machine, and they hold back the second reading thread. Best effort.
void prefault(const void* data, size_t size);

// Bytes appended one cell after another into 2 MiB chunks, so that growing never copies what
// is already stored and never needs twice the memory. A cell never straddles two chunks; a cell
// larger than a chunk gets an allocation of its own.
class ChunkedBytes {
public:
    // Appends and returns the new end offset; begin(previousEnd, end) finds the cell again.
    std::uint64_t append(const std::uint8_t* data, size_t length);
    std::span<const std::uint8_t> cell(std::uint64_t previousEnd, std::uint64_t end) const;
    std::uint64_t size() const { return m_end; }
    size_t allocatedBytes() const { return m_allocated; }
    // Takes over other's chunks after this one's, without copying a byte, and returns what
    // other's end offsets must add: other's cells then follow this one's.
    std::uint64_t splice(ChunkedBytes&& other);

    static constexpr int ChunkBits = 21;
    static constexpr std::uint64_t ChunkSize = std::uint64_t(1) << ChunkBits;

private:
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    using Chunk = std::unique_ptr<std::uint8_t[], Free>;
    static Chunk allocate(size_t capacity);

    std::vector<Chunk> m_chunks; // null: covered by a big cell before
    std::uint64_t m_end = 0;
    std::uint64_t m_chunkUsed = 0; // bytes used in the last chunk
    std::uint64_t m_chunkCapacity = 0;
    size_t m_allocated = 0;
};

// The cells of one column, packed: per cell a flag byte and either a fixed-width value or an
// end offset into shared bytes. Filled once by the reader, then only read.
class ColumnCells {
public:
    static constexpr std::uint8_t NullFlag = 0x01;
    static constexpr std::uint8_t EncodingMask = 0x06;
    // The cell's bytes end with one byte of padding, so that every cell starts at an even
    // offset and UTF-16 cells can be read in place.
    static constexpr std::uint8_t PaddedFlag = 0x08;

    // fixedWidth > 0: every value has that many bytes (numbers, dates); 0: bytes of any length.
    explicit ColumnCells(int fixedWidth = 0) : m_fixedWidth(fixedWidth) {}

    void reserve(size_t cells);
    void appendNull();
    void appendFixed(const std::uint8_t* value); // fixedWidth bytes
    // Variable cells: the bytes and how to read them.
    void appendBytes(const std::uint8_t* data, size_t length, TextEncoding encoding);
    void appendEmpty(TextEncoding encoding = TextEncoding::Latin1)
    {
        appendBytes(nullptr, 0, encoding);
    }

    // Appends every cell of other (read from a later part of the same table).
    void splice(ColumnCells&& other);
    // Gives back the room reserved for more cells, for cells that are kept.
    void shrinkToFit();

    size_t size() const { return m_flags.size(); }
    int fixedWidth() const { return m_fixedWidth; }
    bool isNull(size_t row) const { return m_flags[row] & NullFlag; }
    TextEncoding encoding(size_t row) const
    {
        return TextEncoding((m_flags[row] & EncodingMask) >> 1);
    }
    std::span<const std::uint8_t> bytes(size_t row) const;
    size_t memoryBytes() const;
    // What the cells take, without room reserved for more.
    size_t usedBytes() const;

private:
    void pushEnd(std::uint64_t end);

    int m_fixedWidth;
    std::vector<std::uint8_t> m_flags;
    std::vector<std::uint8_t> m_fixed;
    std::vector<std::uint64_t> m_ends; // only when the column has more than 4 GiB of bytes
    std::vector<std::uint32_t> m_ends32;
    ChunkedBytes m_bytes;
};

// Inline: every read of a cell goes through these.
inline std::span<const std::uint8_t> ChunkedBytes::cell(std::uint64_t previousEnd,
                                                        std::uint64_t end) const
{
    if (end <= previousEnd)
        return {};
    size_t slot = size_t((end - 1) >> ChunkBits);
    while (slot > 0 && !m_chunks[slot])
        --slot; // inside a big cell: its bytes belong to the slot that starts it
    const std::uint64_t slotStart = std::uint64_t(slot) << ChunkBits;
    const std::uint64_t begin = std::max(previousEnd, slotStart);
    return {m_chunks[slot].get() + (begin - slotStart), size_t(end - begin)};
}

inline std::span<const std::uint8_t> ColumnCells::bytes(size_t row) const
{
    if (m_fixedWidth > 0)
        return {m_fixed.data() + row * size_t(m_fixedWidth), size_t(m_fixedWidth)};
    const auto cell = m_ends.empty() ? m_bytes.cell(row == 0 ? 0 : m_ends32[row - 1], m_ends32[row])
                                     : m_bytes.cell(row == 0 ? 0 : m_ends[row - 1], m_ends[row]);
    return m_flags[row] & PaddedFlag ? cell.first(cell.size() - 1) : cell;
}

} // namespace jet4
