#include "listing/listingrecords.h"

#include "store/tablecache.h"

#include <algorithm>
#include <thread>
#include <string_view>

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
    return containsAtRow(m_rows[number], column, needle, scratch);
}

bool ListingRecords::containsAtRow(int row, int column, QStringView needle, QString& scratch) const {
    if (const auto view = m_table->textView(row, column)) {
        if (const auto* latin1 = std::get_if<QLatin1StringView>(&*view)) {
            // A Latin-1 needle is searched for as bytes, so the text is never widened.
            char bytes[64];
            if (needle.size() <= qsizetype(sizeof bytes)
                && std::all_of(needle.begin(), needle.end(), [](QChar c) { return c.unicode() < 0x100; })) {
                for (qsizetype i = 0; i < needle.size(); ++i)
                    bytes[i] = char(needle[i].unicode());
                return std::string_view(latin1->data(), size_t(latin1->size()))
                           .find(std::string_view(bytes, size_t(needle.size()))) != std::string_view::npos;
            }
            const auto found = std::search(latin1->begin(), latin1->end(), needle.begin(), needle.end(),
                                           [](char byte, QChar unit) { return uchar(byte) == unit.unicode(); });
            return found != latin1->end() || needle.isEmpty();
        }
        return std::get<QStringView>(*view).contains(needle);
    }
    scratch.resize(0);
    if (auto read = m_table->readText(row, column, scratch); !read)
        noteDamage(read.error());
    return scratch.contains(needle);
}

std::vector<std::uint8_t> ListingRecords::numbersContaining(int subItem, QStringView needle,
                                                            const std::atomic_bool& stop) const {
    const int tableRows = m_table->rowCount();
    std::vector<int> numberOfRow(size_t(tableRows), -1);
    for (size_t n = 0; n < m_rows.size(); ++n)
        numberOfRow[size_t(m_rows[n])] = int(n);
    std::vector<std::uint8_t> passed(m_rows.size());
    const int column = m_columnOfSubItem[subItem];
    const auto part = [&](int begin, int end) {
        QString scratch;
        for (int row = begin; row < end; ++row) {
            if ((row - begin) % 65536 == 0 && stop)
                return;
            if (const int n = numberOfRow[size_t(row)]; n >= 0)
                passed[size_t(n)] = column < 0 ? needle.isEmpty() : containsAtRow(row, column, needle, scratch);
        }
    };
    const int half = tableRows >= 100000 ? tableRows / 2 : tableRows;
    std::thread other;
    if (half < tableRows)
        other = std::thread(part, half, tableRows);
    part(0, half);
    if (other.joinable())
        other.join();
    if (stop)
        return {};
    return passed;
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
