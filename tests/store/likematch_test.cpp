#include "store/likematch.h"
#include "tests/support/likereference.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Lone surrogates and other units that do not print go into a failure message as \uXXXX; a long
// text shows its start and its length.
std::string shown(QStringView s)
{
    std::string out;
    if (s.size() > 80)
        out.append("(").append(std::to_string(s.size())).append(" units) ");
    for (QChar c : s.left(80)) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            out += char(c.unicode());
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(c.unicode()));
            out += escape;
        }
    }
    return out;
}

bool isLatin1(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// Checks the matcher on text as UTF-16 and, where it fits, as Latin-1 bytes.
void expectMatch(const QString& pattern, const QString& text, bool expected)
{
    const store::LikePattern like(pattern);
    EXPECT_EQ(like.matches(text), expected) << shown(pattern) << " vs " << shown(text);
    if (isLatin1(text)) {
        const QByteArray bytes = text.toLatin1();
        EXPECT_EQ(like.matches(QLatin1StringView(bytes)), expected)
            << shown(pattern) << " vs Latin-1 " << shown(text);
    }
}

struct LikeCase {
    const char16_t* pattern;
    const char16_t* text;
    bool matches;
};

class LikeMatch : public ::testing::TestWithParam<LikeCase> {};

TEST_P(LikeMatch, FollowsJetWildcards)
{
    const LikeCase& c = GetParam();
    expectMatch(QStringView(c.pattern).toString(), QStringView(c.text).toString(), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, LikeMatch,
    ::testing::Values(
        LikeCase{u"%%", u"", true}, LikeCase{u"%%", u"任何文字", true}, LikeCase{u"", u"", true},
        LikeCase{u"", u"a", false}, LikeCase{u"abc", u"ABC", true}, LikeCase{u"ab", u"abc", false},
        LikeCase{u"%红包%", u"微信红包福利群", true}, LikeCase{u"%红包%", u"微信红福利群", false},
        LikeCase{u"%a%b%c", u"xaxxbxxcxc", true}, // backtracks past an early c
        LikeCase{u"%a%b%c", u"xaxxbxxcxd", false},
        LikeCase{u"_", u"群", true}, // one Chinese character is one character
        LikeCase{u"__", u"群", false}, LikeCase{u"a_c", u"a群c", true},
        LikeCase{u"_", u"\U0001F600", true},       // and so is one outside the BMP
        LikeCase{u"%100\\%%", u"100\\% 真", true}, // backslash is not an escape
        LikeCase{u"[abc]x", u"Bx", true}, LikeCase{u"[!abc]x", u"bx", false},
        LikeCase{u"[!abc]x", u"dx", true}, LikeCase{u"[a-c]", u"B", true},
        LikeCase{u"[a-c]", u"d", false}, LikeCase{u"[-a]", u"-", true}, // '-' first is literal
        LikeCase{u"[%]%", u"%off", true},                               // brackets make % literal
        LikeCase{u"[%]%", u"off", false}, LikeCase{u"[_]", u"x", false},
        LikeCase{u"[北上]海", u"上海", true}, LikeCase{u"a[]b", u"ab", true}, // [] matches nothing
        LikeCase{u"[ab", u"[ab", true}, // unclosed [ is literal
        LikeCase{u"it's%", u"IT'S here", true},
        LikeCase{u"%aab", u"aaab", true}, // the piece starts inside a false start
        LikeCase{u"%ab%", u"a", false},
        LikeCase{u"a%a", u"a", false}, // the two ends may not share a character
        LikeCase{u"a%a", u"aa", true}, LikeCase{u"_%_", u"\U0001F600", false},
        LikeCase{u"%\U0001F600", u"x\U0001F600", true},
        LikeCase{u"%_\xDE00", u"\U0001F600", false}, // half a pair is no character of the text
        LikeCase{u"[!]", u"x", true},                // a negated empty set takes any character
        // Keywords of characters without case take a plain substring search.
        LikeCase{u"%2026-12-14%", u"2026-12-14 08:00:00", true},
        LikeCase{u"%2026-12-14%", u"2026-12-1 4", false}, LikeCase{u"%群%", u"", false},
        LikeCase{u"%宝妈群%", u"宝妈宝妈群", true}, // found after a false start
        LikeCase{u"%宝妈群%", u"宝妈", false},
        LikeCase{u"%宝妈群%", u"abc", false}, // Latin-1 text never holds it
        LikeCase{u"%-1%", u"x-1", true},
        LikeCase{u"%k%", u"K", true})); // a cased keyword still folds (Kelvin sign)

// Text kept as Latin-1 bytes folds as the same text in UTF-16 does.
TEST(LikeMatchLatin1, FoldsLikeUtf16)
{
    const struct {
        const char16_t* pattern;
        const char* latin1;
        bool matches;
    } cases[] = {
        {u"É%",
         "\xE9"
         "cole",
         true},
        {u"%Ÿ", "caf\xFF", true},  // U+0178 folds into Latin-1
        {u"\u039C", "\xB5", true}, // and the micro sign folds out of it, to the Greek mu
        {u"_", "\xE9", true},
        {u"[a-z]", "\xE9", false},
        {u"ß", "SS", false}, // folding maps one character to one
        {u"%2024-05-17%", "2024-05-17 08:30:00", true},
        {u"%2024-05-17%", "2024-05-1 08:30:00", false},
    };
    for (const auto& c : cases) {
        const store::LikePattern like{QStringView(c.pattern)};
        EXPECT_EQ(like.matches(QLatin1StringView(c.latin1)), c.matches)
            << shown(QStringView(c.pattern)) << " vs " << c.latin1;
        EXPECT_EQ(like.matches(QString::fromLatin1(c.latin1)), c.matches);
    }
}

// Random patterns: pieces of characters from an alphabet joined by %, with a % at either end
// or not. Most texts are made from the pattern (so that many match) and then often disturbed.
struct RandomCase {
    const char* name;
    const char16_t* alphabet;
    int maxPieces;
    int maxPieceLength;
    int count;
};

void PrintTo(const RandomCase& c, std::ostream* os)
{
    *os << c.name;
}

class LikeMatchRandom : public ::testing::TestWithParam<RandomCase> {};

QString randomFrom(std::mt19937& rng, QStringView alphabet, int length)
{
    // Surrogate pairs in the alphabet stay whole; lone ones are drawn on their own.
    const std::vector<char32_t> units = likereference::codePoints(alphabet);
    std::uniform_int_distribution<size_t> pick(0, units.size() - 1);
    QString out;
    for (int n = 0; n < length; ++n) {
        const char32_t c = units[pick(rng)];
        out += c > 0xFFFF ? QString::fromUcs4(&c, 1) : QString(QChar(char16_t(c)));
    }
    return out;
}

QString textFor(std::mt19937& rng, QStringView pattern, QStringView alphabet)
{
    std::uniform_int_distribution<int> coin(0, 9);
    std::uniform_int_distribution<int> run(0, 4);
    QString text;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        const qsizetype close = c == u'[' ? pattern.indexOf(u']', i + 1) : -1;
        if (c == u'%') {
            text += randomFrom(rng, alphabet, run(rng));
        } else if (c == u'_') {
            text += randomFrom(rng, alphabet, 1);
        } else if (close > i + 1) {
            // A set: one of its own characters, unless it is negated.
            const QStringView body = pattern.mid(i + 1, close - i - 1);
            std::uniform_int_distribution<qsizetype> pick(0, body.size() - 1);
            text += body[0] == u'!' ? randomFrom(rng, alphabet, 1) : QString(body[pick(rng)]);
            i = close;
        } else if (close == i + 1) {
            i = close;
        } else {
            text += coin(rng) < 3 ? c.toUpper() : c;
        }
    }
    if (coin(rng) < 4 && !text.isEmpty()) {
        std::uniform_int_distribution<qsizetype> at(0, text.size() - 1);
        const qsizetype i = at(rng);
        switch (coin(rng) % 3) {
        case 0:
            text.remove(i, 1);
            break;
        case 1:
            text.insert(i, randomFrom(rng, alphabet, 1));
            break;
        default:
            text.replace(i, 1, randomFrom(rng, alphabet, 1));
            break;
        }
    }
    return text;
}

TEST_P(LikeMatchRandom, AgreesWithThePlainMatcher)
{
    const RandomCase& c = GetParam();
    std::mt19937 rng(std::hash<std::string>{}(c.name));
    std::uniform_int_distribution<int> pieces(1, c.maxPieces);
    std::uniform_int_distribution<int> pieceLength(0, c.maxPieceLength);
    std::uniform_int_distribution<int> coin(0, 9);
    const QStringView alphabet(c.alphabet);
    int matched = 0;
    int differing = 0;
    for (int n = 0; n < c.count; ++n) {
        QString pattern = coin(rng) < 5 ? QStringLiteral("%") : QString();
        for (int p = pieces(rng); p > 0; --p) {
            pattern += randomFrom(rng, alphabet, pieceLength(rng));
            if (p > 1)
                pattern += u'%';
        }
        if (coin(rng) < 5)
            pattern += u'%';
        const QString text = coin(rng) < 8 ? textFor(rng, pattern, alphabet)
                                           : randomFrom(rng, alphabet, pieceLength(rng) * 2);
        const bool expected = likereference::matches(pattern, text);
        const store::LikePattern like(pattern);
        bool agrees = like.matches(text) == expected;
        if (isLatin1(text)) {
            const QByteArray bytes = text.toLatin1();
            agrees = agrees && like.matches(QLatin1StringView(bytes)) == expected;
        }
        if (!agrees && ++differing <= 5)
            ADD_FAILURE() << shown(pattern) << " vs " << shown(text) << ": expected " << expected;
        matched += expected;
    }
    EXPECT_EQ(differing, 0);
    // Both answers must be common, or the agreement says little.
    EXPECT_GT(matched, c.count / 10);
    EXPECT_LT(matched, c.count - c.count / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Generated, LikeMatchRandom,
    ::testing::Values(RandomCase{"mixed", u"aAbB群红\U0001F600%_[]-!ÉéµΜ", 4, 5, 20000},
                      RandomCase{"sets", u"abcABC[[]]!--_", 3, 8, 20000},
                      RandomCase{"repeats", u"aaaAb_", 4, 6, 20000},
                      RandomCase{"periodic", u"aab", 3, 10,
                                 20000}, // false starts that overlap a match
                      RandomCase{"surrogates", u"a_\xD83D\xDE00\U0001F600\U0001F601", 3, 5, 20000},
                      RandomCase{"latin1", u"aéÉµμΜÿŸß_[]-!", 3, 6, 20000},
                      RandomCase{"pieces over 64", u"aaaaAAb__[]!群", 3, 150, 400}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The fault this matcher was rewritten for: a backtracking matcher takes seconds on these.
TEST(LikeMatchLong, MillionCharacterText)
{
    const QString as(1000000, u'a');
    const QString thousandA(1000, u'a');
    QString bInside = as;
    bInside[600000] = u'b';
    QString bEarly = as;
    bEarly[1000] = u'b';
    const QString tail = as.left(999999) + u'b';
    const struct {
        QString pattern;
        const QString& text;
        bool matches;
    } cases[] = {
        {u'%' + thousandA + u'b', as, false},
        {u'%' + thousandA + u'b', tail, true},
        {u'%' + thousandA + QStringLiteral("b%"), as, false},
        {u'%' + thousandA + QStringLiteral("b%"), bInside, true},
        {u'%' + thousandA + QStringLiteral("_b%"), as, false},
        {u'%' + thousandA + QStringLiteral("_[b]%"), bEarly, false}, // 1000 characters before b
        {u'%' + thousandA.left(999) + QStringLiteral("_[b]%"), bEarly, true},
    };
    for (const auto& c : cases)
        expectMatch(c.pattern, c.text, c.matches);
}

// Pieces too large for the per-interval mask tables are matched with masks made per character.
TEST(LikeMatchLong, HugePieceAgreesWithThePlainMatcher)
{
    const auto piece = [](char32_t first, char32_t step, int length) {
        QString out;
        for (int i = 0; i < length; ++i) {
            const char32_t c = first + char32_t(i) * step;
            out += i % 100 == 50 ? QString(u'_') : QString::fromUcs4(&c, 1);
        }
        return out;
    };
    // Many bounds (every other Chinese character), and bounds in over a thousand 256-blocks.
    for (const QString& middle : {piece(0x4E00, 2, 3000), piece(0x20000, 256, 1100)}) {
        const QString pattern = u'%' + middle + u'%';
        const QString noise(2000, QChar(0x4E01));
        const QString hit = noise + middle + noise;
        QString miss = hit;
        miss.replace(hit.indexOf(middle) + 10, 1, QChar(0x4E01));
        for (const QString& text : {hit, miss}) {
            SCOPED_TRACE(text == hit ? "hit" : "miss");
            expectMatch(pattern, text, likereference::matches(pattern, text));
        }
        expectMatch(pattern, hit, true);
    }
}

// Patterns of tens of thousands of pieces, which once took a table of their own per piece:
// '%' + n × '_%' asks for at least n characters (one outside the BMP counting once), and a
// run of '[' without ']' is literal text.
TEST(LikeMatchLong, ManyPieces)
{
    constexpr int n = 60000;
    QString anyRuns = u"%"_qs;
    for (int i = 0; i < n; ++i)
        anyRuns += u"_%"_qs;
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    QString emojis;
    for (int i = 0; i < n; ++i)
        emojis += emoji;
    const QString brackets = QString(n, u'[');
    const struct {
        QString pattern;
        QString text;
        bool matches;
    } cases[] = {
        {anyRuns, QString(n - 1, u'x'), false},
        {anyRuns, QString(n, u'x'), true},
        {anyRuns, emojis.left(2 * n - 2) + u'x', true},
        {anyRuns, emojis.left(2 * n - 2), false},
        {u'%' + brackets + u'%', u"a"_qs + brackets + u"b"_qs, true},
        {u'%' + brackets + u'%', brackets.left(n - 1), false},
    };
    for (const auto& c : cases)
        expectMatch(c.pattern, c.text, c.matches);
}

// A piece longer than a word of Shift-And keeps the tokens of a rare character or set as
// positions, of a common one as a mask; sets of the same content share one entry.
TEST(LikeMatchLong, LongMixedPiecesAgreeWithThePlainMatcher)
{
    std::mt19937 rng(5);
    // The last two are rare: fewer of them than the piece has words.
    const QString parts[] = {u"a"_qs,     u"b"_qs,  u"_"_qs,    u"[ab]"_qs, u"[!a]"_qs,
                             u"[a-c]"_qs, u"群"_qs, u"[ba]"_qs, u"d"_qs,    u"[d-e]"_qs};
    std::discrete_distribution<int> pick({20, 20, 20, 20, 20, 20, 20, 20, 1, 1});
    for (int n = 0; n < 40; ++n) {
        QString piece;
        for (int t = 0; t < 70 + n * 5; ++t)
            piece += parts[pick(rng)];
        const QString pattern = u'%' + piece + u'%';
        // The piece's own characters, with each set and '_' made one of its characters.
        QString text = u"xx"_qs;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            if (piece[i] == u'[') {
                text += piece[i + 1] == u'!' ? u'b' : piece[i + 1];
                i = piece.indexOf(u']', i);
            } else {
                text += piece[i] == u'_' ? u'c' : piece[i];
            }
        }
        text += u"yy"_qs;
        QString near = text;
        near[text.size() / 2] = u'z';
        for (const QString& t : {text, near})
            expectMatch(pattern, t, likereference::matches(pattern, t));
        expectMatch(pattern, text, true);
    }
}

} // namespace
