#pragma once

#include "store/likesegments.h"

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

    // Whether the whole text matches. Takes time linear in the text's length (times the longest
    // piece between two `%` / 64, and the sets of different content in it) whatever the
    // pattern. Const, so threads may share a pattern.
    bool matches(QStringView text) const;
    // The same for a text kept as Latin-1 bytes.
    bool matches(QLatin1StringView text) const;
    // True for "%" and its runs: every text matches, so callers need not read it.
    bool matchesEverything() const { return m_matchesEverything; }
    // The bytes the compiled pattern holds: in proportion to its length, whatever it is.
    size_t memoryBytes() const;

private:
    template <typename Text> bool matchesText(const Text& text) const;

    // Without a `%` the one segment must cover the whole text. With one, the first and the last
    // segment are tied to the text's start and end (either may be empty), and those between
    // are looked for in order.
    LikeSegments m_segments;
    bool m_hasAnyRun = false;
    bool m_matchesEverything = false;
    QString m_caselessNeedle; // set for "%needle%" whose characters have no case
    bool m_caselessLatin1 = false;
};

} // namespace store
