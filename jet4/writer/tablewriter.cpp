/*
 * Checks the table's shape, then turns rows into pages of a temporary file beside the target. A
 * row passes through encodeCells, fitRow, storeMemos and placeRow, which share m_slots and
 * m_outOfLine as per-row scratch indexed by column. Data rows and long values fill separate open
 * pages, and startPage writes a full one before beginning the next. Page numbers come from
 * allocatePage in ascending order, while writePage puts a page at the position its number gives,
 * so pages can be written in any order. The usage maps and definitions wait for finish.
 */
#include "jet4/writer/tablewriter.h"

#include "jet4/writer/cellvalues.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet4 {

namespace writer {

namespace {

constexpr int kMaxRowBytes = 4060; // what Access itself allows per row
// A full chunk with its link is 4,076 bytes, which still fits an empty page together with its
// 2-byte row offset.
constexpr int kLvalChunk = 4072;   // data bytes per row of a long-value chain (+4 link)
constexpr int kInlineMemoMax = 64; // small memos stay in the row, as Access does

} // namespace

// Can be called repeatedly: the file is removed only while the descriptor is held. After a
// successful finish m_fd is -1, so nothing is unlinked.
void Writer::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_tempPath.c_str());
    }
    m_done = true;
}

// The checks come before the temporary file is created, so a refused table leaves nothing on disk.
std::expected<void, std::string> Writer::init(const std::string& path, const std::string& tableName,
                                              std::vector<ColumnSpec> columns)
{
    std::u16string units;
    if (auto err = validateName(tableName, units); !err.empty())
        return std::unexpected("table name '" + tableName + "' " + err);
    // The comparison ignores ASCII case, so "msysNotes" is refused too.
    if (tableName.size() >= 4 && sameNameIgnoringAsciiCase(tableName.substr(0, 4), "MSys"))
        return std::unexpected("table name '" + tableName
                               + "' starts with MSys, which is kept for system tables");
    m_tableName = tableName;
    m_tableName16 = units;
    if (columns.empty())
        return std::unexpected("a table needs at least one column");
    // assembleRow keeps its variable offsets in an array of 256 entries, which this limit stays
    // within.
    if (columns.size() > 255)
        return std::unexpected("a Jet4 table holds at most 255 columns, not "
                               + std::to_string(columns.size()));
    m_specs = std::move(columns);
    const auto memoColumns = layOutColumns();
    if (!memoColumns)
        return std::unexpected(memoColumns.error());
    // tdefPage builds one page and relies on this check.
    if (tdefSize(m_layout, *memoColumns) > kPageSize)
        return std::unexpected("the table definition does not fit one page; use fewer columns "
                               "or shorter names");
    // Counts a 12-byte header for each memo column, as if none were NULL. A row that passes
    // fitRow's spilling step can therefore be too long only because of its Text values.
    if (m_layout.overhead() + 12 * *memoColumns > kMaxRowBytes)
        return std::unexpected("even an empty row of this table exceeds "
                               + std::to_string(kMaxRowBytes) + " bytes");
    return openTemporaryFile(path);
}

// Fields are added in the order of m_specs, so a column has the same index in the specs, the
// layout and the slots. Returns the number of memo columns, which the size checks need.
std::expected<size_t, std::string> Writer::layOutColumns()
{
    std::u16string units;
    size_t memoColumns = 0;
    for (size_t i = 0; i < m_specs.size(); ++i) {
        const ColumnSpec& c = m_specs[i];
        if (auto err = validateName(c.name, units); !err.empty())
            return std::unexpected("column " + std::to_string(i + 1) + ": name '" + c.name + "' "
                                   + err);
        // Names are compared with the earlier columns only, so the message names the later
        // duplicate first.
        for (size_t k = 0; k < i; ++k)
            if (sameNameIgnoringAsciiCase(c.name, m_specs[k].name))
                return std::unexpected(columnLabel(i) + ": the name repeats " + columnLabel(k));
        switch (c.type) {
        case ColumnType::Text:
            if (c.textChars < 1 || c.textChars > 255)
                return std::unexpected(columnLabel(i) + ": text length "
                                       + std::to_string(c.textChars) + " is not within 1..255");
            // The length is in bytes at two per character, so 255 characters become 510.
            m_layout.add(units, kTypeText, std::uint16_t(2 * c.textChars));
            break;
        case ColumnType::Memo:
            m_layout.add(units, kTypeMemo, 0);
            ++memoColumns;
            break;
        case ColumnType::Long:
            m_layout.add(units, kTypeLong, 4);
            break;
        case ColumnType::DateTime:
            m_layout.add(units, kTypeDateTime, 8);
            break;
        }
    }
    return memoColumns;
}

