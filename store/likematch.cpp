#include "store/likematch.h"

#include "store/liketext.h"

#include <QChar>

#include <algorithm>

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

// Whether needle occurs in text. Cells are short, where a first-character scan beats Qt's
// general search and its set-up.
template <typename Unit>
bool containsUnits(const Unit* text, qsizetype size, const char16_t* needle, qsizetype length)
{
    const char16_t first = needle[0];
    for (qsizetype i = 0; i + length <= size; ++i) {
        if (text[i] == first && std::equal(needle + 1, needle + length, text + i + 1))
            return true;
    }
    return false;
}

} // namespace

LikePattern::LikePattern(QStringView pattern)
{
    // The next ']' at or after closeFrom, or -1: looked up again only once passed, so that a
    // pattern of many '[' is read once, not once per '['.
    qsizetype close = -1;
    qsizetype closeFrom = -1;
    const auto nextClose = [&](qsizetype from) {
        if (closeFrom < 0 || (close >= 0 && close < from)) {
            close = pattern.indexOf(u']', from);
            closeFrom = from;
        }
        return close;
    };
    qsizetype i = 0;
    while (i < pattern.size()) {
        const char32_t c = nextCodePoint(pattern, i);
        if (c == U'%') {
            // Runs of % are one %: no empty segment between them.
            if (m_segments.count() == 1 || !m_segments.isEmpty(m_segments.count() - 1))
                m_segments.startSegment();
            m_hasAnyRun = true;
            continue;
        }
        if (c == U'_') {
            m_segments.addAnyOne();
            continue;
        }
        if (c == U'[') {
            if (i < pattern.size() && pattern[i] == u']') {
                // "[]" matches the empty string, so it adds no token.
                ++i;
                continue;
            }
            const qsizetype end = nextClose(i);
            if (end < 0) {
                m_segments.addLiteral(foldCodePoint(c));
                continue;
            }
            std::vector<LikeSegments::Range> ranges;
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
                ranges.push_back(low <= high ? LikeSegments::Range{low, high}
                                             : LikeSegments::Range{high, low});
            }
            m_segments.addSet(negated, ranges);
            i = end + 1;
            continue;
        }
        m_segments.addLiteral(foldCodePoint(c));
    }
    // "%%", the empty keyword, lists every row.
    m_matchesEverything =
        m_hasAnyRun && m_segments.count() == 2 && m_segments.isEmpty(0) && m_segments.isEmpty(1);
    // "%needle%" with a needle of characters that have no case (Chinese, digits, most
    // punctuation): a plain substring search of the stored units, with no folding of each
    // character of the text.
    const QStringView inner =
        pattern.size() > 2 ? pattern.sliced(1, pattern.size() - 2) : QStringView();
    if (!inner.isEmpty() && pattern.startsWith(u'%') && pattern.endsWith(u'%')
        && std::all_of(inner.begin(), inner.end(), [](QChar c) {
               return c != u'%' && c != u'_' && c != u'[' && !c.isSurrogate() && c.toLower() == c
                      && c.toUpper() == c && c.toTitleCase() == c && c.toCaseFolded() == c;
           })) {
        m_caselessNeedle = inner.toString();
        m_caselessLatin1 =
            std::all_of(inner.begin(), inner.end(), [](QChar c) { return c.unicode() < 0x100; });
    }
    m_segments.prepareSearch();
}

size_t LikePattern::memoryBytes() const
{
    return sizeof *this + m_segments.memoryBytes() + size_t(m_caselessNeedle.capacity()) * 2;
}

bool LikePattern::matches(QStringView text) const
{
    if (!m_caselessNeedle.isEmpty())
        return containsUnits(reinterpret_cast<const char16_t*>(text.utf16()), text.size(),
                             reinterpret_cast<const char16_t*>(m_caselessNeedle.utf16()),
                             m_caselessNeedle.size());
    return m_matchesEverything || matchesText(Utf16Text(text));
}

bool LikePattern::matches(QLatin1StringView text) const
{
    if (!m_caselessNeedle.isEmpty())
        return m_caselessLatin1
               && containsUnits(reinterpret_cast<const uchar*>(text.data()), text.size(),
                                reinterpret_cast<const char16_t*>(m_caselessNeedle.utf16()),
                                m_caselessNeedle.size());
    return m_matchesEverything || matchesText(Latin1Text(text));
}

template <typename Text> bool LikePattern::matchesText(const Text& text) const
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    if (!m_hasAnyRun)
        return m_segments.matchForward(0, text, begin, end) && begin == end;
    const size_t last = m_segments.count() - 1;
    if (!m_segments.matchForward(0, text, begin, end)
        || !m_segments.matchBackward(last, text, begin, end))
        return false;
    // Every token takes exactly one character, so taking each middle segment at its leftmost
    // place leaves the most room for the rest: no choice ever needs to be undone. With a
    // trailing % (the keyword search) this stops at the last segment's first occurrence.
    for (size_t s = 1; s < last; ++s) {
        if (!m_segments.findIn(s, text, begin, end))
            return false;
    }
    return true;
}

} // namespace store
