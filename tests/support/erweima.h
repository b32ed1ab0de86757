#pragma once

#include "jet4/writer/jet4writer.h"

#include <vector>

namespace jet4 {

// The columns of the program's erweima table, as the fixtures, the sample data and the
// benchmarks write it: an autonumber-like id, then the six text fields.
inline std::vector<ColumnSpec> erweimaColumns()
{
    return {{"id", ColumnType::Long},          {"wxqjianjie", ColumnType::Text, 255},
            {"wxqfabu", ColumnType::Text, 50}, {"wxqlist", ColumnType::Text, 50},
            {"wxqcity", ColumnType::Text, 50}, {"wxqimgweb", ColumnType::Text, 255},
            {"wxqyuan", ColumnType::Text, 100}};
}

} // namespace jet4
