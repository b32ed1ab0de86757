// mdbwrite's path on any input: the TSV header and rows are parsed and written by the Jet4
// writer into a file, as mdbwrite does. A file the writer finishes must open with our reader
// and hold every row it was given.
//
// Input: the TSV text, the header on the first line.
#include "fuzz/scratchfolder.h"
#include "jet4/reader.h"
#include "jet4/writer/jet4writer.h"
#include "tools/tsv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::string g_path;

// Rows of every written file are counted back; more rows only make each run slower.
constexpr std::size_t kMaxRows = 64;

void checkReadsBack(std::size_t rows)
{
    auto db = jet4::Database::open(g_path);
    if (!db) {
        std::fprintf(stderr, "the written file does not open: %s\n", db.error().detail.c_str());
        std::abort();
    }
    std::size_t read = 0;
    for (const jet4::CatalogEntry& entry : (*db)->tables()) {
        if (entry.isSystem)
            continue;
        auto table = (*db)->readTable(entry);
        if (!table) {
            std::fprintf(stderr, "the written table does not read: %s\n",
                         table.error().detail.c_str());
            std::abort();
        }
        read += (*table)->rowCount;
    }
    if (read != rows) {
        std::fprintf(stderr, "wrote %zu rows, read %zu\n", rows, read);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const ScratchFolder folder("tsv_fuzz");
    g_path = folder.file("out.mdb");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Lines as mdbwrite's getline gives them, each without its CR.
    const auto nextLine = [&](std::string_view& line) {
        if (input.empty())
            return false;
        const std::size_t end = input.find('\n');
        line = input.substr(0, end);
        input.remove_prefix(end == input.npos ? input.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return true;
    };
    std::string_view line;
    if (!nextLine(line))
        return 0;
    auto columns = tools::parseTsvHeader(line);
    if (!columns)
        return 0;
    auto writer = jet4::TableWriter::create(g_path, "t", *columns);
    if (!writer)
        return 0;
    std::vector<jet4::Cell> cells;
    std::size_t rows = 0;
    while (rows < kMaxRows && nextLine(line)) {
        if (!tools::parseTsvRow(line, *columns, cells))
            return 0;
        if (cells.size() != columns->size())
            std::abort();
        if (!(*writer)->addRow(cells))
            return 0;
        ++rows;
    }
    if ((*writer)->finish()) {
        checkReadsBack(rows);
        ::unlink(g_path.c_str());
    }
    return 0;
}
