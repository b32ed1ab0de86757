#pragma once

#include <QtGlobal>

#include <vector>

namespace store {

// The part of a LIKE pattern between two `%`: tokens that each stand for exactly one character,
// compared with case-folded code points (see liketext.h for the text readers). Besides matching
// at a fixed place it finds its leftmost occurrence in one pass over the text: by KMP when all
// tokens are literals, by bit-parallel Shift-And otherwise, in time linear in the text's length
// times the segment's length / 64. Immutable once prepared, so threads may share it.
class LikeSegment {
public:
    struct Range {
        char32_t low; // folded, low <= high
        char32_t high;
    };

    void addLiteral(char32_t folded);
    void addAnyOne();
    void addSet(bool negated, const std::vector<Range>& ranges);
    // Builds the search tables findIn() uses; call after the last token.
    void prepareSearch();

    bool isEmpty() const { return m_tokens.empty(); }

    // Whether the segment matches the characters from pos on, before end; moves pos past them.
    template <typename Text>
    bool matchForward(const Text& text, qsizetype& pos, qsizetype end) const;
    // Whether the segment matches the characters that end at end, after begin; moves end before
    // them.
    template <typename Text>
    bool matchBackward(const Text& text, qsizetype begin, qsizetype& end) const;
    // Finds the leftmost occurrence within [pos, end) and moves pos past it.
    template <typename Text> bool findIn(const Text& text, qsizetype& pos, qsizetype end) const;

private:
    struct Token {
        enum class Kind : quint8 { Literal, AnyOne, Set } kind;
        bool negated = false;
        char32_t ch = 0;    // Literal
        int firstRange = 0; // Set: m_ranges[firstRange, firstRange + rangeCount)
        int rangeCount = 0;
    };

    bool accepts(const Token& token, char32_t folded) const;
    const quint64* masksFor(char32_t folded, quint64* scratch) const;
    template <typename Text>
    bool findLiterals(const Text& text, qsizetype& pos, qsizetype end) const;
    template <typename Text>
    bool findShiftAnd(const Text& text, qsizetype& pos, qsizetype end) const;
    void buildFailures();
    void buildMasks();

    std::vector<Token> m_tokens;
    std::vector<Range> m_ranges;
    bool m_allLiterals = true;

    // KMP: m_failures[k] is the length of the longest proper border of the first k + 1 literals.
    std::vector<int> m_failures;

    // Shift-And: bit t of a character's mask says token t accepts it. Every code point between
    // two neighbouring bounds of the tokens gets the same mask, so masks are kept per such
    // interval, found through a table of 256-code-point blocks: a block that holds no bound
    // names its interval, any other names a 256-entry sub-table. Left empty for a huge segment,
    // which builds each character's mask as it reads it.
    int m_words = 0;
    std::vector<quint64> m_masks;
    std::vector<int> m_blockIntervals; // interval, or ~index of the block's sub-table
    std::vector<int> m_subIntervals;
};

} // namespace store
