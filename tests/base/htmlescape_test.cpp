#include "base/htmlescape.h"

#include <gtest/gtest.h>

#include <utility>

TEST(HtmlEscape, EscapesOnlyTheFourCharacters)
{
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"a&b", "a&amp;b"},
        {"&amp;", "&amp;amp;"},
        {R"("<>)", "&quot;&lt;&gt;"},
        {"it's 二维码 %20 #x", "it's 二维码 %20 #x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(base::escapeHtmlAttribute(in), out) << in.toStdString();
}
