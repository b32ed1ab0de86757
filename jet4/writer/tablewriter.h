#pragma once

#include "jet4/writer/jet4writer.h"
#include "jet4/writer/pages.h"
#include "jet4/writer/rowlayout.h"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

// The TableWriter behind TableWriter::create. Internal to the writer.
namespace jet4::writer {

class Writer final : public TableWriter {
public:
    ~Writer() override { discard(); }

    std::expected<void, std::string> init(const std::string& path, const std::string& tableName,
                                          std::vector<ColumnSpec> columns);
    std::expected<void, std::string> addRow(const std::vector<Cell>& cells) override;
    std::expected<void, std::string> finish() override;

private:
    using Result = std::expected<void, std::string>;

    // Where finish puts the usage maps: page/row pointers into the map page.
    struct MapRows {
        std::uint32_t catalogOwned = 0, catalogFree = 0, userOwned = 0, userFree = 0;
        std::vector<LongValueMaps> longValues;
    };

    std::string columnLabel(size_t i) const
    {
        return "column " + std::to_string(i + 1) + " (" + m_specs[i].name + ")";
    }
    Result fail(std::string message)
    {
        discard();
        return std::unexpected(std::move(message));
    }
    void discard();
    // init: the table's columns into m_layout; returns how many are memos.
    std::expected<size_t, std::string> layOutColumns();
    Result openTemporaryFile(const std::string& path);
    std::expected<std::uint32_t, std::string> allocatePage();
    Result writePage(std::uint32_t number, const std::uint8_t* data);
    Result startPage(RowPage& page, const char owner[4]);
    std::expected<std::uint32_t, std::string> addLongValueRow(const std::uint8_t* data, size_t n);
    std::expected<std::uint32_t, std::string> storeLongValue(const Bytes& data);
    Result addMapRow(RowPage& page, const Bytes& row, std::uint32_t& pointer);

    // addRow's steps: the cells into m_slots (returns the variable bytes the row needs), short
    // memos out of a row that is too long, memo slots into their long-value headers, the row
    // onto a data page.
    std::expected<size_t, std::string> encodeCells(const std::vector<Cell>& cells);
    Result fitRow(size_t varBytes);
    Result storeMemos();
    Result placeRow();

    // finish's steps, in the order they run.
    Result flushOpenPages();
    std::expected<Bytes, std::string> writeOwnedPagesBitmaps();
    std::expected<MapRows, std::string> writeUsageMaps(const Bytes& userOwnedReference);
    Result writeGlobalMap();
    Result writeCatalog(const MapRows& maps);
    Result writeUserTableAndHeader(const MapRows& maps);
    Result commitFile();

    int m_fd = -1;
    std::string m_path;
    std::string m_tempPath;
    std::string m_tableName;
    std::u16string m_tableName16;
    std::vector<ColumnSpec> m_specs;
    RowLayout m_layout;
    std::uint32_t m_nextPage = kFirstFreePage;
    RowPage m_data;
    RowPage m_longValues;
    std::vector<std::uint32_t> m_dataPages;
    std::uint32_t m_rowCount = 0;
    bool m_done = false;

    // Scratch reused for every row.
    std::vector<Slot> m_slots;
    std::vector<std::uint8_t> m_outOfLine; // memo column i goes to long-value pages
    std::u16string m_units;
    Bytes m_row;
};

} // namespace jet4::writer
