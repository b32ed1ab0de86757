#include "listing/ordering.h"

#include "base/halves.h"

#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <numeric>

namespace {

bool isGbkLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

unsigned char foldAscii(unsigned char byte)
{
    return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
}

// A sort key is one 16-bit unit per GBK character: a single byte b (folded) as b << 8, a lead
// and trail byte as lead << 8 | trail. Single bytes are never lead bytes, so two texts compare
// by their units as compareGbkFolded compares their bytes, prefix rule included.
using Unit = std::uint16_t;

// Marks a UTF-16 unit whose encoding depends on its neighbours (a surrogate) or that does not
// encode to one whole GBK character; a text holding one is encoded whole.
constexpr Unit kEncodeWhole = 0xFFFF; // no unit: 0xFF is no lead byte, a single byte ends in 00

void appendUnits(const QByteArray& bytes, std::vector<Unit>& out)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (isGbkLeadByte(byte) && i + 1 < size)
            out.push_back(Unit(byte << 8 | static_cast<unsigned char>(bytes[++i])));
        else
            out.push_back(Unit(foldAscii(byte) << 8));
    }
}

// Splits the encoding of texts, one character each, into one unit each; false when it does
// not come out as one whole GBK character per text.
bool unitsOfEach(const QByteArray& bytes, qsizetype texts, std::vector<Unit>& out)
{
    out.clear();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!isGbkLeadByte(byte))
            out.push_back(Unit(foldAscii(byte) << 8));
        else if (i + 1 < bytes.size())
            out.push_back(Unit(byte << 8 | static_cast<unsigned char>(bytes[++i])));
        else
            return false;
    }
    return qsizetype(out.size()) == texts;
}

// The key unit of every UTF-16 unit, from the same encoder the whole texts go through: a GBK
// character's encoding does not depend on its neighbours, so a text's key is its characters'
// units end to end. Surrogates, and anything that does not encode to one whole character, are
// marked so that their texts are encoded whole. Encoded 256 characters at a time; a block
// that does not split up cleanly is done one character at a time.
const std::vector<Unit>& unitTable()
{
    static const std::vector<Unit> table = [] {
        std::vector<Unit> units(0x10000, kEncodeWhole);
        std::vector<Unit> split;
        QStringEncoder encoder("GBK");
        QString block;
        for (char32_t first = 0; first < 0x10000; first += 0x100) {
            block.resize(0);
            for (char32_t u = first; u < first + 0x100; ++u) {
                if (!QChar::isSurrogate(u))
                    block += QChar(char16_t(u));
            }
            encoder.resetState();
            if (!block.isEmpty() && unitsOfEach(encoder.encode(block), block.size(), split)) {
                for (qsizetype i = 0; i < block.size(); ++i)
                    units[block[i].unicode()] = split[i];
                continue;
            }
            for (const QChar c : std::as_const(block)) {
                encoder.resetState();
                if (unitsOfEach(encoder.encode(QStringView(&c, 1)), 1, split))
                    units[c.unicode()] = split.front();
            }
        }
        return units;
    }();
    return table;
}

class KeyBuilder {
public:
    KeyBuilder() : m_table(unitTable()), m_encoder("GBK") {}

    void append(QStringView text, std::vector<Unit>& out)
    {
        const size_t start = out.size();
        for (const QChar c : text) {
            const Unit unit = m_table[c.unicode()];
            if (unit == kEncodeWhole) {
                out.resize(start);
                m_encoder.resetState();
                appendUnits(m_encoder.encode(text), out);
                return;
            }
            out.push_back(unit);
        }
    }

private:
    const std::vector<Unit>& m_table;
    QStringEncoder m_encoder;
};

constexpr int kStopCheckEvery = 4096;
// Below this a second thread costs more than it saves.
constexpr int kSplitFrom = 50000;

// Runs part(index, first, end) over [0, count) in two halves at once when the list is long;
// returns the number of parts.
template <typename Part> int inParts(int count, Part part)
{
    return base::inTwoHalves(
        size_t(std::max(count, 0)), kSplitFrom,
        [&](int index, size_t first, size_t end) { part(index, int(first), int(end)); });
}

// The keys of slots [first, end) end to end, with where each starts. A slot is the place of a
// text in the order textAt was called: by position, or along a walk.
struct KeyPart {
    int first = 0;
    std::vector<Unit> units;
    std::vector<std::uint64_t> starts; // end - first + 1
};

struct Keys {
    std::vector<KeyPart> parts;

