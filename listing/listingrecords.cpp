#include "listing/listingrecords.h"

#include "store/tablecache.h"

namespace {

// The fields behind the sub-items; the status has none.
const std::array<QString, ResultRow::SubItemCount> kFieldOfSubItem = {
    QStringLiteral("wxqjianjie"), QStringLiteral("wxqfabu"),   QStringLiteral("wxqlist"),
    QStringLiteral("wxqcity"),    QStringLiteral("wxqimgweb"), QString(),
    QStringLiteral("wxqyuan"),
};

} // namespace

std::expected<std::shared_ptr<const ListingRecords>, QString>
ListingRecords::make(std::shared_ptr<const store::TableData> table, std::vector<int> rows) {
    std::shared_ptr<ListingRecords> records(new ListingRecords);
    for (int s = 0; s < ResultRow::SubItemCount; ++s) {
        int& column = records->m_columnOfSubItem[s];
        column = -1;
        if (kFieldOfSubItem[s].isEmpty())
            continue;
        for (int c = 0; c < table->columnCount(); ++c) {
            if (table->columnNames[c].compare(kFieldOfSubItem[s], Qt::CaseInsensitive) == 0)
                column = c;
        }
        if (column < 0)
            return std::unexpected(QStringLiteral("数据库表 erweima 中没有列：") +
                                   kFieldOfSubItem[s]);
    }
    records->m_table = std::move(table);
    records->m_rows = std::move(rows);
    return records;
}

void ListingRecords::appendText(int number, int subItem, QString& out) const {
    const int column = m_columnOfSubItem[subItem];
    if (column >= 0)
        m_table->appendText(m_rows[number], column, out);
}

QString ListingRecords::text(int number, int subItem) const {
    const int column = m_columnOfSubItem[subItem];
    return column >= 0 ? m_table->text(m_rows[number], column) : QString();
}