std::expected<void, std::string> Writer::openTemporaryFile(const std::string& path)
{
    m_path = path;
    std::filesystem::path target(path);
    if (target.filename().empty())
        return std::unexpected("'" + path + "' names no file");
    // The file is created in the target's directory because rename cannot move a file across file
    // systems.
    std::string tmpl = path + ".XXXXXX";
    m_fd = ::mkstemp(tmpl.data());
    if (m_fd < 0)
        return std::unexpected("cannot create a temporary file beside '" + path
                               + "': " + std::strerror(errno));
    // mkstemp has replaced the X's in tmpl with the actual name. It creates the file readable by
    // its owner alone, hence the fchmod.
    m_tempPath = tmpl;
    ::fchmod(m_fd, 0644);
    m_slots.resize(m_specs.size());
    m_outOfLine.resize(m_specs.size());
    return {};
}

std::expected<std::uint32_t, std::string> Writer::allocatePage()
{
    // Numbers run up to 524,287; that many pages of 4,096 bytes make exactly 2 GB.
    if (m_nextPage >= kMaxPages)
        return std::unexpected("the file would exceed the Jet4 limit of 2 GB");
    return m_nextPage++;
}

std::expected<void, std::string> Writer::writePage(std::uint32_t number, const std::uint8_t* data)
{
    size_t done = 0;
    const off_t at = off_t(number) * kPageSize;
    // pwrite may store fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is repeated, and a result of 0 counts as failure, which keeps the loop from
    // spinning.
    while (done < size_t(kPageSize)) {
        const ssize_t n = ::pwrite(m_fd, data + done, kPageSize - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("cannot write '" + m_tempPath + "': " + std::strerror(errno));
        done += size_t(n);
    }
    return {};
}

// The old page is closed once written, so if allocation then fails it is not taken for a page
// still to be written. The new one exists only in memory until the next startPage or finish.
std::expected<void, std::string> Writer::startPage(RowPage& page, const char owner[4])
{
    if (page.open()) {
        if (auto r = writePage(page.number(), page.data()); !r)
            return r;
        page.close();
    }
    auto number = allocatePage();
    if (!number)
        return fail(number.error());
    page.reset(*number, owner);
    return {};
}

// Small values from different rows and columns share a page. The caller must keep n within
// kLvalChunk + 4, because the fit is not tested again on the new page.
std::expected<std::uint32_t, std::string> Writer::addLongValueRow(const std::uint8_t* data,
                                                                  size_t n)
{
    if (!m_longValues.fits(n))
        if (auto r = startPage(m_longValues, "LVAL"); !r)
            return std::unexpected(r.error());
    return m_longValues.add(data, n);
}

// Memo data outside the row: one long-value row when it fits, else a chain of rows whose
// chunks add up exactly to the length (readers drop a chunk that overshoots it).
std::expected<std::uint32_t, std::string> Writer::storeLongValue(const Bytes& data)
{
    const size_t n = data.size();
    if (n <= size_t(kLvalChunk))
        return addLongValueRow(data.data(), n);
    // A memo of 10,000 bytes makes 3 chunks: the last holds 1,856 bytes from offset 8,144, and the
    // loop then writes those at 4,072 and 0. An exact multiple gets a full last chunk, not an
    // empty one.
    const size_t chunks = (n + kLvalChunk - 1) / kLvalChunk;
    // Written last chunk first so that each row knows the pointer to its successor.
    Bytes chunk;
    size_t from = (chunks - 1) * kLvalChunk;
    // A link of 0 marks the end of the chain.
    chunk.assign(4, 0);
    chunk.insert(chunk.end(), data.begin() + long(from), data.end());
    auto next = addLongValueRow(chunk.data(), chunk.size());
    if (!next)
        return next;
    // Full chunks get a page of their own, written at once, so the shared page in m_longValues
    // stays open for other values.
    RowPage page;
    for (size_t k = chunks - 1; k-- > 0;) {
        from = k * kLvalChunk;
        chunk.assign(4, 0);
        put32(chunk.data(), *next);
        chunk.insert(chunk.end(), data.begin() + long(from),
                     data.begin() + long(from + kLvalChunk));
        auto number = allocatePage();
        if (!number)
            return std::unexpected(fail(number.error()).error());
        page.reset(*number, "LVAL");
        next = page.add(chunk.data(), chunk.size());
        if (auto r = writePage(page.number(), page.data()); !r)
            return std::unexpected(r.error());
    }
    // By now this points to the first chunk, where a reader starts.
    return next;
}

std::expected<void, std::string> Writer::addRow(const std::vector<Cell>& cells)
{
    if (m_done)
        return std::unexpected("the writer is finished or failed; no more rows can be added");
    if (cells.size() != m_specs.size())
        return std::unexpected("a row needs " + std::to_string(m_specs.size()) + " cells, not "
                               + std::to_string(cells.size()));
    // The definition stores the count in 32 bits, and one more row would wrap it to 0.
    if (m_rowCount == UINT32_MAX)
        return std::unexpected("too many rows");
    // Check and encode every cell first, so a rejected row changes nothing.
    const auto varBytes = encodeCells(cells);
    if (!varBytes)
        return std::unexpected(varBytes.error());
    // Must precede storeMemos, since it may still decide to move memos out of the row.
    if (auto fits = fitRow(*varBytes); !fits)
        return fits;
    // From here on pages are allocated and written, so an error is a failure of the file and not a
    // rejected row.
    if (auto stored = storeMemos(); !stored)
        return stored;
    return placeRow();
}

std::expected<size_t, std::string> Writer::encodeCells(const std::vector<Cell>& cells)
{
    size_t varBytes = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        Slot& slot = m_slots[i];
        slot.present = cells[i].has_value();
        // Clears the choice left by the previous row. A NULL slot may keep old bytes, which is
        // harmless because assembleRow looks at present first.
        m_outOfLine[i] = 0;
        if (!slot.present)
            continue;
        const ColumnSpec& spec = m_specs[i];
        if (auto value = cellValue(spec, *cells[i], m_units, slot.bytes); !value)
            return std::unexpected(columnLabel(i) + ": " + value.error());
        if (spec.type == ColumnType::Text) {
            varBytes += slot.bytes.size();
        } else if (spec.type == ColumnType::Memo) {
            // A memo of 64 stored bytes stays inline and adds 76 to the row; one of 65 goes
            // outside and adds just the 12-byte header.
            m_outOfLine[i] = slot.bytes.size() > size_t(kInlineMemoMax);
            varBytes += 12 + (m_outOfLine[i] ? 0 : slot.bytes.size());
        }
    }
    return varBytes;
}

