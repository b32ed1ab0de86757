#include "store/likematch.h"

#include <gtest/gtest.h>

namespace {

struct LikeCase {
    const char16_t* pattern;
    const char16_t* text;
    bool matches;
};

class LikeMatch : public ::testing::TestWithParam<LikeCase> {};

TEST_P(LikeMatch, FollowsJetWildcards)
{
    const LikeCase& c = GetParam();
    EXPECT_EQ(store::LikePattern(QStringView(c.pattern)).matches(QStringView(c.text)), c.matches)
        << QString::fromUtf16(c.pattern).toStdString() << " vs " << QString::fromUtf16(c.text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Patterns, LikeMatch, ::testing::Values(
    LikeCase{u"%%", u"", true},
    LikeCase{u"%%", u"任何文字", true},
    LikeCase{u"", u"", true},
    LikeCase{u"", u"a", false},
    LikeCase{u"abc", u"ABC", true},
    LikeCase{u"ab", u"abc", false},
    LikeCase{u"%红包%", u"微信红包福利群", true},
    LikeCase{u"%红包%", u"微信红福利群", false},
    LikeCase{u"%a%b%c", u"xaxxbxxcxc", true},      // backtracks past an early c
    LikeCase{u"%a%b%c", u"xaxxbxxcxd", false},
    LikeCase{u"_", u"群", true},                   // one Chinese character is one character
    LikeCase{u"__", u"群", false},
    LikeCase{u"a_c", u"a群c", true},
    LikeCase{u"_", u"\U0001F600", true},           // and so is one outside the BMP
    LikeCase{u"%100\\%%", u"100\\% 真", true},      // backslash is not an escape
    LikeCase{u"[abc]x", u"Bx", true},
    LikeCase{u"[!abc]x", u"bx", false},
    LikeCase{u"[!abc]x", u"dx", true},
    LikeCase{u"[a-c]", u"B", true},
    LikeCase{u"[a-c]", u"d", false},
    LikeCase{u"[-a]", u"-", true},                 // '-' first is literal
    LikeCase{u"[%]%", u"%off", true},              // brackets make % literal
    LikeCase{u"[%]%", u"off", false},
    LikeCase{u"[_]", u"x", false},
    LikeCase{u"[北上]海", u"上海", true},
    LikeCase{u"a[]b", u"ab", true},                // [] matches nothing
    LikeCase{u"[ab", u"[ab", true},                // unclosed [ is literal
    LikeCase{u"it's%", u"IT'S here", true}));

} // namespace
