#include "listing/listingrecords.h"

#include "base/halves.h"
#include "store/tablecache.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The fields behind the sub-items; the status has none.
const std::array<QString, ResultRow::SubItemCount> kFieldOfSubItem = {
    QStringLiteral("wxqjianjie"), QStringLiteral("wxqfabu"),   QStringLiteral("wxqlist"),
    QStringLiteral("wxqcity"),    QStringLiteral("wxqimgweb"), QString(),
    QStringLiteral("wxqyuan"),
};

} // namespace

std::expected<std::shared_ptr<const ListingRecords>, QString>
ListingRecords::make(std::shared_ptr<const store::TableData> table, std::vector<int> rows)
{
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
            return std::unexpected(QStringLiteral("数据库表 erweima 中没有列：")
                                   + kFieldOfSubItem[s]);
    }
    records->m_table = std::move(table);
    records->m_rows = std::move(rows);
    return records;
}

void ListingRecords::appendText(int number, int subItem, QString& out) const
{
    const int column = m_columnOfSubItem[subItem];
    if (column < 0)
        return;
    if (auto read = m_table->readText(m_rows[number], column, out); !read)
        m_damage.note(read.error());
}

namespace {

// A filter's needle. Text kept as Latin-1 is searched as bytes for the needle's Latin-1 bytes, so
// it is never widened; the needle is looked at once, not for every row.
class Needle {
public:
    explicit Needle(QStringView text)
        : m_text(text), m_latin1(std::all_of(text.begin(), text.end(),
                                             [](QChar c) { return c.unicode() < 0x100; }))
    {
        if (m_latin1) {
            for (const QChar c : text)
                m_bytes.push_back(char(c.unicode()));
        }
    }

    // Whether row i of cells (one column) contains the needle.
    bool in(const store::CellRows& cells, size_t i, QString& scratch) const
    {
        if (const auto view = cells.textView(i, 0)) {
            if (const auto* latin1 = std::get_if<QLatin1StringView>(&*view))
                return m_latin1 ? inBytes(latin1->data(), size_t(latin1->size()))
                                : m_text.isEmpty();
            return std::get<QStringView>(*view).contains(m_text);
        }
        scratch.resize(0);
        cells.appendText(i, 0, scratch);
        return scratch.contains(m_text);
    }

private:
    // A short needle in a short text (a publish time): each place that starts with the needle's
    // first byte is compared with the rest, which beats a general search's setup a row.
    bool inBytes(const char* text, size_t size) const
    {
        const size_t n = m_bytes.size();
        if (n == 0)
            return true;
        const char first = m_bytes[0];
        for (size_t k = 0; k + n <= size; ++k) {
            if (text[k] == first && std::memcmp(text + k + 1, m_bytes.data() + 1, n - 1) == 0)
                return true;
        }
        return false;
    }

    QStringView m_text;
    bool m_latin1;
    std::string m_bytes;
};

} // namespace

std::vector<std::uint8_t> ListingRecords::numbersContaining(int subItem, QStringView needle,
                                                            const std::atomic_bool& stop) const
{
    std::vector<std::uint8_t> passed(m_rows.size());
    const int column = m_columnOfSubItem[subItem];
    if (column < 0) {
        std::fill(passed.begin(), passed.end(), needle.isEmpty());
        return passed;
    }
    const int tableRows = m_table->rowCount();
    std::vector<int> numberOfRow(size_t(tableRows), -1);
    for (size_t n = 0; n < m_rows.size(); ++n)
        numberOfRow[size_t(m_rows[n])] = int(n);
    // A block at a time, from where the table keeps the column or else from the file.
    constexpr int kBlockRows = 65536;
    const int columns[] = {column};
    const Needle wanted(needle);
    const auto part = [&](int begin, int end) {
        QString scratch;
        for (int first = begin; first < end && !stop; first += kBlockRows) {
            const int count = std::min(kBlockRows, end - first);
            if (std::all_of(numberOfRow.begin() + first, numberOfRow.begin() + first + count,
                            [](int n) { return n < 0; }))
                continue;
            const auto cells = m_table->readRange(first, count, columns);
            if (!cells) {
                m_damage.note(cells.error());
                return;
            }
            for (int i = 0; i < count; ++i) {
                if (const int n = numberOfRow[size_t(first + i)]; n >= 0)
                    passed[size_t(n)] = wanted.in(*cells, size_t(i), scratch);
            }
        }
    };
    base::inTwoHalves(size_t(tableRows), 100000,
                      [&](int, size_t begin, size_t end) { part(int(begin), int(end)); });
    if (stop)
        return {};
    return passed;
}

QString ListingRecords::text(int number, int subItem) const
{
    QString out;
    appendText(number, subItem, out);
    return out;
}

std::expected<void, QString> ListingRecords::readTexts(std::span<const int> numbers, int subItem,
                                                       QString& texts,
                                                       std::vector<qsizetype>& ends) const
{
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

QString ListingRecords::damage() const
{
    return m_damage.message();
}

int ListingRecords::tableRowCount() const
{
    return m_table->rowCount();
}
