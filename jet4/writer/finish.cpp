// TableWriter::finish: the pages only the whole table decides (usage maps, the catalog, the
// table definitions and the header), then the temporary file becomes the target.
#include "jet4/writer/tablewriter.h"

#include "jet4/textcodec.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace jet4::writer {

// Completes the file once the last row is in. The pages still held in memory go out first, then
// the usage maps are built from the collected data pages, the catalog and table definition are
// written with pointers into those maps, and the temporary file is renamed to the target. The
// order matters: the bitmaps need the full list of data pages, the definitions need the map
// pointers, and the rename comes last so that the target path does not show a partly written file.
// The first step that fails ends the sequence and its message is returned.
std::expected<void, std::string> Writer::finish()
{
    if (m_done)
        return std::unexpected("the writer is finished or failed already");
    if (auto r = flushOpenPages(); !r)
        return r;
    const auto reference = writeOwnedPagesBitmaps();
    if (!reference)
        return std::unexpected(reference.error());
    const auto maps = writeUsageMaps(*reference);
    if (!maps)
        return std::unexpected(maps.error());
    if (auto r = writeGlobalMap(); !r)
        return r;
    if (auto r = writeCatalog(*maps); !r)
        return r;
    if (auto r = writeUserTableAndHeader(*maps); !r)
        return r;
    return commitFile();
}

// startPage writes a page when its successor is begun, so the last data page and the last shared
// long-value page are still in memory here. A page that was not opened is skipped, as for a table
// without rows.
std::expected<void, std::string> Writer::flushOpenPages()
{
    for (RowPage* page : {&m_data, &m_longValues}) {
        if (page->open()) {
            if (auto r = writePage(page->number(), page->data()); !r)
                return r;
            page->close();
        }
    }
    return {};
}

// Owned-pages map of the user table: a reference map, one bitmap page per 32,736 pages. Returns
// the reference map's row.
std::expected<Bytes, std::string> Writer::writeOwnedPagesBitmaps()
{
    // The highest page number, 524,287, falls in slot 16, so 17 slots cover the largest file. A
    // slot whose range holds no data page stays 0.
    Bytes reference(1 + 4 * kReferenceSlots, 0);
    reference[0] = 0x01;
    // Page numbers ascend, because allocatePage counts up and placeRow appends in that order, so
    // the pages of one slot lie side by side. In another order a slot could get a second bitmap,
    // and its entry would lose the first.
    for (size_t at = 0; at < m_dataPages.size();) {
        const std::uint32_t slot = m_dataPages[at] / kPagesPerMapPage;
        auto number = allocatePage();
        if (!number)
            return std::unexpected(fail(number.error()).error());
        Bytes bitmap(kPageSize, 0);
        bitmap[0] = 0x05;
        bitmap[1] = 0x01;
        for (; at < m_dataPages.size() && m_dataPages[at] / kPagesPerMapPage == slot; ++at) {
            // Page 40,000, for example, is bit 7,264 of slot 1, which is bit 0 of byte 912.
            const std::uint32_t bit = m_dataPages[at] % kPagesPerMapPage;
            bitmap[4 + bit / 8] |= std::uint8_t(1u << (bit % 8));
        }
        put32(&reference[1 + 4 * slot], *number);
        if (auto r = writePage(*number, bitmap.data()); !r)
            return std::unexpected(r.error());
    }
    return reference;
}

// A map pointer is the page number shifted left by 8 plus the row, so the first map gets 0x300 and
// the second 0x301. With many memo columns the page can fill up; addMapRow then writes it and
// continues on a new page, and earlier pointers stay valid because they carry their page number.
std::expected<Writer::MapRows, std::string> Writer::writeUsageMaps(const Bytes& userOwnedReference)
{
    RowPage page;
    page.reset(kMapPage, "\0\0\0\0");
    const Bytes empty = inlineMap(0, {});
    MapRows maps;
    Result r = addMapRow(page, inlineMap(kCatalogDataPage, {kCatalogDataPage}), maps.catalogOwned);
    if (r)
        r = addMapRow(page, empty, maps.catalogFree);
    if (r)
        r = addMapRow(page, userOwnedReference, maps.userOwned);
    if (r)
        r = addMapRow(page, empty, maps.userFree);
    for (const Field& f : m_layout.fields) {
        // After a failure the remaining columns are skipped, and the error is returned below the
        // loop.
        if (!r || f.type != kTypeMemo)
            continue;
        LongValueMaps m{f.number, 0, 0};
        r = addMapRow(page, empty, m.owned);
        if (r)
            r = addMapRow(page, empty, m.free);
        maps.longValues.push_back(m);
    }
    if (!r)
        return std::unexpected(r.error());
    if (r = writePage(page.number(), page.data()); !r)
        return std::unexpected(r.error());
    return maps;
}

