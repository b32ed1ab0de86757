#include "store/likematch.h"

#include "store/liketext.h"

#include <QChar>

namespace store {

namespace {

// Reads the code point at i and advances i past it (a lone surrogate stands for itself).
char32_t nextCodePoint(QStringView text, qsizetype& i) {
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

} // namespace

LikePattern::LikePattern(QStringView pattern) {
    m_segments.emplace_back();
    qsizetype i = 0;
    while (i < pattern.size()) {
        const char32_t c = nextCodePoint(pattern, i);
        if (c == U'%') {
            // Runs of % are one %: no empty segment between them.
            if (m_segments.size() == 1 || !m_segments.back().isEmpty())
                m_segments.emplace_back();
            m_hasAnyRun = true;
            continue;
        }
        if (c == U'_') {
            m_segments.back().addAnyOne();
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
                m_segments.back().addLiteral(foldCodePoint(c));
                continue;
            }
            std::vector<LikeSegment::Range> ranges;
            qsizetype j = i;
            const bool negated = j < end && pattern[j] == u'!';
            if (negated)
                ++j;
            while (j < end) {
                const char32_t low = foldCodePoint(nextCodePoint(pattern, j));
                char32_t high = low;
                // A '-' between two characters makes a range; first or last it is literal.
                if (j + 1 < end && pattern[j] == u'-') {
                    ++j;
                    high = foldCodePoint(nextCodePoint(pattern, j));
                }
                ranges.push_back(low <= high ? LikeSegment::Range{low, high}
                                             : LikeSegment::Range{high, low});
            }
            m_segments.back().addSet(negated, ranges);
            i = end + 1;
            continue;
        }
        m_segments.back().addLiteral(foldCodePoint(c));
    }
    // "%%", the empty keyword, lists every row.
    m_matchesEverything = m_hasAnyRun && m_segments.size() == 2 && m_segments.front().isEmpty() &&
                          m_segments.back().isEmpty();
    // Only the segments between the first and the last are ever searched for.
    for (size_t s = 1; s + 1 < m_segments.size(); ++s)
        m_segments[s].prepareSearch();
}

bool LikePattern::matches(QStringView text) const {
    return m_matchesEverything || matchesText(Utf16Text(text));
}

bool LikePattern::matches(QLatin1StringView text) const {
    return m_matchesEverything || matchesText(Latin1Text(text));
}

template <typename Text> bool LikePattern::matchesText(const Text& text) const {
    qsizetype begin = 0;
    qsizetype end = text.size();
    if (!m_hasAnyRun)
        return m_segments.front().matchForward(text, begin, end) && begin == end;
    if (!m_segments.front().matchForward(text, begin, end) ||
        !m_segments.back().matchBackward(text, begin, end))
        return false;
    // Every token takes exactly one character, so taking each middle segment at its leftmost
    // place leaves the most room for the rest: no choice ever needs to be undone. With a
    // trailing % (the keyword search) this stops at the last segment's first occurrence.
    for (size_t s = 1; s + 1 < m_segments.size(); ++s) {
        if (!m_segments[s].findIn(text, begin, end))
            return false;
    }
    return true;
}

} // namespace store
