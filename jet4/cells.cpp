/*
 * Stores a column's cells as one flag byte each plus either a fixed-width value or an end offset
 * into chunked bytes. A variable cell goes through ChunkedBytes::append, which copies it and
 * returns the end offset that pushEnd records; its start follows from the previous cell's end. The
 * offset bits from ChunkBits up pick a chunk and the lower ones a position in it, so offsets may
 * skip a chunk's unused tail. Splicing moves chunks and shifts offsets, and flags must stay in
 * step with values or ends throughout.
 */
#include "jet4/cells.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace jet4 {

void prefault(const void* data, size_t size)
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it, which is fine
#endif
    constexpr std::uintptr_t page = 4096;
    // Rounds inwards to whole pages, so memory beside the block is not touched: data at 0x1234
    // begins at 0x2000.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (size < 64 * page || end <= begin)
        return;
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

void ChunkedBytes::Free::operator()(std::uint8_t* p) const
{
    std::free(p);
}

ChunkedBytes::Chunk ChunkedBytes::allocate(size_t capacity)
{
    // Whole chunks sit on huge-page boundaries so that each can be one huge page.
    const bool whole = capacity % ChunkSize == 0;
    // aligned_alloc wants a size that is a multiple of the alignment, which whole guarantees; free
    // releases either kind.
    void* p = whole ? std::aligned_alloc(ChunkSize, capacity)
                    : std::malloc(std::max<size_t>(capacity, 1));
    if (!p)
        throw std::bad_alloc();
    if (whole)
        prefault(p, capacity);
    return Chunk(static_cast<std::uint8_t*>(p));
}

std::uint64_t ChunkedBytes::append(const std::uint8_t* data, size_t length)
{
    // An empty cell repeats the current end, and its data, which may be null, never reaches
    // memcpy.
    if (length == 0)
        return m_end;
    if (length > ChunkSize) {
        // Starts at a fresh chunk index and takes as many indexes as it covers.
        const std::uint64_t start = std::uint64_t(m_chunks.size()) << ChunkBits;
        // A 5 MiB cell takes 3 indexes: the first owns the bytes, the other two stay null so that
        // later offsets still match their chunk index.
        const size_t slots = size_t((length + ChunkSize - 1) >> ChunkBits);
        m_chunks.push_back(allocate(length));
        std::memcpy(m_chunks.back().get(), data, length);
        m_allocated += length;
        m_chunks.resize(m_chunks.size() + slots - 1);
        // With no room left here, the next append must open a fresh chunk instead of writing
        // through a null slot.
        m_chunkUsed = m_chunkCapacity = 0;
        m_end = start + length;
        return m_end;
    }
    if (m_chunks.empty() || m_chunkUsed + length > m_chunkCapacity) {
        // Small columns stay small: the first chunk starts at 4 KiB and doubles up to 1 MiB,
        // moving its few bytes each time.
        if (m_chunks.size() == 1 && m_chunkCapacity < ChunkSize
            && m_chunkUsed + length <= ChunkSize) {
            // With 4000 of 4096 bytes used, a 200-byte cell gives 8192. Offsets already handed out
            // stay valid, since the bytes keep their positions in chunk 0.
            const std::uint64_t capacity = std::min<std::uint64_t>(
                ChunkSize, std::max<std::uint64_t>(m_chunkCapacity * 2, m_chunkUsed + length));
            Chunk grown = allocate(capacity);
            std::memcpy(grown.get(), m_chunks[0].get(), m_chunkUsed);
            m_chunks[0] = std::move(grown);
            m_allocated += capacity - m_chunkCapacity;
            m_chunkCapacity = capacity;
        } else {
            const std::uint64_t capacity =
                m_chunks.empty() ? std::max<std::uint64_t>(4096, length) : ChunkSize;
            m_chunks.push_back(allocate(capacity));
            m_allocated += capacity;
            m_chunkCapacity = capacity;
            m_chunkUsed = 0;
        }
    }
    const std::uint64_t start = ((std::uint64_t(m_chunks.size()) - 1) << ChunkBits) + m_chunkUsed;
    std::memcpy(m_chunks.back().get() + m_chunkUsed, data, length);
    m_chunkUsed += length;
    m_end = start + length;
    return m_end;
}

std::uint64_t ChunkedBytes::splice(ChunkedBytes&& other)
{
    // The first offset past this one's chunks, not m_end: a single partly filled chunk gives
    // 2097152.
    const std::uint64_t base = std::uint64_t(m_chunks.size()) << ChunkBits;
    if (other.m_chunks.empty())
        return base;
    for (auto& chunk : other.m_chunks)
        m_chunks.push_back(std::move(chunk));
    m_end = base + other.m_end;
    // The last chunk is now other's, so later appends continue in it.
    m_chunkUsed = other.m_chunkUsed;
    m_chunkCapacity = other.m_chunkCapacity;
    m_allocated += other.m_allocated;
    other = ChunkedBytes();
    return base;
}

