#include "store/sortedorder.h"

#include "store/tabledata.h"

#include <QString>

#include <algorithm>
#include <array>
#include <thread>

namespace store {

namespace {

// A row's sort key: its first characters packed big-endian into three words (24 Latin-1
// characters, or 12 UTF-16 units once a column has others), so most comparisons are three
// integer compares. Keys that are equal but cut short are compared in full.
struct Entry {
    std::uint64_t key[3];
    std::uint32_t row;
    std::uint32_t state;  // 0 NULL, 1 a value wholly in the key, 2 a value longer than the key
};

// Case folding of one UTF-16 unit, with the Latin-1 range looked up in a table.
char16_t fold(char16_t unit)
{
    static const auto latin1 = [] {
        std::array<char16_t, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[size_t(c)] = QChar::toCaseFolded(char16_t(c));
        return table;
    }();
    return unit < 256 ? latin1[unit] : QChar::toCaseFolded(unit);
}

class KeyBuilder {
public:
    // cells: the column's cells, by table row.
    KeyBuilder(const CellRows& cells, bool fold) : m_cells(cells), m_fold(fold) {}

    // The value's text as the order compares it.
    void valueOf(int row, QString& out) const
    {
        out.resize(0);
        m_cells.appendText(size_t(row), 0, out);
        if (m_fold)
            out = std::move(out).toCaseFolded();
    }

    // False when a unit does not fit a narrow key.
    bool fill(Entry& e, int row, bool wide, QString& scratch) const
    {
        e = {};
        e.row = std::uint32_t(row);
        if (m_cells.isNull(size_t(row), 0))
            return true;
        const int bits = wide ? 16 : 8;
        const int perWord = 64 / bits;
        const size_t capacity = size_t(3 * perWord);
        size_t length = 0;
        const auto put = [&](size_t i, std::uint64_t unit) {
            if (!wide && unit > 0xFF)
                return false;
            e.key[i / perWord] |= unit << (64 - bits * (int(i % perWord) + 1));
            return true;
        };
        const auto view = m_fold ? m_cells.textView(size_t(row), 0) : std::nullopt;
        if (view) {
            // Text kept as Latin-1 or UTF-16 is folded straight from where it lies.
            const bool latin1 = std::holds_alternative<QLatin1StringView>(*view);
            const auto* bytes = latin1 ? reinterpret_cast<const std::uint8_t*>(std::get<QLatin1StringView>(*view).data())
                                       : reinterpret_cast<const std::uint8_t*>(std::get<QStringView>(*view).data());
            const size_t units = size_t(latin1 ? std::get<QLatin1StringView>(*view).size() : std::get<QStringView>(*view).size());
            length = units;
            for (size_t i = 0; i < std::min(length, capacity); ++i) {
                const char16_t unit = latin1 ? bytes[i] : char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
                if (!put(i, fold(unit)))
                    return false;
            }
        } else {
            valueOf(row, scratch);
            length = size_t(scratch.size());
            for (size_t i = 0; i < std::min(length, capacity); ++i) {
                if (!put(i, scratch[qsizetype(i)].unicode()))
                    return false;
            }
        }
        e.state = length > capacity ? 2 : 1;
        return true;
    }

    // Compares the values alone: negative, 0 or positive.
    int compare(const Entry& a, const Entry& b) const
    {
        if (a.state == 0 || b.state == 0)
            return int(a.state != 0) - int(b.state != 0);
        for (int w = 0; w < 3; ++w) {
            if (a.key[w] != b.key[w])
                return a.key[w] < b.key[w] ? -1 : 1;
        }
        if (a.state == 1 && b.state == 1)
            return 0;
        thread_local QString left, right;
        valueOf(int(a.row), left);
        valueOf(int(b.row), right);
        return QStringView(left).compare(QStringView(right));
    }

    bool less(const Entry& a, const Entry& b) const
    {
        const int order = compare(a, b);
        return order != 0 ? order < 0 : a.row < b.row;
    }

private:
    const CellRows& m_cells;
    bool m_fold = false;
};

// Sorts with the row as the last key, which gives the stable order without a stable sort's
// buffer; the halves are sorted on two threads and merged.
template <typename Less>
void sortEntries(std::vector<Entry>& entries, Less less)
{
    if (entries.size() < 100000) {
        std::sort(entries.begin(), entries.end(), less);
        return;
    }
    const auto middle = entries.begin() + std::ptrdiff_t(entries.size() / 2);
    std::thread other([&] { std::sort(entries.begin(), middle, less); });
    std::sort(middle, entries.end(), less);
    other.join();
    std::inplace_merge(entries.begin(), middle, entries.end(), less);
}

} // namespace

std::expected<SortedOrder, QString> SortedOrder::of(const TableData& table, int column)
{
    const int rows = table.rowCount();
    const int wanted[] = {column};
    const auto cells = table.readRange(0, rows, wanted);
    if (!cells)
        return std::unexpected(cells.error());
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(rows));
    jet4::prefault(entries.data(), entries.capacity() * sizeof(Entry));
    entries.resize(static_cast<size_t>(rows));
    SortedOrder order;
    if (table.sortKinds[column] == SortKind::Number) {
        std::vector<double> values(static_cast<size_t>(rows));
        QString text;
        for (int r = 0; r < rows; ++r) {
            entries[r] = {{}, std::uint32_t(r), cells->isNull(size_t(r), 0) ? 0u : 1u};
            if (entries[r].state) {
                text.resize(0);
                cells->appendText(size_t(r), 0, text);
                values[r] = text.toDouble();
            }
        }
        const auto less = [&](const Entry& a, const Entry& b) {
            if (a.state != b.state)
                return a.state < b.state;
            if (a.state && values[a.row] != values[b.row])
                return values[a.row] < values[b.row];
            return a.row < b.row;
        };
        sortEntries(entries, less);
        order.m_rows.reserve(entries.size());
        order.m_groupStart.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            order.m_rows.push_back(entries[i].row);
            const Entry& e = entries[i];
            order.m_groupStart[i] = i == 0 || e.state != entries[i - 1].state
                || (e.state && values[e.row] != values[entries[i - 1].row]);
        }
        return order;
    }

    const KeyBuilder keys(*cells, table.sortKinds[column] == SortKind::Text);
    QString scratch;
    bool wide = false;
    for (int r = 0; r < rows; ++r) {
        if (!keys.fill(entries[r], r, wide, scratch)) {
            wide = true;
            r = -1;  // start again with room for any unit
        }
    }
    sortEntries(entries, [&](const Entry& a, const Entry& b) { return keys.less(a, b); });
    order.m_rows.reserve(entries.size());
    order.m_groupStart.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        order.m_rows.push_back(entries[i].row);
        if (i == 0) {
            order.m_groupStart[i] = true;
            continue;
        }
        order.m_groupStart[i] = keys.compare(entries[i - 1], entries[i]) != 0;
    }
    return order;
}

size_t SortedOrder::memoryBytes() const
{
    return m_rows.capacity() * sizeof(std::uint32_t) + m_groupStart.capacity() / 8;
}

} // namespace store