std::expected<void, std::string> Writer::fitRow(size_t varBytes)
{
    size_t rowBytes = m_layout.overhead() + varBytes;
    if (rowBytes <= size_t(kMaxRowBytes))
        return {};
    // Move short memos out of the row before giving up.
    for (size_t i = 0; i < m_specs.size(); ++i) {
        if (m_specs[i].type == ColumnType::Memo && m_slots[i].present && !m_outOfLine[i]) {
            m_outOfLine[i] = 1;
            // The 12-byte header was counted already and stays, so only the data is subtracted.
            // Short memos all move together, even if fewer would do.
            rowBytes -= m_slots[i].bytes.size();
        }
    }
    if (rowBytes > size_t(kMaxRowBytes))
        return std::unexpected("the row needs " + std::to_string(rowBytes)
                               + " bytes; a Jet4 row holds at most "
                               + std::to_string(kMaxRowBytes));
    return {};
}

// Memo slots become the 12-byte long-value header, with the data inline or a pointer.
std::expected<void, std::string> Writer::storeMemos()
{
    for (size_t i = 0; i < m_specs.size(); ++i) {
        Slot& slot = m_slots[i];
        if (m_specs[i].type != ColumnType::Memo || !slot.present)
            continue;
        const auto n = std::uint32_t(slot.bytes.size());
        std::uint8_t header[12] = {};
        if (!m_outOfLine[i]) {
            // The top bits of the length word tell where the data is: 0x80000000 for inline,
            // 0x40000000 for a single long-value row, neither for a chain.
            put32(header, n | 0x80000000u);
            slot.bytes.insert(slot.bytes.begin(), header, header + 12);
            continue;
        }
        auto pointer = storeLongValue(slot.bytes);
        if (!pointer)
            return std::unexpected(pointer.error());
        // The limit must match the one in storeLongValue, or a reader would take a link for data
        // or the reverse.
        put32(header, n | (n <= std::uint32_t(kLvalChunk) ? 0x40000000u : 0u));
        put32(header + 4, *pointer);
        slot.bytes.assign(header, header + 12);
    }
    return {};
}

std::expected<void, std::string> Writer::placeRow()
{
    assembleRow(m_layout, m_slots, m_row);
    // Also true before the first row, when no page is open. The owner bytes below are the user
    // table's definition page, 4, in little-endian order.
    if (!m_data.fits(m_row.size())) {
        if (auto r = startPage(m_data, "\x04\0\0\0"); !r)
            return r;
        m_dataPages.push_back(m_data.number());
    }
    m_data.add(m_row.data(), m_row.size());
    ++m_rowCount;
    return {};
}

// The pointer is taken after a possible page change, so it names the page that really holds the
// row.
std::expected<void, std::string> Writer::addMapRow(RowPage& page, const Bytes& row,
                                                   std::uint32_t& pointer)
{
    if (!page.fits(row.size()))
        if (auto r = startPage(page, "\0\0\0\0"); !r)
            return r;
    pointer = page.add(row.data(), row.size());
    return {};
}

} // namespace writer

std::expected<std::unique_ptr<TableWriter>, std::string>
TableWriter::create(const std::string& path, const std::string& tableName,
                    std::vector<ColumnSpec> columns)
{
    auto writer = std::make_unique<writer::Writer>();
    // On failure the writer is destroyed on return, so the caller gets either a writer ready for
    // rows or a message.
    if (auto r = writer->init(path, tableName, std::move(columns)); !r)
        return std::unexpected(r.error());
    return writer;
}

} // namespace jet4