void ColumnCells::splice(ColumnCells&& other)
{
    m_flags.insert(m_flags.end(), other.m_flags.begin(), other.m_flags.end());
    other.m_flags = {};
    if (m_fixedWidth > 0) {
        m_fixed.insert(m_fixed.end(), other.m_fixed.begin(), other.m_fixed.end());
        other.m_fixed = {};
        return;
    }
    // other's cells before its first byte end where this column ends; the rest move by base.
    const std::uint64_t ownEnd = m_bytes.size();
    // Changes m_bytes.size(), so ownEnd has to be taken first.
    const std::uint64_t base = m_bytes.splice(std::move(other.m_bytes));
    const size_t count = other.m_ends.empty() ? other.m_ends32.size() : other.m_ends.size();
    m_ends32.reserve(m_ends32.size() + count);
    for (size_t i = 0; i < count; ++i) {
        const std::uint64_t end = other.m_ends.empty() ? other.m_ends32[i] : other.m_ends[i];
        // If this column ends at 300 and base is 2097152, other's ends 0 and 10 become 300 and
        // 2097162. Adding base to the 0 would turn an empty cell into the rest of chunk 0.
        pushEnd(end == 0 ? ownEnd : base + end);
    }
    other.m_ends = {};
    other.m_ends32 = {};
}

void ColumnCells::reserve(size_t cells)
{
    m_flags.reserve(cells);
    if (m_fixedWidth > 0)
        m_fixed.reserve(cells * size_t(m_fixedWidth));
    else
        m_ends32.reserve(cells);
}

void ColumnCells::appendNull()
{
    m_flags.push_back(NullFlag);
    if (m_fixedWidth > 0) {
        // A null still takes a zero-filled slot, because bytes() finds a value by row times width.
        m_fixed.resize(m_fixed.size() + size_t(m_fixedWidth));
    } else {
        pushEnd(m_bytes.size());
    }
}

void ColumnCells::appendFixed(const std::uint8_t* value)
{
    m_flags.push_back(0);
    m_fixed.insert(m_fixed.end(), value, value + m_fixedWidth);
}

void ColumnCells::appendBytes(const std::uint8_t* data, size_t length, TextEncoding encoding)
{
    std::uint8_t flags = std::uint8_t(std::uint8_t(encoding) << 1);
    if (length % 2 == 0 || length > ChunkedBytes::ChunkSize) {
        // Big cells start a chunk of their own and so stay aligned.
        m_flags.push_back(flags);
        pushEnd(m_bytes.append(data, length));
        return;
    }
    // Only odd lengths get here, so the longest cell that fits is 255 bytes plus its padding byte.
    std::uint8_t padded[256];
    if (length < sizeof padded) {
        std::memcpy(padded, data, length);
        padded[length] = 0;
        m_flags.push_back(flags | PaddedFlag);
        pushEnd(m_bytes.append(padded, length + 1));
        return;
    }
    std::vector<std::uint8_t> copy(data, data + length);
    copy.push_back(0);
    m_flags.push_back(flags | PaddedFlag);
    pushEnd(m_bytes.append(copy.data(), copy.size()));
}

void ColumnCells::pushEnd(std::uint64_t end)
{
    // Exactly one of the two vectors is in use, and bytes() picks it by whether m_ends is empty.
    // The first end above UINT32_MAX moves all earlier ends over, and later ones follow them.
    if (m_ends.empty() && end <= UINT32_MAX) {
        m_ends32.push_back(std::uint32_t(end));
        return;
    }
    if (m_ends.empty()) {
        m_ends.assign(m_ends32.begin(), m_ends32.end());
        m_ends32 = {};
    }
    m_ends.push_back(end);
}

void ColumnCells::shrinkToFit()
{
    m_flags.shrink_to_fit();
    m_fixed.shrink_to_fit();
    m_ends.shrink_to_fit();
    m_ends32.shrink_to_fit();
}

size_t ColumnCells::usedBytes() const
{
    return m_flags.size() + m_fixed.size() + m_ends.size() * 8 + m_ends32.size() * 4
           + m_bytes.size();
}

size_t ColumnCells::memoryBytes() const
{
    return m_flags.capacity() + m_fixed.capacity() + m_ends.capacity() * 8 + m_ends32.capacity() * 4
           + m_bytes.allocatedBytes();
}

} // namespace jet4
