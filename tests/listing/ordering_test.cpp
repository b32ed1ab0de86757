#include "listing/ordering.h"

#include <QStringEncoder>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QByteArray gbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

// 乤 (81 61) and 丄 (81 41): one lead byte, trail bytes 'a' and 'A'.
const QString kTrailLower = QStringLiteral("乤");
const QString kTrailUpper = QStringLiteral("丄");

TEST(Ordering, CompareGbkFolded) {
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

ResultRow row(const QString& caption, const QString& title = {}, const QString& published = {}) {
    ResultRow r;
    r.caption = caption;
    r.sub[ResultRow::Title] = title;
    r.sub[ResultRow::Published] = published;
    r.sub[ResultRow::City] = caption + "城";
    return r;
}

QStringList captions(const std::vector<ResultRow>& rows) {
    QStringList out;
    for (const ResultRow& r : rows)
        out << r.caption;
    return out;
}

TEST(Ordering, SortsByCaptionOrSubItemBothWays) {
    std::vector<ResultRow> rows = {row("9", "北京群"), row("10", "abc"), row("1", "啊"),
                                   row("2", "ABD")};
    sortRows(rows, 0, +1);
    EXPECT_EQ(captions(rows), (QStringList{"1", "10", "2", "9"}));
    sortRows(rows, 0, -1);
    EXPECT_EQ(captions(rows), (QStringList{"9", "2", "10", "1"}));

    sortRows(rows, 1 + ResultRow::Title, +1);
    EXPECT_EQ(captions(rows), (QStringList{"10", "2", "1", "9"}));
    sortRows(rows, 1 + ResultRow::Title, -1);
    EXPECT_EQ(captions(rows), (QStringList{"9", "1", "2", "10"}));

    // The last sub-item column is reachable; a column beyond it leaves the rows alone.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].sub[ResultRow::Source] = QString(QChar(u'd' - int(i)));
    sortRows(rows, ResultRow::SubItemCount, +1);
    EXPECT_EQ(captions(rows), (QStringList{"10", "2", "1", "9"}));
    sortRows(rows, ResultRow::SubItemCount + 1, +1);
    EXPECT_EQ(captions(rows), (QStringList{"10", "2", "1", "9"}));
}

TEST(Ordering, EqualKeysKeepTheirOrderInBothDirections) {
    std::vector<ResultRow> rows = {row("1", "abc"), row("2", "x"), row("3", "ABC"), row("4", "Abc"),
                                   row("5", "a")};
    sortRows(rows, 1 + ResultRow::Title, +1);
    EXPECT_EQ(captions(rows), (QStringList{"5", "1", "3", "4", "2"}));
    sortRows(rows, 1 + ResultRow::Title, -1);
    EXPECT_EQ(captions(rows), (QStringList{"2", "1", "3", "4", "5"}));
}

TEST(Ordering, SortAgreesWithCompareOnTrickyTexts) {
    // Texts built from pieces that catch lead/trail mix-ups, in every combination of two.
    const QStringList pieces = {"a", "A", "b", "[", "啊", "乤", "丄", "北", "1", ""};
    std::vector<ResultRow> rows;
    for (const QString& x : pieces)
        for (const QString& y : pieces)
            rows.push_back(row(QString::number(rows.size()), x + y + "a"));
    sortRows(rows, 1 + ResultRow::Title, +1);
    for (size_t i = 1; i < rows.size(); ++i) {
        const QString& prev = rows[i - 1].sub[ResultRow::Title];
        const QString& next = rows[i].sub[ResultRow::Title];
        EXPECT_LE(compareGbkFolded(gbk(prev), gbk(next)), 0)
            << prev.toStdString() << " before " << next.toStdString();
    }
}

TEST(Ordering, TodayFilter) {
    const std::vector<ResultRow> rows = {
        row("1", "t", "2024-05-01 08:00:00"), row("2", "t", "2024-04-30 23:59:59"),
        row("3", "t", "发布于2024-05-01"),    row("4", "t", "2024/05/01"),
        row("5", "t", "2024-05-01"),          row("6", "t", ""),
    };
    const std::vector<ResultRow> kept = keepPublishedOn(rows, "2024-05-01");
    EXPECT_EQ(captions(kept), (QStringList{"1", "3", "5"}));
    EXPECT_EQ(kept[1].sub[ResultRow::City], "3城");

    EXPECT_TRUE(keepPublishedOn(rows, "2024-05-02").empty());
    EXPECT_TRUE(keepPublishedOn({}, "2024-05-01").empty());
}

} // namespace
