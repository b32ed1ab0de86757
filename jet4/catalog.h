#pragma once

#include "jet4/error.h"
#include "jet4/pagefile.h"
#include "jet4/reader.h"

#include <cstdint>
#include <expected>
#include <vector>

// The catalog (MSysObjects) and what the reader takes from it. Internal to the reader.
namespace jet4 {

// The local tables the catalog lists, with their property blobs (LvProp) when withProperties.
// Reads the catalog's columns Id, Name, Type and Flags (and LvProp) only.
std::expected<std::vector<CatalogEntry>, Error> readCatalog(const PageFile& file,
                                                            bool withProperties);

// The type of the values kept for each column. A calculated column keeps values of the result
// type Access recorded in the table's properties; without one, of the type its definition
// names. Decimals carry their own scale.
void settleTypes(const PageFile& file, std::uint32_t tableDefPage, std::vector<Column>& columns);

} // namespace jet4
