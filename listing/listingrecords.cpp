#include "listing/listingrecords.h"

#include "store/tablecache.h"

#include <algorithm>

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
    if (column < 0)
        return;
    if (auto read = m_table->readText(m_rows[number], column, out); !read)
        noteDamage(read.error());
}

void ListingRecords::noteDamage(const QString& message) const {
    std::lock_guard lock(m_damageLock);
    if (m_damage.isEmpty())
        m_damage = message;
    m_damaged.store(true, std::memory_order_release);
}

bool ListingRecords::contains(int number, int subItem, QStringView needle, QString& scratch) const {
    const int column = m_columnOfSubItem[subItem];
    if (column < 0)
        return needle.isEmpty();
    const int row = m_rows[number];
    if (const auto view = m_table->textView(row, column)) {
        if (const auto* latin1 = std::get_if<QLatin1StringView>(&*view)) {
            // Byte against unit, so the Latin-1 text is never widened.
            const auto found = std::search(latin1->begin(), latin1->end(), needle.begin(), needle.end(),
                                           [](char byte, QChar unit) { return uchar(byte) == unit.unicode(); });
            return found != latin1->end() || needle.isEmpty();
        }
        return std::get<QStringView>(*view).contains(needle);
    }
    scratch.resize(0);
    appendText(number, subItem, scratch);
    return scratch.contains(needle);
}

QString ListingRecords::text(int number, int subItem) const {
    QString out;
    appendText(number, subItem, out);
    return out;
}

std::expected<void, QString> ListingRecords::readTexts(std::span<const int> numbers, int subItem,
                                                       QString& texts, std::vector<qsizetype>& ends) const {
    const int column = m_columnOfSubItem[subItem];
    if (column < 0) {
        ends.insert(ends.end(), numbers.size(), texts.size());
        return {};
    }
    std::vector<int> rows(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        rows[i] = m_rows[size_t(numbers[i])];
    const int columns[] = {column};
    const auto cells = m_table->readRows(rows, columns);
    if (!cells)
        return std::unexpected(cells.error());
    for (size_t i = 0; i < numbers.size(); ++i) {
        cells->appendText(i, 0, texts);
        ends.push_back(texts.size());
    }
    return {};
}

QString ListingRecords::damage() const {
    if (!m_damaged.load(std::memory_order_acquire))
        return {};
    std::lock_guard lock(m_damageLock);
    return m_damage;
}

int ListingRecords::tableRowCount() const {
    return m_table->rowCount();
}
