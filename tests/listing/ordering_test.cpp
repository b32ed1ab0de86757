#include "listing/ordering.h"

#include <QStringEncoder>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

QByteArray gbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// 乤 (81 61) and 丄 (81 41): one lead byte, trail bytes 'a' and 'A'.
const QString kTrailLower = QStringLiteral("乤");
const QString kTrailUpper = QStringLiteral("丄");

TEST(Ordering, CompareGbkFolded)
{
    ASSERT_EQ(gbk(kTrailLower), QByteArray("\x81\x61"));
    ASSERT_EQ(gbk(kTrailUpper), QByteArray("\x81\x41"));

    struct Case {
        QString a, b;
        int expected;
    };
    const Case cases[] = {
        {"10", "9", -1},
        {"abc", "ABD", -1},
        {"ABC", "abc", 0},
        {"Z", "a", 1},     // folded 'a' is 'A'
        {"[", "a", 1},     // '[' lies between 'Z' and 'a'
        {"ab", "abc", -1}, // a prefix comes first
        {"", "a", -1},
        {"", "", 0},
        {"z", "啊", -1},  // any double-byte character after ASCII
        {"啊", "北", -1}, // level-1 hanzi in pinyin order
        {"北京", "上海", -1},
        {"啊", "阿", -1},
        {kTrailLower, kTrailUpper, 1},              // the trail byte 'a' is not folded
        {kTrailUpper + "a", kTrailUpper + "B", -1}, // folding resumes after the character
        {"啊a", "啊B", -1}, // 啊's trail byte A1 is no lead byte for the 'a' after it
        {"群2024-05-01", "群2024-05-01 ", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(compareGbkFolded(gbk(c.a), gbk(c.b))), c.expected)
            << c.a.toStdString() << " vs " << c.b.toStdString();
        EXPECT_EQ(sign(compareGbkFolded(gbk(c.b), gbk(c.a))), -c.expected)
            << c.b.toStdString() << " vs " << c.a.toStdString();
    }
}

const std::atomic_bool kGoOn = false;

TextAt textsOf(const QStringList& texts)
{
    return [&texts](int position, QString& out) { out += texts[position]; };
}

// The texts in the order sortedPositions gives.
QStringList sorted(const QStringList& texts, int direction)
{
    QStringList out;
    for (const int p : sortedPositions(int(texts.size()), textsOf(texts), direction, kGoOn))
        out << texts[p];
    return out;
}

TEST(Ordering, SortsBothWaysNumbersAsText)
{
    const QStringList numbers = {"9", "10", "1", "2"};
    EXPECT_EQ(sorted(numbers, +1), (QStringList{"1", "10", "2", "9"}));
    EXPECT_EQ(sorted(numbers, -1), (QStringList{"9", "2", "10", "1"}));

    const QStringList titles = {"北京群", "abc", "啊", "ABD"};
    EXPECT_EQ(sorted(titles, +1), (QStringList{"abc", "ABD", "啊", "北京群"}));
    EXPECT_EQ(sorted(titles, -1), (QStringList{"北京群", "啊", "ABD", "abc"}));
    EXPECT_TRUE(sortedPositions(0, textsOf({}), +1, kGoOn).empty());
}

// "Num" sorts as numbers; equal numbers (none in a listing, but any span) keep their order.
TEST(Ordering, SortedByNumber)
{
    const std::vector<int> numbers = {10, 0, 100, 2, 11, 1, 2};
    EXPECT_EQ(sortedByNumber(numbers, +1), (std::vector<int>{1, 5, 3, 6, 0, 4, 2}));
    EXPECT_EQ(sortedByNumber(numbers, -1), (std::vector<int>{2, 4, 0, 3, 6, 5, 1}));
    EXPECT_TRUE(sortedByNumber({}, +1).empty());
}

TEST(Ordering, EqualKeysKeepTheirOrderInBothDirections)
{
    const QStringList texts = {"abc", "x", "ABC", "Abc", "a"};
    const TextAt textAt = textsOf(texts);
    EXPECT_EQ(sortedPositions(5, textAt, +1, kGoOn), (std::vector<int>{4, 0, 2, 3, 1}));
    EXPECT_EQ(sortedPositions(5, textAt, -1, kGoOn), (std::vector<int>{1, 0, 2, 3, 4}));
}

// Texts that catch lead/trail mix-ups, long shared beginnings, a text ending where another goes
// on with NUL, and characters the codec cannot hold (emoji, lone surrogates, U+2022); every
// fourth repeats an earlier one, so that equal texts lie far apart.
QStringList trickyTexts(int count)
{
    const QStringList pieces = {"a",
                                "A",
                                "b",
                                "[",
                                "z",
                                "啊",
                                "乤",
                                "丄",
                                "北",
                                "1",
                                "€",
                                "•",
                                "😀",
                                QString(QChar(0)),
                                QString(QChar(0xD83D)),
                                QString(QChar(0xDE00)),
                                QString(QChar(0xE000)),
                                QString(QChar(0xFFFF)),
                                "福利红包群第",
                                " "};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> piece(0, int(pieces.size()) - 1), length(0, 12);
    QStringList texts;
    for (const QString& x : pieces) // every pair of pieces, and each alone
        for (const QString& y : pieces)
            texts << x + y << x;
    while (texts.size() < count) {
        QString text;
        if (texts.size() % 4 == 3) {
            text = texts[std::uniform_int_distribution<int>(0, int(texts.size()) - 1)(random)];
        } else {
            for (int n = length(random); n > 0; --n)
                text += pieces[piece(random)];
        }
        texts << text;
    }
    return texts;
}

// The order must be exactly that of a stable sort by compareGbkFolded on the encoder's bytes,
// whether the texts are read by position or along a walk, and on a list long enough to be
// sorted on two threads.
TEST(Ordering, SortAgreesWithAStableSortByCompareOnTrickyTexts)
{
    for (const int count : {3000, 120000}) {
        const QStringList texts = trickyTexts(count);
        std::vector<QByteArray> bytes;
        for (const QString& text : texts) {
            QStringEncoder encoder("GBK");
            bytes.push_back(encoder.encode(text));
        }
        std::vector<int> walk(texts.size());
        std::iota(walk.begin(), walk.end(), 0);
        std::shuffle(walk.begin(), walk.end(), std::mt19937(11));
        const TextAt alongWalk = [&](int i, QString& out) { out += texts[walk[size_t(i)]]; };
        for (const int direction : {+1, -1}) {
            std::vector<int> expected(texts.size());
            std::iota(expected.begin(), expected.end(), 0);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return direction * compareGbkFolded(bytes[a], bytes[b]) < 0;
            });
            EXPECT_EQ(sortedPositions(int(texts.size()), textsOf(texts), direction, kGoOn),
                      expected)
                << count << " texts, direction " << direction;
            EXPECT_EQ(sortedPositions(int(texts.size()), alongWalk, direction, kGoOn, &walk),
                      expected)
                << count << " texts along a walk, direction " << direction;
        }
    }
}

TEST(Ordering, StopGivesNothing)
{
    const std::atomic_bool stop = true;
    const QStringList texts = {"b", "a"};
    EXPECT_TRUE(sortedPositions(2, textsOf(texts), +1, stop).empty());
}

} // namespace