    std::pair<const Unit*, std::uint64_t> key(std::uint32_t slot) const
    {
        const KeyPart& part = parts.size() > 1 && int(slot) >= parts[1].first ? parts[1] : parts[0];
        const size_t i = size_t(int(slot) - part.first);
        return {part.units.data() + part.starts[i], part.starts[i + 1] - part.starts[i]};
    }
};

// The keys are compared four units (8 bytes) at a time: an entry holds the next four units of
// its key (0 past its end) and how many units are left from there, capped at 5 ("more than
// four"), above its slot. Sorting the entries orders them by those units, a key that ends first
// before one that goes on; entries equal in all but slot with units left over are ordered by
// their next four units in the same way, and so on. Most comparisons then touch only the
// entries, not the scattered keys. Keys equal to the end are put in position order last.
using Entry = unsigned __int128;
constexpr std::uint64_t kGoesOn = 5;

Entry entryOf(const Unit* key, std::uint64_t length, std::uint64_t level, std::uint32_t slot,
              bool descending)
{
    const std::uint64_t offset = level * 4;
    const std::uint64_t left = length > offset ? length - offset : 0;
    const Unit* units = key + offset;
    std::uint64_t next = 0;
    for (std::uint64_t k = 0; k < 4; ++k)
        next = next << 16 | (k < left ? units[k] : 0);
    std::uint64_t rest = std::min(left, kGoesOn);
    if (descending) {
        next = ~next;
        rest = kGoesOn - rest;
    }
    return Entry(next) << 64 | Entry(rest << 32 | slot);
}

std::uint64_t rest(Entry e)
{
    return std::uint64_t(e) >> 32;
}
std::uint32_t slotOf(Entry e)
{
    return std::uint32_t(e);
}
bool tied(Entry a, Entry b)
{
    return (a >> 32) == (b >> 32);
}

// Each slot's key into keys and its first entry into entries[slot], made while its text is
// still at hand, so the first level costs no pass over the scattered keys. textAt may be
// called from two threads at once.
bool buildKeys(int count, const TextAt& textAt, const std::atomic_bool& stop, bool descending,
               Keys& keys, std::span<Entry> entries)
{
    keys.parts.resize(2);
    const int parts = inParts(count, [&](int index, int first, int end) {
        KeyPart& part = keys.parts[index];
        part.first = first;
        part.starts.reserve(size_t(end - first) + 1);
        part.starts.push_back(0);
        KeyBuilder builder;
        QString text;
        for (int p = first; p < end; ++p) {
            if ((p - first) % kStopCheckEvery == 0) {
                if (stop)
                    return;
                // Sized from the keys so far, so that the units are seldom moved.
                if (p - first == kStopCheckEvery)
                    part.units.reserve(part.units.size() * size_t(end - first) / kStopCheckEvery * 9
                                       / 8);
            }
            text.resize(0); // keeps the buffer, unlike clear()
            textAt(p, text);
            const size_t start = part.units.size();
            builder.append(text, part.units);
            part.starts.push_back(part.units.size());
            entries[size_t(p)] = entryOf(part.units.data() + start, part.units.size() - start, 0,
                                         std::uint32_t(p), descending);
        }
    });
    keys.parts.resize(size_t(parts));
    return !stop;
}

// Sorts the entries level by level. A range as large as a good share of the list is sorted by
// both threads at once; the smaller ranges it leaves are shared out between the two threads,
// and each thread goes on alone with the ranges that its own leave behind.
class LevelSort {
public:
    LevelSort(const Keys& keys, std::span<Entry> entries, bool descending,
              const std::vector<int>* walk, const std::atomic_bool& stop)
        : m_keys(keys), m_entries(entries), m_descending(descending), m_walk(walk), m_stop(stop),
          m_undecided(descending ? 0 : kGoesOn), // see entryOf
          m_largeFrom(std::max<size_t>(kSplitFrom, entries.size() / 8))
    {}

    bool run()
    {
        std::vector<Range> large{{0, m_entries.size(), 0}};
        std::vector<Range> small;
        while (!large.empty()) {
            if (m_stop)
                return false;
            const Range range = large.back();
            large.pop_back();
            std::vector<Range> left;
            settle(range, left, true);
            for (const Range& r : left)
                (r.end - r.begin >= m_largeFrom ? large : small).push_back(r);
        }
        size_t total = 0;
        for (const Range& r : small)
            total += r.end - r.begin;
        // Each thread takes the ranges that begin in its half of the rows they hold.
        inParts(int(total), [&](int, int first, int end) {
            std::vector<Range> mine;
            size_t before = 0;
            for (const Range& r : small) {
                if (before >= size_t(first) && before < size_t(end))
                    mine.push_back(r);
                before += r.end - r.begin;
            }
            while (!mine.empty() && !m_stop) {
                const Range range = mine.back();
                mine.pop_back();
                settle(range, mine, false);
            }
        });
        return !m_stop;
    }

private:
    struct Range {
        size_t begin, end;
        std::uint64_t level;
    };