// Page 1 stands in for Access' global usage map; readers never look at it.
std::expected<void, std::string> Writer::writeGlobalMap()
{
    const Bytes empty = inlineMap(0, {});
    RowPage global;
    global.reset(1, "\x01\0\0\0");
    global.add(empty.data(), empty.size());
    global.add(empty.data(), empty.size());
    return writePage(1, global.data());
}

// The catalog: MSysObjects with just the columns the readers bind, its rows and its definition.
std::expected<void, std::string> Writer::writeCatalog(const MapRows& maps)
{
    // assembleRow finds a value by its field number, so the slots filled in catalogRow must follow
    // the order of these add calls. LvProp is slot 5, which stays NULL.
    RowLayout catalog;
    catalog.add(u"Id", kTypeLong, 4);
    catalog.add(u"ParentId", kTypeLong, 4);
    catalog.add(u"Name", kTypeText, 510);
    catalog.add(u"Type", kTypeInteger, 2);
    catalog.add(u"Flags", kTypeLong, 4);
    catalog.add(u"LvProp", kTypeOle, 0);
    RowPage catalogRows;
    catalogRows.reset(kCatalogDataPage, "\x02\0\0\0");
    auto catalogRow = [&](std::uint32_t id, const std::u16string& name, std::uint32_t flags) {
        std::vector<Slot> s(6);
        s[0] = {true, Bytes(4)};
        put32(s[0].bytes.data(), id);
        s[1] = {true, Bytes(4)};
        put32(s[1].bytes.data(), 0x0F000001); // the "Tables" container
        s[2].present = true;
        encodeText(name, s[2].bytes);
        s[3] = {true, Bytes{1, 0}}; // type 1: local table
        s[4] = {true, Bytes(4)};
        put32(s[4].bytes.data(), flags);
        assembleRow(catalog, s, m_row);
        catalogRows.add(m_row.data(), m_row.size());
    };
    // A table's Id is the page of its definition, which is how a reader gets from the catalog row
    // to the columns.
    catalogRow(kCatalogTdefPage, u"MSysObjects", 0x80000000u);
    catalogRow(kUserTdefPage, m_tableName16, 0);
    if (auto r = writePage(kCatalogDataPage, catalogRows.data()); !r)
        return r;
    // The row count 2 must match the number of catalogRow calls above.
    const Bytes page = tdefPage(catalog, 2, maps.catalogOwned, maps.catalogFree, true, {});
    return writePage(kCatalogTdefPage, page.data());
}

std::expected<void, std::string> Writer::writeUserTableAndHeader(const MapRows& maps)
{
    Bytes page =
        tdefPage(m_layout, m_rowCount, maps.userOwned, maps.userFree, false, maps.longValues);
    if (auto r = writePage(kUserTdefPage, page.data()); !r)
        return r;
    page = headerPage(nowAsJetDate());
    return writePage(0, page.data());
}

std::expected<void, std::string> Writer::commitFile()
{
    // The data must reach the disk before the rename, or a crash could leave the target name on
    // incomplete contents.
    if (::fsync(m_fd) != 0)
        return fail("cannot flush '" + m_tempPath + "': " + std::strerror(errno));
    const int closed = ::close(m_fd);
    // The descriptor is given up even if close fails. Since discard removes the file only while
    // m_fd is valid, the error paths below unlink it themselves.
    m_fd = -1;
    if (closed != 0) {
        ::unlink(m_tempPath.c_str());
        return fail("cannot close '" + m_tempPath + "': " + std::strerror(errno));
    }
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        // The reason is copied first because unlink may overwrite errno.
        const std::string reason = std::strerror(errno);
        ::unlink(m_tempPath.c_str());
        return fail("cannot rename '" + m_tempPath + "' to '" + m_path + "': " + reason);
    }
    m_done = true;
    return {};
}

} // namespace jet4::writer
