#pragma once

#include <string>

namespace jet4 {

// Why a file or a table could not be read. detail is a readable Chinese phrase (UTF-8) that
// callers put into their own message.
struct Error {
    enum class Kind {
        Missing, // no such file
        NoPermission,
        IsDirectory,
        Io,          // detail: the system's reason
        NotAccess,   // not an Access file at all
        Unsupported, // an Access version we do not know
        Truncated,   // not a whole number of pages, or too short for the catalog
        NoCatalog,   // page 2 is not a table definition
        BadCatalog,  // the catalog cannot be read
        NoSuchTable,
        Damaged, // detail says where
    };
    Kind kind;
    std::string detail;
};

inline Error damaged(std::string detail)
{
    return {Error::Kind::Damaged, std::move(detail)};
}

} // namespace jet4