    // Sorts one range by its level's units and adds the runs that tie and go on to left.
    void settle(const Range& range, std::vector<Range>& left, bool both)
    {
        const auto first = m_entries.begin() + std::ptrdiff_t(range.begin);
        const auto last = m_entries.begin() + std::ptrdiff_t(range.end);
        const auto refill = [&](int, int begin, int end) {
            for (auto e = first + begin; e != first + end; ++e)
                *e = entryFor(slotOf(*e), range.level);
        };
        if (range.level > 0 && both)
            inParts(int(last - first), refill);
        else if (range.level > 0)
            refill(0, 0, int(last - first));
        // Keys that share these units and all go on (a common beginning, such as a site's
        // name before every title) need no sort at this level: straight to the next units.
        if (rest(*first) == m_undecided && last - first > 1
            && std::all_of(first, last, [&](Entry e) { return tied(e, *first); })) {
            left.push_back({range.begin, range.end, range.level + 1});
            return;
        }
        if (both && last - first >= kSplitFrom) {
            // Split at the middle value, then each thread sorts one side.
            const auto middle = first + (last - first) / 2;
            std::nth_element(first, middle, last);
            inParts(int(last - first),
                    [&](int, int begin, int end) { std::sort(first + begin, first + end); });
        } else {
            std::sort(first, last);
        }
        for (auto run = first; run != last;) {
            auto end = run + 1;
            while (end != last && tied(*end, *run))
                ++end;
            if (end - run > 1 && rest(*run) == m_undecided)
                left.push_back({size_t(run - m_entries.begin()), size_t(end - m_entries.begin()),
                                range.level + 1});
            else if (end - run > 1 && m_walk)
                inPositionOrder(run, end); // equal keys; by slot they are in walk order
            run = end;
        }
    }

    Entry entryFor(std::uint32_t slot, std::uint64_t level) const
    {
        const auto [key, length] = m_keys.key(slot);
        return entryOf(key, length, level, slot, m_descending);
    }

    void inPositionOrder(std::span<Entry>::iterator first, std::span<Entry>::iterator last) const
    {
        std::sort(first, last,
                  [&](Entry a, Entry b) { return (*m_walk)[slotOf(a)] < (*m_walk)[slotOf(b)]; });
    }

    const Keys& m_keys;
    std::span<Entry> m_entries;
    bool m_descending;
    const std::vector<int>* m_walk;
    const std::atomic_bool& m_stop;
    std::uint64_t m_undecided;
    size_t m_largeFrom;
};

} // namespace

int compareGbkFolded(const QByteArray& a, const QByteArray& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    bool trail = false;
    for (qsizetype i = 0; i < common; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (!trail) {
            ca = foldAscii(ca);
            cb = foldAscii(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Equal bytes: both texts are at the same kind of position in the next step too.
        trail = !trail && isGbkLeadByte(ca);
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::vector<int> sortedPositions(int count, const TextAt& textAt, int direction,
                                 const std::atomic_bool& stop, const std::vector<int>* walk)
{
    if (count <= 0)
        return {};
    const bool descending = direction < 0;
    // Left uninitialized: buildKeys fills every entry, each half on the thread that reads it.
    const std::unique_ptr<Entry[]> storage(new Entry[size_t(count)]);
    const std::span<Entry> entries(storage.get(), size_t(count));
    Keys keys;
    if (!buildKeys(count, textAt, stop, descending, keys, entries))
        return {};
    if (!LevelSort(keys, entries, descending, walk, stop).run())
        return {};
    std::vector<int> positions(entries.size());
    inParts(count, [&](int, int first, int end) {
        for (int i = first; i < end; ++i) {
            const std::uint32_t slot = slotOf(entries[size_t(i)]);
            positions[size_t(i)] = walk ? (*walk)[slot] : int(slot);
        }
    });
    return positions;
}

std::vector<int> sortedByNumber(std::span<const int> numbers, int direction)
{
    std::vector<int> positions(numbers.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
        return direction < 0 ? numbers[size_t(b)] < numbers[size_t(a)]
                             : numbers[size_t(a)] < numbers[size_t(b)];
    });
    return positions;
}
