/*
 * Stores the pieces of a LIKE pattern as runs of one-character tokens and matches them against a
 * text, either tied to a place or at their leftmost occurrence. The tokens, sets, ranges and
 * search tables of all segments lie in shared vectors whose entries refer to one another by index,
 * so a vector may grow without breaking them. Tokens are appended to the newest segment;
 * prepareSearch() must then run once, after the last of them, to pick a search for each middle
 * segment and build its tables. Matching only reads these vectors and reports progress through the
 * caller's positions.
 */
#include "store/likesegments.h"

#include "store/liketext.h"

#include <algorithm>

namespace store {

// The new segment begins at the current token count. Its tokens stay contiguous because tokens are
// added to the newest segment only, so a segment cannot be extended once the next has begun.
void LikeSegments::startSegment()
{
    m_segments.push_back({quint32(m_tokens.size()), 0, 0, Search::None});
}

// The character must be folded already, since matching compares it with the text's folded
// characters by plain equality. A segment must exist, as back() is undefined on an empty vector.
void LikeSegments::addLiteral(char32_t folded)
{
    m_tokens.push_back({folded, Kind::Literal});
    ++m_segments.back().count;
}

void LikeSegments::addAnyOne()
{
    m_tokens.push_back({0, Kind::AnyOne});
    ++m_segments.back().count;
}

// Ranges must be folded and have low <= high, as inSet() tests. Reducing the simple sets pays off
// later: "%[a][b]%" becomes two literals, which findLiterals() can search without any masks.
void LikeSegments::addSet(bool negated, const std::vector<Range>& ranges)
{
    // "[a]" is the literal a, and "[!]" any one character.
    if (!negated && ranges.size() == 1 && ranges[0].low == ranges[0].high) {
        addLiteral(ranges[0].low);
        return;
    }
    if (negated && ranges.empty()) {
        addAnyOne();
        return;
    }
    // A Set token's value is its index in m_sets, not a character, so value can be read only
    // together with kind.
    m_tokens.push_back({char32_t(m_sets.size()), Kind::Set});
    // The first range's index is m_ranges.size() before the insert below; the two steps cannot
    // change places.
    m_sets.push_back({quint32(m_ranges.size()), quint32(ranges.size()), negated});
    m_ranges.insert(m_ranges.end(), ranges.begin(), ranges.end());
    ++m_segments.back().count;
}

void LikeSegments::prepareSearch()
{
    // The first and last segments are skipped: LikePattern ties them to the text's ends with
    // matchForward() and matchBackward(), which need no tables.
    for (size_t s = 1; s + 1 < m_segments.size(); ++s) {
        Segment& segment = m_segments[s];
        if (segment.count == 0)
            continue;
        const auto begin = m_tokens.begin() + segment.first;
        const auto end = begin + segment.count;
        if (segment.count == 1)
            segment.search = Search::OneToken;
        else if (std::all_of(begin, end, [](const Token& t) { return t.kind == Kind::Literal; }))
            buildFailures(segment);
        else if (std::all_of(begin, end, [](const Token& t) { return t.kind == Kind::AnyOne; }))
            segment.search = Search::AnyOnes;
        else
            buildShiftAnd(segment);
    }
    // Building grew the tables by doubling; a long pattern keeps only what it uses.
    m_segments.shrink_to_fit();
    m_tokens.shrink_to_fit();
    m_sets.shrink_to_fit();
    m_ranges.shrink_to_fit();
    m_failures.shrink_to_fit();
    m_shiftAnd.shrink_to_fit();
    m_accepting.shrink_to_fit();
    m_masks.shrink_to_fit();
    m_positions.shrink_to_fit();
}

// Counts heap storage by capacity, so the figure is tight only after prepareSearch() has shrunk
// the vectors. The object itself is left out because LikePattern::memoryBytes() includes it in its
// own sizeof.
size_t LikeSegments::memoryBytes() const
{
    return m_segments.capacity() * sizeof(Segment) + m_tokens.capacity() * sizeof(Token)
           + m_sets.capacity() * sizeof(Set) + m_ranges.capacity() * sizeof(Range)
           + m_failures.capacity() * sizeof(quint32) + m_shiftAnd.capacity() * sizeof(ShiftAnd)
           + m_accepting.capacity() * sizeof(Accepting) + m_masks.capacity() * sizeof(quint64)
           + m_positions.capacity() * sizeof(quint32);
}

// Builds the KMP table for a segment of literals only, so comparing values without kinds is
// enough. For "abab" the failures are 0, 0, 1, 2: after all four characters the last two, "ab",
// are also the first two.
void LikeSegments::buildFailures(Segment& segment)
{
    segment.search = Search::Literals;
    segment.table = quint32(m_failures.size());
    m_failures.resize(m_failures.size() + segment.count, 0);
    const Token* tokens = &m_tokens[segment.first];
    // Taken after the resize, which may move the vector's storage.
    quint32* failures = &m_failures[segment.table];
    quint32 border = 0;
    for (quint32 k = 1; k < segment.count; ++k) {
        while (border > 0 && tokens[k].value != tokens[border].value)
            border = failures[border - 1];
        if (tokens[k].value == tokens[border].value)
            ++border;
        failures[k] = border;
    }
}

// keyed: (key, token position) pairs sorted so that the tokens of one key are together. Each key
// gets a mask when it stands for at least a word's worth of tokens, else their positions, so
// either costs at most 8 bytes a token.
void LikeSegments::addAccepting(std::vector<std::pair<char32_t, quint32>>& keyed, quint32 words,
                                bool literal)
{
    // Literal keys are characters and compare by value. Set keys are indexes into m_sets, so two
    // "[a-c]" in one pattern have different keys and must be compared by content to share an
    // entry.
    const auto sameKey = [&](char32_t a, char32_t b) {
        if (literal || a == b)
            return a == b;
        const Set& x = m_sets[a];
        const Set& y = m_sets[b];
        return x.negated == y.negated && x.rangeCount == y.rangeCount
               && std::equal(m_ranges.begin() + x.firstRange,
                             m_ranges.begin() + x.firstRange + x.rangeCount,
                             m_ranges.begin() + y.firstRange, [](const Range& p, const Range& q) {
                                 return p.low == q.low && p.high == q.high;
                             });
    };
    for (size_t i = 0; i < keyed.size();) {
        size_t j = i + 1;
        while (j < keyed.size() && sameKey(keyed[i].first, keyed[j].first))
            ++j;
        const quint32 count = quint32(j - i);
        // With 130 tokens a mask has 3 words: a key at 3 positions gets a mask, a key at 2 gets a
        // list. A count of 0 in the entry marks a mask. With one word, every key reaches the
        // limit, which the one-word loop in findShiftAnd() relies on.
        if (count >= words) {
            m_accepting.push_back({keyed[i].first, quint32(m_masks.size()), 0});
            m_masks.resize(m_masks.size() + words, 0);
            quint64* mask = &m_masks[m_accepting.back().at];
            for (size_t k = i; k < j; ++k)
                mask[keyed[k].second / 64] |= quint64(1) << (keyed[k].second % 64);
        } else {
            m_accepting.push_back({keyed[i].first, quint32(m_positions.size()), count});
            for (size_t k = i; k < j; ++k)
                m_positions.push_back(keyed[k].second);
        }
        i = j;
    }
}

// Builds the tables for a segment that mixes token kinds. Token p owns bit p % 64 of word p / 64,
// so 70 tokens take 2 words. Tokens that accept anything go into one mask that every character
// starts from; the others are grouped by what they accept.
void LikeSegments::buildShiftAnd(Segment& segment)
{
    ShiftAnd table{};
    table.words = (segment.count + 63) / 64;
    table.anyMask = quint32(m_masks.size());
    m_masks.resize(m_masks.size() + table.words, 0);
    std::vector<std::pair<char32_t, quint32>> literals;
    std::vector<std::pair<char32_t, quint32>> sets;
    for (quint32 p = 0; p < segment.count; ++p) {
        const Token& token = m_tokens[segment.first + p];
        if (token.kind == Kind::AnyOne) {
            m_masks[table.anyMask + p / 64] |= quint64(1) << (p % 64);
        } else if (token.kind == Kind::Literal) {
            literals.emplace_back(token.value, p);
        } else if (const Set& set = m_sets[token.value];
                   !set.negated
                   && std::all_of(m_ranges.begin() + set.firstRange,
                                  m_ranges.begin() + set.firstRange + set.rangeCount,
                                  [](const Range& r) { return r.low == r.high; })) {
            // A set of single characters, "[北上]", is each of them as a literal at p.
            for (quint32 r = set.firstRange; r < set.firstRange + set.rangeCount; ++r)
                literals.emplace_back(m_ranges[r].low, p);
        } else {
            sets.emplace_back(token.value, p);
        }
    }
    // Sorting by character brings equal keys together for addAccepting() and gives literalFor()
    // the order its binary search needs.
    std::sort(literals.begin(), literals.end());
    for (const auto& [key, position] : literals)
        table.literalFilter |= quint64(1) << (key % 64);
    // Sets of the same content side by side: ordered by negation, then ranges.
    std::stable_sort(sets.begin(), sets.end(), [&](const auto& a, const auto& b) {
        const Set& x = m_sets[a.first];
        const Set& y = m_sets[b.first];
        if (x.negated != y.negated)
            return x.negated < y.negated;
        return std::lexicographical_compare(
            m_ranges.begin() + x.firstRange, m_ranges.begin() + x.firstRange + x.rangeCount,
            m_ranges.begin() + y.firstRange, m_ranges.begin() + y.firstRange + y.rangeCount,
            [](const Range& p, const Range& q) {
                return p.low != q.low ? p.low < q.low : p.high < q.high;
            });
    });
    // Each first index is read before its addAccepting() call and each count after it, so the two
    // ranges cover exactly what the call appended.
    table.firstLiteral = quint32(m_accepting.size());
    addAccepting(literals, table.words, true);
    table.literalCount = quint32(m_accepting.size()) - table.firstLiteral;
    table.firstSet = quint32(m_accepting.size());
    addAccepting(sets, table.words, false);
    table.setCount = quint32(m_accepting.size()) - table.firstSet;
    segment.search = Search::ShiftAnd;
    segment.table = quint32(m_shiftAnd.size());
    m_shiftAnd.push_back(table);
}

bool LikeSegments::inSet(quint32 set, char32_t folded) const
{
    const Set& s = m_sets[set];
    bool in = false;
    for (quint32 r = s.firstRange; r < s.firstRange + s.rangeCount && !in; ++r)
        in = m_ranges[r].low <= folded && folded <= m_ranges[r].high;
    // For "[!a-c]", 'b' is in a range and is refused, while 'd' is in none and is accepted.
    return in != s.negated;
}

bool LikeSegments::accepts(const Token& token, char32_t folded) const
{
    switch (token.kind) {
    case Kind::Literal:
        return token.value == folded;
    case Kind::AnyOne:
        return true;
    case Kind::Set:
        return inSet(token.value, folded);
    }
    return false;
}

// Returns the entry for the character, or null when no literal equals it. The filter settles most
// misses without touching the entries.
const LikeSegments::Accepting* LikeSegments::literalFor(const ShiftAnd& table,
                                                        char32_t folded) const
{
    if (!(table.literalFilter >> (folded % 64) & 1))
        return nullptr;
    const auto literals = m_accepting.begin() + table.firstLiteral;
    if (table.literalCount <= 8) { // a few: a scan beats a search
        for (auto a = literals; a != literals + table.literalCount; ++a) {
            if (a->key == folded)
                return &*a;
        }
        return nullptr;
    }
    const auto literal = std::lower_bound(literals, literals + table.literalCount, folded,
                                          [](const Accepting& a, char32_t c) { return a.key < c; });
    return literal != literals + table.literalCount && literal->key == folded ? &*literal : nullptr;
}

// Bit p of the mask: token p of the part accepts the character.
void LikeSegments::maskFor(const ShiftAnd& table, char32_t folded, quint64* mask) const
{
    // The copy overwrites the whole mask, so the caller can reuse one buffer for each character
    // without clearing it.
    std::copy_n(m_masks.begin() + table.anyMask, table.words, mask);
    const auto add = [&](const Accepting& a) {
        if (a.count == 0) {
            for (quint32 w = 0; w < table.words; ++w)
                mask[w] |= m_masks[a.at + w];
            return;
        }
        for (quint32 k = a.at; k < a.at + a.count; ++k)
            mask[m_positions[k] / 64] |= quint64(1) << (m_positions[k] % 64);
    };
    if (const Accepting* literal = literalFor(table, folded))
        add(*literal);
    for (quint32 s = table.firstSet; s < table.firstSet + table.setCount; ++s) {
        if (inSet(m_accepting[s].key, folded))
            add(m_accepting[s]);
    }
}

// On failure pos may already have moved past some characters, so the caller must not go on from
// it.
template <typename Text>
bool LikeSegments::matchForward(size_t segment, const Text& text, qsizetype& pos,
                                qsizetype end) const
{
    const Segment& s = m_segments[segment];
    for (quint32 t = s.first; t < s.first + s.count; ++t) {
        if (pos >= end || !accepts(m_tokens[t], text.next(pos, end)))
            return false;
    }
    return true;
}

// begin must be where the first segment's match ended, so that the two cannot share characters:
// for "a%a" and the text "a", begin and end are both 1 here and the match fails.
template <typename Text>
bool LikeSegments::matchBackward(size_t segment, const Text& text, qsizetype begin,
                                 qsizetype& end) const
{
    const Segment& s = m_segments[segment];
    // The test comes before the decrement, so the loop ends correctly even when the segment starts
    // at token 0 and t is unsigned.
    for (quint32 t = s.first + s.count; t-- > s.first;) {
        if (end <= begin || !accepts(m_tokens[t], text.previous(end, begin)))
            return false;
    }
    return true;
}

template <typename Text>
bool LikeSegments::findIn(size_t segment, const Text& text, qsizetype& pos, qsizetype end) const
{
    const Segment& s = m_segments[segment];
    switch (s.search) {
    // An empty segment matches where it stands and leaves pos alone. Segments not yet prepared
    // also have this value, so findIn() before prepareSearch() would report a match without
    // reading the text.
    case Search::None:
        return true;
    case Search::OneToken:
        while (pos < end) {
            if (accepts(m_tokens[s.first], text.next(pos, end)))
                return true;
        }
        return false;
    case Search::Literals:
        return findLiterals(s, text, pos, end);
    case Search::AnyOnes:
        // Any s.count characters: the leftmost occurrence starts at pos.
        for (quint32 k = 0; k < s.count; ++k) {
            if (pos >= end)
                return false;
            text.next(pos, end);
        }
        return true;
    case Search::ShiftAnd:
        return findShiftAnd(s, text, pos, end);
    }
    return false;
}

template <typename Text>
bool LikeSegments::findLiterals(const Segment& segment, const Text& text, qsizetype& pos,
                                qsizetype end) const
{
    const Token* tokens = &m_tokens[segment.first];
    const quint32* failures = &m_failures[segment.table];
    const qsizetype length = segment.count;
    quint32 matched = 0;
    // A character takes at least one unit, so fewer units than characters still wanted means no
    // occurrence can fit any more.
    for (qsizetype i = pos; end - i >= length - qsizetype(matched);) {
        const char32_t c = text.next(i, end);
        // Falls back to the longest prefix that still fits, never rereading text. For "aab"
        // (failures 0, 1, 0) in "aaab", the third 'a' drops matched from 2 to 1 and raises it to 2
        // again; 'b' then completes the match.
        while (matched > 0 && tokens[matched].value != c)
            matched = failures[matched - 1];
        if (tokens[matched].value == c && ++matched == segment.count) {
            pos = i;
            return true;
        }
    }
    return false;
}

template <typename Text>
bool LikeSegments::findShiftAnd(const Segment& segment, const Text& text, qsizetype& pos,
                                qsizetype end) const
{
    // Every token takes one character, so the first occurrence to end is also the leftmost.
    const ShiftAnd& table = m_shiftAnd[segment.table];
    const quint32 last = segment.count - 1;
    const quint64 found = quint64(1) << (last % 64);
    const quint64* any = &m_masks[table.anyMask];
    if (table.words == 1) {
        // One word: every character's tokens are a mask (see addAccepting).
        const quint64 anyWord = *any;
        const quint64 filter = table.literalFilter;
        const quint64* masks = m_masks.data();
        const Accepting* sets = m_accepting.data() + table.firstSet;
        const quint32 setCount = table.setCount;
        quint64 state = 0;
        for (qsizetype i = pos; i < end;) {
            const char32_t c = text.next(i, end);
            quint64 mask = anyWord;
            if (filter >> (c % 64) & 1) [[unlikely]] {
                if (const Accepting* literal = literalFor(table, c))
                    mask |= masks[literal->at];
            }
            for (quint32 s = 0; s < setCount; ++s) {
                if (inSet(sets[s].key, c))
                    mask |= masks[sets[s].at];
            }
            // Bit t of state says that tokens 0 to t accept the latest t + 1 characters; the | 1
            // lets a match start at each character. For "a_c" in "aabc" the masks are 3, 3, 2, 6
            // and the states 1, 3, 2, 4; 4 is the found bit.
            state = ((state << 1) | 1) & mask;
            if (state & found) {
                pos = i;
                return true;
            }
        }
        return false;
    }
    // Both buffers are local, so threads searching with one shared pattern do not disturb each
    // other.
    std::vector<quint64> state(table.words, 0);
    std::vector<quint64> scratch(table.words, 0);
    for (qsizetype i = pos; i < end;) {
        const char32_t c = text.next(i, end);
        // Most characters are no literal, or one kept as a mask, in a part without sets: their
        // mask is read in place. The rest build it.
        const Accepting* literal = literalFor(table, c);
        const quint64* mask = any;
        const quint64* more = nullptr;
        // maskFor() merges the literal's tokens too, so more stays null on this path.
        if (table.setCount > 0 || (literal && literal->count > 0)) {
            maskFor(table, c, scratch.data());
            mask = scratch.data();
        } else if (literal) {
            more = &m_masks[literal->at];
        }
        // The starting 1 plays the part of | 1 above. The top bit of each word is saved before the
        // word is overwritten and enters the next one, so a match can run from token 63 to token
        // 64.
        quint64 carry = 1;
        for (quint32 w = 0; w < table.words; ++w) {
            const quint64 out = state[w] >> 63;
            state[w] = ((state[w] << 1) | carry) & (more ? mask[w] | more[w] : mask[w]);
            carry = out;
        }
        if (state[last / 64] & found) {
            pos = i;
            return true;
        }
    }
    return false;
}

// The templates are defined here, out of sight of likematch.cpp, so each text type it uses needs
// its instantiations or the program does not link.
template bool LikeSegments::matchForward(size_t, const Utf16Text&, qsizetype&, qsizetype) const;
template bool LikeSegments::matchForward(size_t, const Latin1Text&, qsizetype&, qsizetype) const;
template bool LikeSegments::matchBackward(size_t, const Utf16Text&, qsizetype, qsizetype&) const;
template bool LikeSegments::matchBackward(size_t, const Latin1Text&, qsizetype, qsizetype&) const;
template bool LikeSegments::findIn(size_t, const Utf16Text&, qsizetype&, qsizetype) const;
template bool LikeSegments::findIn(size_t, const Latin1Text&, qsizetype&, qsizetype) const;

} // namespace store
