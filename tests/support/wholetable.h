#pragma once

#include "store/tablecache.h"

#include <QString>

#include <expected>
#include <memory>
#include <numeric>
#include <vector>

// A table of cache with every cell read once from the file, as a listing of all its rows and
// columns would: cells are read when asked for, so damage in them shows only then.
inline std::expected<std::shared_ptr<const store::TableData>, QString>
readWholeTable(store::TableCache& cache, const QString& name)
{
    auto table = cache.table(name);
    if (!table)
        return table;
    std::vector<int> columns(size_t((*table)->columnCount()));
    std::iota(columns.begin(), columns.end(), 0);
    if (auto cells = (*table)->readRange(0, (*table)->rowCount(), columns); !cells)
        return std::unexpected(cells.error());
    return table;
}
