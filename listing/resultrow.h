#pragma once

#include <QString>

#include <cstdint>

// The sub-items of a row of the result list, after its caption (the row's number within its
// listing): column c > 0 of the list shows sub-item c - 1.
namespace ResultRow {
enum SubItem {
    Title = 0,     // wxqjianjie
    Published = 1, // wxqfabu
    Category = 2,  // wxqlist
    City = 3,      // wxqcity
    ImageUrl = 4,  // wxqimgweb
    Status = 5, // " - ", then "OK！", "已有", "重复", "无二维码" or "失败" after a download
    Source = 6, // wxqyuan
    SubItemCount = 7
};
} // namespace ResultRow

// What a listed row owns besides its record, found by the row's number. Kept small: a list
// may hold millions of them.
struct ListedRow {
    std::uint32_t status = 0;  // index into the list's status texts; 0 is kListedStatus
    std::uint32_t decoded = 0; // 1 + index into the list's QR code texts; 0: none
};

inline const QString kListedStatus = QStringLiteral(" - ");
