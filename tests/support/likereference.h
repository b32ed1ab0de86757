#pragma once

// A deliberately plain LIKE matcher that the store's matcher is checked against, in the tests and
// in the fuzz target: it reads the rules straight off (`%`, `_`, `[abc]`, `[a-c]`, `[!abc]`,
// `[]` matching nothing, an unclosed `[` standing for itself, case-insensitive per code point,
// a lone surrogate a character of its own) and fills the whole pattern-by-text table, so it takes
// time quadratic in the input: keep inputs short. Header-only and Qt Core only, so that the
// clang fuzz build can take it.

#include <QChar>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace likereference {

inline std::vector<char32_t> codePoints(QStringView s)
{
    std::vector<char32_t> out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t unit = s[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            out.push_back(QChar::surrogateToUcs4(unit, s[++i].unicode()));
        else
            out.push_back(unit);
    }
    return out;
}

struct Element {
    enum Kind { AnyRun, AnyOne, Set, Char } kind;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges; // as written, not folded

    bool accepts(char32_t c) const
    {
        const char32_t folded = QChar::toCaseFolded(c);
        if (kind == AnyOne)
            return true;
        if (kind == Char)
            return QChar::toCaseFolded(ch) == folded;
        bool inSet = false;
        for (const auto& [from, to] : ranges) {
            const char32_t a = QChar::toCaseFolded(from);
            const char32_t b = QChar::toCaseFolded(to);
            inSet = inSet || (std::min(a, b) <= folded && folded <= std::max(a, b));
        }
        return inSet != negated;
    }
};

inline std::vector<Element> parse(const std::vector<char32_t>& p)
{
    std::vector<Element> elements;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == U'%') {
            elements.push_back({Element::AnyRun, 0, false, {}});
        } else if (p[i] == U'_') {
            elements.push_back({Element::AnyOne, 0, false, {}});
        } else if (p[i] == U'[') {
            size_t close = i + 1;
            while (close < p.size() && p[close] != U']')
                ++close;
            if (close == p.size()) {
                elements.push_back({Element::Char, U'[', false, {}});
                continue;
            }
            if (close == i + 1) { // "[]"
                i = close;
                continue;
            }
            Element set{Element::Set, 0, false, {}};
            size_t j = i + 1;
            if (p[j] == U'!') {
                set.negated = true;
                ++j;
            }
            while (j < close) {
                if (j + 2 < close && p[j + 1] == U'-') {
                    set.ranges.push_back({p[j], p[j + 2]});
                    j += 3;
                } else {
                    set.ranges.push_back({p[j], p[j]});
                    ++j;
                }
            }
            elements.push_back(set);
            i = close;
        } else {
            elements.push_back({Element::Char, p[i], false, {}});
        }
    }
    return elements;
}

inline bool matches(QStringView pattern, QStringView text)
{
    const std::vector<Element> elements = parse(codePoints(pattern));
    const std::vector<char32_t> t = codePoints(text);
    // rest[j]: elements[e..] match t[j..]; filled from the last element backwards.
    std::vector<char> rest(t.size() + 1, 0);
    rest[t.size()] = 1;
    for (size_t e = elements.size(); e-- > 0;) {
        std::vector<char> here(t.size() + 1, 0);
        for (size_t j = t.size() + 1; j-- > 0;) {
            if (elements[e].kind == Element::AnyRun)
                here[j] = rest[j] || (j < t.size() && here[j + 1]);
            else
                here[j] = j < t.size() && elements[e].accepts(t[j]) && rest[j + 1];
        }
        rest.swap(here);
    }
    return rest[0] != 0;
}

} // namespace likereference
