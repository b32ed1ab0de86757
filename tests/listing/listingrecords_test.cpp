// The today filter as the program runs it: ListingRecords::numbersContaining on the records of a
// real listing, where the table keeps the publish times and where it reads them from the file.
#include "tests/listing/listedrecords.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

ErweimaRecord published(const QString& title, const std::optional<QString>& when)
{
    return {title, when, u"福利群"_s, u"北京"_s, u"http://i/q.png"_s, u"a.com"_s};
}

class TodayFilter : public ::testing::TestWithParam<bool> {};

TEST_P(TodayFilter, FindsTheDayAnywhereInThePublishTime)
{
    QTemporaryDir dir;
    // Listed newest first, so a row's number is not its place in the table.
    const auto records = listedRecords(
        dir.filePath(u"data.mdb"_s),
        {published(u"a"_s, u"2024-04-30 23:59:59"_s), published(u"b"_s, u"2024-05-01 08:00:00"_s),
         published(u"c"_s, u"发布于2024-05-01"_s), published(u"d"_s, u"2024/05/01"_s),
         published(u"e"_s, u"2024-05-01"_s), published(u"f"_s, u""_s), published(u"g"_s, {})},
        keywordStatement(QString()), GetParam());
    ASSERT_TRUE(records) << records.error().toStdString();
    const ListingRecords& listed = **records;
    ASSERT_EQ(listed.count(), 7);
    const QStringList titles = textsOf(listed, ResultRow::Title);
    ASSERT_NE(titles, (QStringList{"a", "b", "c", "d", "e", "f", "g"}));

    const std::atomic_bool goOn = false;
    const std::pair<QString, QStringList> cases[] = {
        {u"2024-05-01"_s, {"b", "c", "e"}},
        {u"2024-05-02"_s, {}},
        {u"05/01"_s, {"d"}},
        {u"发布于"_s, {"c"}}, // a needle beyond Latin-1 in texts that may be stored as Latin-1
        {u"0:00"_s, {"b"}},   // after places that start as it does
        {u"59:59"_s, {"a"}},  // at the very end
        {u"2024-05-01 08:00:00 "_s, {}}, // longer than the text it begins
    };
    for (const auto& [day, expected] : cases) {
        SCOPED_TRACE(day.toStdString());
        const auto passed = listed.numbersContaining(ResultRow::Published, day, goOn);
        ASSERT_EQ(passed.size(), size_t(listed.count()));
        QStringList kept;
        for (int n = 0; n < listed.count(); ++n) {
            if (passed[size_t(n)])
                kept << titles[n];
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, expected);
    }

    const std::atomic_bool stop = true;
    EXPECT_TRUE(listed.numbersContaining(ResultRow::Published, u"2024-05-01"_s, stop).empty());
}

INSTANTIATE_TEST_SUITE_P(KeptAndRead, TodayFilter, ::testing::Bool(), [](const auto& info) {
    return info.param ? "PublishTimesKept" : "PublishTimesReadFromTheFile";
});

} // namespace
