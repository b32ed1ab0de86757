#include "store/sortedorder.h"

#include "store/tabledata.h"

#include "base/halves.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <span>

namespace store {

namespace {

// A row's sort key: its first characters packed big-endian into three words (24 Latin-1
// characters, or 12 UTF-16 units once a column has others), so most comparisons are three
// integer compares. Keys that are equal but cut short are compared in full.
struct Entry {
    std::uint64_t key[3];
    std::uint32_t row;
    std::uint32_t state; // 0 NULL, 1 a value wholly in the key, 2 a value longer than the key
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
    explicit KeyBuilder(bool fold) : m_fold(fold) {}

    // The column's cells by table row, which keys too short to order two values compare in full.
    void setWhole(const CellRows* whole) { m_whole = whole; }

    // The value's text as the order compares it.
    void valueOf(const CellRows& cells, size_t i, QString& out) const
    {
        out.resize(0);
        cells.appendText(i, 0, out);
        if (m_fold)
            out = std::move(out).toCaseFolded();
    }

    // The key of cell i of cells, the value of row. False when a unit does not fit a narrow key.
    bool fill(Entry& e, const CellRows& cells, size_t i, int row, bool wide, QString& scratch) const
    {
        e = {};
        e.row = std::uint32_t(row);
        if (cells.isNull(i, 0))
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
        const auto view = m_fold ? cells.textView(i, 0) : std::nullopt;
        if (view) {
            // Text kept as Latin-1 or UTF-16 is folded straight from where it lies.
            const bool latin1 = std::holds_alternative<QLatin1StringView>(*view);
            const auto* bytes =
                latin1 ? reinterpret_cast<const std::uint8_t*>(
                    std::get<QLatin1StringView>(*view).data())
                       : reinterpret_cast<const std::uint8_t*>(std::get<QStringView>(*view).data());
            const size_t units = size_t(latin1 ? std::get<QLatin1StringView>(*view).size()
                                               : std::get<QStringView>(*view).size());
            length = units;
            for (size_t i = 0; i < std::min(length, capacity); ++i) {
                const char16_t unit =
                    latin1 ? bytes[i] : char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
                if (!put(i, fold(unit)))
                    return false;
            }
        } else {
            valueOf(cells, i, scratch);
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
        valueOf(*m_whole, a.row, left);
        valueOf(*m_whole, b.row, right);
        return QStringView(left).compare(QStringView(right));
    }

private:
    const CellRows* m_whole = nullptr;
    bool m_fold = false;
};

// Sorts with the row as the last key, which gives the stable order without a stable sort's
// buffer; the halves are sorted on two threads. take(entry, previous) then gets the entries in
// order, merged as they are taken, so no merge buffer is needed either.
template <typename Less, typename Take>
void sortEntries(std::span<Entry> entries, Less less, Take take)
{
    const auto begin = entries.begin();
    const int parts = base::inTwoHalves(entries.size(), 100000, [&](int, size_t first, size_t end) {
        std::sort(begin + std::ptrdiff_t(first), begin + std::ptrdiff_t(end), less);
    });
    const auto middle = parts == 2 ? begin + std::ptrdiff_t(entries.size() / 2) : entries.end();
    auto left = begin;
    auto right = middle;
    const Entry* previous = nullptr;
    while (left != middle || right != entries.end()) {
        const bool fromRight = left == middle || (right != entries.end() && less(*right, *left));
        const Entry& next = fromRight ? *right++ : *left++;
        take(next, previous);
        previous = &next;
    }
}

} // namespace

// Hands first the first rows of entries in its direction, with ties in table order. Each half
// of the entries is scanned on a thread of its own, keeping its best rows in a heap whose top is
// the worst of them, so most entries cost one comparison.
template <typename Compare>
void takeFirstRows(std::span<const Entry> entries, const SortedOrder::FirstRows* first,
                   Compare compare)
{
    if (!first || !first->take || entries.empty())
        return;
    const auto before = [&](const Entry& a, const Entry& b) {
        const int order = compare(a, b);
        return order != 0 ? (first->descending ? order > 0 : order < 0) : a.row < b.row;
    };
    const size_t wanted = std::min(first->count, entries.size());
    const auto best = [&](size_t begin, size_t end, std::vector<Entry>& heap) {
        heap.reserve(wanted + 1);
        for (size_t i = begin; i < end; ++i) {
            if (heap.size() == wanted && !before(entries[i], heap.front()))
                continue;
            heap.push_back(entries[i]);
            std::push_heap(heap.begin(), heap.end(), before);
            if (heap.size() > wanted) {
                std::pop_heap(heap.begin(), heap.end(), before);
                heap.pop_back();
            }
        }
    };
    std::vector<Entry> heaps[2];
    base::inTwoHalves(entries.size(), 100000,
                      [&](int i, size_t begin, size_t end) { best(begin, end, heaps[i]); });
    heaps[0].insert(heaps[0].end(), heaps[1].begin(), heaps[1].end());
    std::sort(heaps[0].begin(), heaps[0].end(), before);
    heaps[0].resize(std::min(heaps[0].size(), wanted));
    std::vector<int> rows;
    rows.reserve(heaps[0].size());
    for (const Entry& e : heaps[0])
        rows.push_back(int(e.row));
    first->take(std::move(rows));
}

namespace {

// The keys are made a block at a time, so a column the table does not keep is never all in
// memory unless long values need comparing in full.
constexpr int kBlockRows = 65536;

// Runs fn(cells, first, count) over the column's cells a block at a time, on two threads at once
// for the two halves of a large table; fn returns false to end its half early.
template <typename Fn>
std::expected<void, QString> forEachBlock(const TableData& table, int column, Fn&& fn)
{
    const int wanted[] = {column};
    std::expected<void, QString> outcome[2];
    const auto part = [&](int index, int begin, int end) {
        for (int first = begin; first < end; first += kBlockRows) {
            const int count = std::min(kBlockRows, end - first);
            const auto cells = table.readRange(first, count, wanted);
            if (!cells) {
                outcome[index] = std::unexpected(cells.error());
                return;
            }
            if (!fn(*cells, first, count))
                return;
        }
    };
    base::inTwoHalves(size_t(table.rowCount()), 200000, [&](int index, size_t begin, size_t end) {
        part(index, int(begin), int(end));
    });
    for (const auto& o : outcome) {
        if (!o)
            return o;
    }
    return {};
}

// Sorts entries by compare, ties in table order, into the rows in order and where each group
// of equal values starts.
template <typename Compare>
void sortInto(std::span<Entry> entries, Compare compare, std::vector<std::uint32_t>& rows,
              std::vector<bool>& groupStart)
{
    const auto less = [&](const Entry& a, const Entry& b) {
        const int order = compare(a, b);
        return order != 0 ? order < 0 : a.row < b.row;
    };
    rows.reserve(entries.size());
    groupStart.reserve(entries.size());
    sortEntries(entries, less, [&](const Entry& e, const Entry* previous) {
        rows.push_back(e.row);
        groupStart.push_back(!previous || compare(*previous, e) != 0);
    });
}

// Each row's number into values, its NULL state into its entry.
std::expected<void, QString> fillNumbers(const TableData& table, int column,
                                         std::span<Entry> entries, std::vector<double>& values)
{
    return forEachBlock(table, column, [&](const CellRows& cells, int first, int count) {
        thread_local QString text;
        for (int i = 0; i < count; ++i) {
            const int r = first + i;
            entries[r] = {{}, std::uint32_t(r), cells.isNull(size_t(i), 0) ? 0u : 1u};
            if (entries[r].state) {
                text.resize(0);
                cells.appendText(size_t(i), 0, text);
                values[r] = text.toDouble();
            }
        }
        return true;
    });
}

// Each row's key into its entry. Returns whether some key is too long to compare whole, so the
// whole column must be read for them.
std::expected<bool, QString> fillKeys(const TableData& table, int column, std::span<Entry> entries,
                                      KeyBuilder& keys)
{
    bool wide = false;
    std::atomic_bool anyLong = false;
    for (std::atomic_bool again = true; again;) {
        // A unit that does not fit a narrow key starts it all again with room for any unit.
        again = false;
        anyLong = false;
        const auto filled =
            forEachBlock(table, column, [&](const CellRows& cells, int first, int count) {
                thread_local QString scratch;
                bool longSeen = false;
                for (int i = 0; i < count; ++i) {
                    if (again)
                        return false;
                    Entry& e = entries[size_t(first + i)];
                    if (!keys.fill(e, cells, size_t(i), first + i, wide, scratch)) {
                        again = true;
                        return false;
                    }
                    longSeen = longSeen || e.state == 2;
                }
                if (longSeen)
                    anyLong = true;
                return true;
            });
        if (!filled)
            return std::unexpected(filled.error());
        wide = wide || again;
    }
    return bool(anyLong);
}

// Values compare in a total order, NaN (a Double can hold one) after every number, so the sort
// is never handed an order that contradicts itself; NULLs come first.
int compareNumbers(const Entry& a, const Entry& b, const std::vector<double>& values)
{
    if (a.state != b.state)
        return a.state < b.state ? -1 : 1;
    if (!a.state)
        return 0;
    const double x = values[a.row];
    const double y = values[b.row];
    if (std::isnan(x) || std::isnan(y))
        return int(std::isnan(x)) - int(std::isnan(y));
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace

std::expected<SortedOrder, QString> SortedOrder::of(const TableData& table, int column,
                                                    const FirstRows* first)
{
    const int rows = table.rowCount();
    // Left uninitialized: every entry is filled below, and the threads that fill the two
    // halves take the first touch of their memory (page faults cost most of it on a large
    // table) at the same time.
    const std::unique_ptr<Entry[]> storage(new Entry[size_t(rows)]);
    const std::span<Entry> entries(storage.get(), size_t(rows));
    SortedOrder order;
    if (table.sortKinds[column] == SortKind::Number) {
        std::vector<double> values(static_cast<size_t>(rows));
        if (auto filled = fillNumbers(table, column, entries, values); !filled)
            return std::unexpected(filled.error());
        const auto compare = [&](const Entry& a, const Entry& b) {
            return compareNumbers(a, b, values);
        };
        takeFirstRows(entries, first, compare);
        sortInto(entries, compare, order.m_rows, order.m_groupStart);
        return order;
    }

    KeyBuilder keys(table.sortKinds[column] == SortKind::Text);
    const auto anyLong = fillKeys(table, column, entries, keys);
    if (!anyLong)
        return std::unexpected(anyLong.error());
    std::optional<CellRows> whole;
    if (*anyLong) {
        const int wanted[] = {column};
        auto read = table.readRange(0, rows, wanted);
        if (!read)
            return std::unexpected(read.error());
        whole = std::move(*read);
        keys.setWhole(&*whole);
    }
    const auto compare = [&](const Entry& a, const Entry& b) { return keys.compare(a, b); };
    takeFirstRows(entries, first, compare);
    sortInto(entries, compare, order.m_rows, order.m_groupStart);
    return order;
}

size_t SortedOrder::memoryBytes() const
{
    return m_rows.capacity() * sizeof(std::uint32_t) + m_groupStart.capacity() / 8;
}

} // namespace store
