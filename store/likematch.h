#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace store {

// A compiled Jet LIKE pattern in its ANSI-92 form, as the OLE DB provider takes it: `%` any run
// of characters, `_` exactly one character, `[abc]`, `[a-z]` and `[!abc]` one character of (or
// not of) a set. Matching is case-insensitive and counts characters, not UTF-16 units, so `_`
// matches one character outside the BMP too. A `[` without its `]` is an ordinary character.
class LikePattern {
public:
    explicit LikePattern(QStringView pattern);

    bool matches(QStringView text) const;

private:
    struct Range {
        char32_t low;
        char32_t high;
    };
    struct Token {
        enum class Kind { Literal, AnyOne, AnyRun, Set } kind;
        char32_t ch = 0;     // Literal, case-folded
        bool negated = false;
        int firstRange = 0;  // Set: m_ranges[firstRange, firstRange + rangeCount)
        int rangeCount = 0;
    };

    bool tokenMatches(const Token& token, char32_t folded) const;

    std::vector<Token> m_tokens;
    std::vector<Range> m_ranges;
};

} // namespace store
