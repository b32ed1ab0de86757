// Sorting and the today filter through RowOrdering on the records of a real listing. The tasks it
// hands over are held until the test starts them (through a WorkerSet, as the window does), so a
// request made meanwhile is made while the first one is certainly still under way.
#include "base/workerset.h"
#include "listing/ordering.h"
#include "listing/resultmodel.h"
#include "listing/rowordering.h"
#include "tests/listing/listedrecords.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

const QString kToday = u"2026-12-14"_s;

std::vector<ErweimaRecord> sampleRecords()
{
    const std::pair<QString, QString> rows[] = {
        {u"宝妈互助群"_s, u"2026-12-12 09:00:00"_s}, {u"红包天天抢"_s, u"2026-12-14 08:15:00"_s},
        {u"aB 读书会"_s, u"2026-12-14 10:00:00"_s},  {u"Ab 读书会"_s, u"2026-12-13 21:00:00"_s},
        {u"啊啊群"_s, u"发布于 2026-12-14 晚"_s},    {u"100%好评"_s, u"2026-12-11 07:00:00"_s},
    };
    std::vector<ErweimaRecord> records;
    for (const auto& [title, published] : rows)
        records.push_back({title, published, u"福利群"_s, u"北京"_s, u"http://i/q.png"_s, {}});
    return records;
}

// texts as a column click on them orders them: by their GBK bytes, ASCII letters folded.
QStringList inGbkOrder(QStringList texts, int direction)
{
    QStringEncoder gbk("GBK");
    std::stable_sort(texts.begin(), texts.end(), [&](const QString& a, const QString& b) {
        return direction * compareGbkFolded(gbk.encode(a), gbk.encode(b)) < 0;
    });
    return texts;
}

class RowOrderingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto listed = listedRecords(path(), sampleRecords());
        ASSERT_TRUE(listed) << listed.error().toStdString();
        model.setRecords(*listed);
        model.showUpTo((*listed)->count());
        listingOrder = column(1);
    }

    void TearDown() override
    {
        // Tasks never started are started stopped, so that every one ends and is deleted.
        ordering.stop();
        for (const auto& task : handed) {
            if (task && !task->isRunning() && !task->isFinished()) {
                task->requestStop();
                workers.start(task);
            }
        }
        workers.waitAll();
    }

    QString path() const { return m_dir.filePath(u"data.mdb"_s); }

    QStringList column(int c) const
    {
        QStringList texts;
        for (int p = 0; p < model.rowCount(); ++p)
            texts << model.text(p, c);
        return texts;
    }

    // Starts the i-th task handed over and waits until it has ended and its result is in.
    void run(size_t i)
    {
        ASSERT_LT(i, handed.size());
        ASSERT_TRUE(handed[i]);
        const QPointer<BackgroundTask> task = handed[i];
        workers.start(task);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !task; }, 10000)); // deleted once it ended
        // Its result was posted before it ended; one more pass takes it in.
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    ResultModel model;
    QStringList listingOrder;
    std::vector<QPointer<BackgroundTask>> handed;
    WorkerSet workers;
    RowOrdering ordering{model, [this](BackgroundTask* task) { handed.push_back(task); }};
};

TEST_F(RowOrderingTest, SortComputesOnAWorkerAndSwapsItsOrderIn)
{
    QSignalSpy sorted(&ordering, &RowOrdering::sorted);
    QSignalSpy busy(&ordering, &RowOrdering::busyChanged);
    ordering.sort(1, +1);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(ordering.busy());
    // Until the order is swapped in, the list stays as it was, and usable.
    EXPECT_EQ(column(1), listingOrder);

    run(0);
    ASSERT_EQ(sorted.size(), 1);
    EXPECT_EQ(sorted[0], (QVariantList{1, 1}));
    EXPECT_EQ(column(1), inGbkOrder(listingOrder, +1));
    EXPECT_FALSE(ordering.busy());
    EXPECT_EQ(busy.size(), 2);
}

TEST_F(RowOrderingTest, RequestMadeMeanwhileWaitsAndStartsFromTheResult)
{
    QSignalSpy sorted(&ordering, &RowOrdering::sorted);
    QSignalSpy filtered(&ordering, &RowOrdering::filtered);
    QSignalSpy busy(&ordering, &RowOrdering::busyChanged);
    ordering.sort(1, -1);
    ordering.keepPublishedOn(kToday);
    ASSERT_EQ(handed.size(), 1u); // the filter waits for the sort

    run(0);
    ASSERT_EQ(sorted.size(), 1);
    EXPECT_EQ(filtered.size(), 0);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_TRUE(ordering.busy());

    run(1);
    ASSERT_EQ(filtered.size(), 1);
    // Today's rows, in the order the sort left them.
    EXPECT_EQ(column(1), inGbkOrder({u"红包天天抢"_s, u"aB 读书会"_s, u"啊啊群"_s}, -1));
    EXPECT_FALSE(ordering.busy());
    EXPECT_EQ(busy.size(), 2); // one busy spell for both
}

TEST_F(RowOrderingTest, DropLetsNoWaitingRequestStartAndNoResultIn)
{
    QSignalSpy sorted(&ordering, &RowOrdering::sorted);
    QSignalSpy filtered(&ordering, &RowOrdering::filtered);
    ordering.sort(1, +1);
    ordering.keepPublishedOn(kToday);
    ordering.drop();
    // As the window does when it empties the list: a new listing is shown meanwhile.
    model.clear();
    auto listed = listedRecords(m_dir.filePath(u"other.mdb"_s), sampleRecords());
    ASSERT_TRUE(listed) << listed.error().toStdString();
    model.setRecords(*listed);
    model.showUpTo(3);

    run(0);
    EXPECT_FALSE(ordering.busy());
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_EQ(sorted.size(), 0);
    EXPECT_EQ(filtered.size(), 0);
    EXPECT_EQ(column(1), listingOrder.mid(0, 3));
}

TEST_F(RowOrderingTest, ReadFailureLeavesTheListAsItWas)
{
    QSignalSpy sorted(&ordering, &RowOrdering::sorted);
    QSignalSpy failed(&ordering, &RowOrdering::failed);
    {
        QFile file(path()); // cut short under the listing
        ASSERT_TRUE(file.resize(QFileInfo(file).size() / 2));
    }
    ordering.sort(1, +1); // titles are not kept: they are read from the file
    ordering.sort(2, +1); // waits, and is dropped with the failure
    run(0);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0][0].toString().startsWith(u"数据库文件已损坏："_s))
        << failed[0][0].toString().toStdString();
    EXPECT_EQ(sorted.size(), 0);
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_FALSE(ordering.busy());
    // The rows stay where they were (their texts can no longer be read).
    EXPECT_EQ(column(0), (QStringList{"0", "1", "2", "3", "4", "5"}));
}

} // namespace
