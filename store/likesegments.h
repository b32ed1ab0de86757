#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace store {

// The parts of a LIKE pattern between its `%`s: tokens that each stand for exactly one character,
// compared with case-folded code points (see liketext.h for the text readers). Every part's
// tokens and search tables sit in a few arrays shared by all parts, so a compiled pattern takes
// memory in proportion to its length, some ten bytes a character, however many parts it has.
//
// Besides matching at a fixed place, a part finds its leftmost occurrence in one pass over the
// text: the first character its token accepts for a part of one token, by KMP when all its
// tokens are literals, by counting when all are `_`, by bit-parallel Shift-And otherwise. Shift-And
// reads each character's mask from tables that grow with the part (a mask per character the part
// names often, the positions of the others), so it takes time linear in the text's length times
// (the part's length / 64 + the sets of different content in it). Immutable once prepared, so
// threads may share it.
class LikeSegments {
public:
    struct Range {
        char32_t low; // folded, low <= high
        char32_t high;
    };

    LikeSegments() { startSegment(); }

    // Building: tokens go to the last part; startSegment() begins a new, empty one.
    void startSegment();
    void addLiteral(char32_t folded);
    void addAnyOne();
    void addSet(bool negated, const std::vector<Range>& ranges);
    // Builds the search tables of every part but the first and the last, which are only ever
    // matched in place; call after the last token.
    void prepareSearch();

    size_t count() const { return m_segments.size(); }
    bool isEmpty(size_t segment) const { return m_segments[segment].count == 0; }
    // The bytes the compiled parts hold.
    size_t memoryBytes() const;

    // Whether the part matches the characters from pos on, before end; moves pos past them.
    template <typename Text>
    bool matchForward(size_t segment, const Text& text, qsizetype& pos, qsizetype end) const;
    // Whether the part matches the characters that end at end, after begin; moves end before
    // them.
    template <typename Text>
    bool matchBackward(size_t segment, const Text& text, qsizetype begin, qsizetype& end) const;
    // Finds the part's leftmost occurrence within [pos, end) and moves pos past it.
    template <typename Text>
    bool findIn(size_t segment, const Text& text, qsizetype& pos, qsizetype end) const;

private:
    enum class Kind : quint8 { Literal, AnyOne, Set };
    struct Token {
        char32_t value; // Literal: the folded character; Set: its index in m_sets
        Kind kind;
    };
    struct Set {
        quint32 firstRange; // m_ranges[firstRange, firstRange + rangeCount)
        quint32 rangeCount;
        bool negated;
    };
    enum class Search : quint8 { None, OneToken, Literals, AnyOnes, ShiftAnd };
    struct Segment {
        quint32 first; // m_tokens[first, first + count)
        quint32 count;
        quint32 table; // Literals: m_failures[table...]; ShiftAnd: m_shiftAnd[table]
        Search search;
    };
    // The tokens one character, or one set, stands for: a mask of them (count 0) at
    // m_masks[at], or their positions (count of them) at m_positions[at].
    struct Accepting {
        char32_t key; // the literal, or the set's index in m_sets
        quint32 at;
        quint32 count;
    };
    struct ShiftAnd {
        quint64 literalFilter; // bit key % 64 of every literal: most characters miss them all
        quint32 words;
        quint32 anyMask;      // m_masks[anyMask, + words): the `_` tokens
        quint32 firstLiteral; // m_accepting[firstLiteral, + literalCount), sorted by key
        quint32 literalCount;
        quint32 firstSet; // m_accepting[firstSet, + setCount)
        quint32 setCount;
    };

    bool accepts(const Token& token, char32_t folded) const;
    bool inSet(quint32 set, char32_t folded) const;
    void buildFailures(Segment& segment);
    void buildShiftAnd(Segment& segment);
    void addAccepting(std::vector<std::pair<char32_t, quint32>>& keyed, quint32 words,
                      bool literal);
    const Accepting* literalFor(const ShiftAnd& table, char32_t folded) const;
    void maskFor(const ShiftAnd& table, char32_t folded, quint64* mask) const;
    template <typename Text>
    bool findLiterals(const Segment& segment, const Text& text, qsizetype& pos,
                      qsizetype end) const;
    template <typename Text>
    bool findShiftAnd(const Segment& segment, const Text& text, qsizetype& pos,
                      qsizetype end) const;

    std::vector<Segment> m_segments;
    std::vector<Token> m_tokens;
    std::vector<Set> m_sets;
    std::vector<Range> m_ranges;
    // KMP: for a literal part starting at table, m_failures[table + k] is the length of the
    // longest proper border of its first k + 1 literals.
    std::vector<quint32> m_failures;
    std::vector<ShiftAnd> m_shiftAnd;
    std::vector<Accepting> m_accepting;
    std::vector<quint64> m_masks;
    std::vector<quint32> m_positions;
};

} // namespace store
