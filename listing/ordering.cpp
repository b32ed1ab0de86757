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

// The keys of positions [first, end) end to end, with where each starts.
struct KeyPart {
    int first = 0;
    std::vector<Unit> units;
    std::vector<std::uint64_t> starts; // end - first + 1
};

// The keys in the order their texts were read: by position, or along a walk, with the place
// in the walk of each position in slotOf.
struct Keys {
    std::vector<KeyPart> parts;
    std::vector<std::uint32_t> slotOf;

    std::pair<const Unit*, std::uint64_t> key(int position) const
    {
        const int slot = slotOf.empty() ? position : int(slotOf[size_t(position)]);
        const KeyPart& part = parts.size() > 1 && slot >= parts[1].first ? parts[1] : parts[0];
        const size_t i = size_t(slot - part.first);
        return {part.units.data() + part.starts[i], part.starts[i + 1] - part.starts[i]};
    }
};

// textAt may be called from two threads at once.
bool buildKeys(int count, const TextAt& textAt, const std::atomic_bool& stop, Keys& keys)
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
            builder.append(text, part.units);
            part.starts.push_back(part.units.size());
        }
    });
    keys.parts.resize(size_t(parts));
    return !stop;
}

// The keys are compared four units at a time: an entry holds the next four units of its key
// (0 past its end) and how many units are left from there, capped at 5 ("more than four"),
// above its position. Sorting the entries orders them by those units, a key that ends first
// before one that goes on, and equal keys by position; entries equal in all but position with
// units left over are ordered by their next four units in the same way, and so on. Most
// comparisons then touch only the entries, not the scattered keys.
using Entry = unsigned __int128;
constexpr std::uint64_t kGoesOn = 5;

Entry entryFor(const Keys& keys, std::uint32_t position, std::uint64_t level, bool descending)
{
    const std::uint64_t offset = level * 4;
    const auto [key, length] = keys.key(int(position));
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
    return Entry(next) << 64 | Entry(rest << 32 | position);
}

std::uint64_t nextUnits(Entry e)
{
    return std::uint64_t(e >> 64);
}
std::uint64_t rest(Entry e)
{
    return std::uint64_t(e) >> 32;
}
std::uint32_t positionOf(Entry e)
{
    return std::uint32_t(e);
}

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
    Keys keys;
    if (!buildKeys(count, textAt, stop, keys))
        return {};
    if (walk) {
        keys.slotOf.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            keys.slotOf[size_t((*walk)[size_t(i)])] = std::uint32_t(i);
    }

    const bool descending = direction < 0;
    const std::uint64_t undecided = descending ? 0 : kGoesOn; // see entryFor
    std::vector<Entry> entries(static_cast<size_t>(count));
    for (int p = 0; p < count; ++p)
        entries[p] = entryFor(keys, std::uint32_t(p), 0, descending);

    struct Range {
        size_t begin, end;
        std::uint64_t level;
    };
    std::vector<Range> ranges{{0, entries.size(), 0}};
    while (!ranges.empty()) {
        if (stop)
            return {};
        const Range range = ranges.back();
        ranges.pop_back();
        const auto first = entries.begin() + range.begin;
        const auto last = entries.begin() + range.end;
        if (range.level > 0) {
            for (auto e = first; e != last; ++e)
                *e = entryFor(keys, positionOf(*e), range.level, descending);
        }
        // Keys that share these units and all go on (a common beginning, such as a site's
        // name before every title) need no sort at this level: straight to the next units.
        const bool allAlike = std::all_of(first, last, [&](Entry e) {
            return nextUnits(e) == nextUnits(*first) && rest(e) == rest(*first);
        });
        if (allAlike && last - first > 1 && rest(*first) == undecided) {
            ranges.push_back({range.begin, range.end, range.level + 1});
            continue;
        }
        std::sort(first, last);
        // Runs that tie on these units and go on are told apart by their next units.
        for (auto run = first; run != last;) {
            auto end = run + 1;
            while (end != last && nextUnits(*end) == nextUnits(*run) && rest(*end) == rest(*run))
                ++end;
            if (end - run > 1 && rest(*run) == undecided)
                ranges.push_back({size_t(run - entries.begin()), size_t(end - entries.begin()),
                                  range.level + 1});
            run = end;
        }
    }

    std::vector<int> positions(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        positions[i] = int(positionOf(entries[i]));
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
