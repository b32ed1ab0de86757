#include "store/likematch.h"

#include <QChar>

namespace store {

namespace {

// Reads the code point at i and advances i past it (a lone surrogate stands for itself).
char32_t nextCodePoint(QStringView text, qsizetype& i)
{
    const char16_t high = text[i++].unicode();
    if (QChar::isHighSurrogate(high) && i < text.size()) {
        const char16_t low = text[i].unicode();
        if (QChar::isLowSurrogate(low)) {
            ++i;
            return QChar::surrogateToUcs4(high, low);
        }
    }
    return high;
}

char32_t fold(char32_t c)
{
    return QChar::toCaseFolded(c);
}

} // namespace

LikePattern::LikePattern(QStringView pattern)
{
    qsizetype i = 0;
    while (i < pattern.size()) {
        const char32_t c = nextCodePoint(pattern, i);
        if (c == U'%') {
            // Runs of % are one % for the matcher.
            if (m_tokens.empty() || m_tokens.back().kind != Token::Kind::AnyRun)
                m_tokens.push_back({Token::Kind::AnyRun});
            continue;
        }
        if (c == U'_') {
            m_tokens.push_back({Token::Kind::AnyOne});
            continue;
        }
        if (c == U'[') {
            if (i < pattern.size() && pattern[i] == u']') {
                // "[]" matches the empty string, so it adds no token.
                ++i;
                continue;
            }
            const qsizetype end = pattern.indexOf(u']', i);
            if (end < 0) {
                m_tokens.push_back({Token::Kind::Literal, fold(c)});
                continue;
            }
            Token set{Token::Kind::Set};
            set.firstRange = int(m_ranges.size());
            qsizetype j = i;
            if (j < end && pattern[j] == u'!') {
                set.negated = true;
                ++j;
            }
            while (j < end) {
                const char32_t low = fold(nextCodePoint(pattern, j));
                char32_t high = low;
                // A '-' between two characters makes a range; first or last it is literal.
                if (j + 1 < end && pattern[j] == u'-') {
                    ++j;
                    high = fold(nextCodePoint(pattern, j));
                }
                m_ranges.push_back(low <= high ? Range{low, high} : Range{high, low});
            }
            set.rangeCount = int(m_ranges.size()) - set.firstRange;
            m_tokens.push_back(set);
            i = end + 1;
            continue;
        }
        m_tokens.push_back({Token::Kind::Literal, fold(c)});
    }
}

bool LikePattern::tokenMatches(const Token& token, char32_t folded) const
{
    switch (token.kind) {
    case Token::Kind::Literal:
        return token.ch == folded;
    case Token::Kind::AnyOne:
        return true;
    case Token::Kind::Set: {
        bool inSet = false;
        for (int r = token.firstRange; r < token.firstRange + token.rangeCount && !inSet; ++r)
            inSet = m_ranges[r].low <= folded && folded <= m_ranges[r].high;
        return inSet != token.negated;
    }
    case Token::Kind::AnyRun:
        break;
    }
    return false;
}

bool LikePattern::matches(QStringView text) const
{
    // Greedy scan that backtracks to the last % only: enough because every other token
    // matches exactly one character.
    size_t t = 0;
    qsizetype pos = 0;
    size_t starToken = size_t(-1);
    qsizetype starPos = 0;
    while (pos < text.size()) {
        if (t < m_tokens.size() && m_tokens[t].kind == Token::Kind::AnyRun) {
            starToken = t++;
            starPos = pos;
            continue;
        }
        qsizetype next = pos;
        const char32_t c = fold(nextCodePoint(text, next));
        if (t < m_tokens.size() && tokenMatches(m_tokens[t], c)) {
            ++t;
            pos = next;
            continue;
        }
        if (starToken == size_t(-1))
            return false;
        if (starToken + 1 == m_tokens.size())
            return true;  // a trailing % takes the rest

        t = starToken + 1;
        nextCodePoint(text, starPos);
        pos = starPos;
    }
    while (t < m_tokens.size() && m_tokens[t].kind == Token::Kind::AnyRun)
        ++t;
    return t == m_tokens.size();
}

} // namespace store
