#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The texts of one row of the result list as it shows them: the caption (its number within its
// listing) and seven sub-items. A value read on demand; the list itself keeps references.
struct ResultRow {
    enum SubItem {
        Title = 0,     // wxqjianjie
        Published = 1, // wxqfabu
        Category = 2,  // wxqlist
        City = 3,      // wxqcity
        ImageUrl = 4,  // wxqimgweb
        Status = 5,    // " - ", then "OK！", "重复", "无二维码" or "失败" after a download
        Source = 6,    // wxqyuan
        SubItemCount = 7
    };

    QString caption;
    std::array<QString, SubItemCount> sub;
    // The text of the QR code the last download found in the row's image; shown as the status
    // cell's tool tip.
    QString decodedText;

    // Column 0 is the caption, column c > 0 is sub-item c - 1.
    const QString& column(int c) const { return c == 0 ? caption : sub[c - 1]; }
};

// What a listed row owns besides its record, found by the row's number. Kept small: a list
// may hold millions of them.
struct ListedRow {
    std::uint32_t status = 0;  // index into the list's status texts; 0 is kListedStatus
    std::uint32_t decoded = 0; // 1 + index into the list's QR code texts; 0: none
};

inline const QString kListedStatus = QStringLiteral(" - ");
