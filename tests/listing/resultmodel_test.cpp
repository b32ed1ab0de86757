// The result list's model on the records of a real listing, under Qt's model tester: rows shown
// in batches, statuses with their QR code texts, a new order swapped in, and clearing.
#include "listing/resultmodel.h"
#include "tests/listing/listedrecords.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

constexpr int kStatusColumn = 1 + ResultRow::Status;

// Turns what the model tester finds into failures of the running test.
class TesterFailures {
public:
    TesterFailures() { s_previous = qInstallMessageHandler(&TesterFailures::handle); }
    ~TesterFailures() { qInstallMessageHandler(s_previous); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && QLatin1StringView(context.category) == "qt.modeltest")
            ADD_FAILURE() << text.toStdString();
        else if (s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

std::vector<ErweimaRecord> sampleRecords()
{
    std::vector<ErweimaRecord> records;
    for (int i = 0; i < 5; ++i)
        records.push_back({u"群%1"_s.arg(i), u"2026-12-1%1 08:00:00"_s.arg(i), u"宝妈群"_s,
                           i == 2 ? std::optional<QString>() : u"城%1"_s.arg(i),
                           u"http://i/%1.png"_s.arg(i), u"a.com"_s});
    return records;
}

class ResultModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto listed = listedRecords(m_dir.filePath(u"data.mdb"_s), sampleRecords());
        ASSERT_TRUE(listed) << listed.error().toStdString();
        records = *listed;
    }

    QStringList column(int c) const
    {
        QStringList texts;
        for (int p = 0; p < model.rowCount(); ++p)
            texts << model.data(model.index(p, c), Qt::DisplayRole).toString();
        return texts;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<const ListingRecords> records;
    TesterFailures failures;
    ResultModel model;
    QAbstractItemModelTester tester{&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(ResultModelTest, ShowsTheListingsRowsInBatchesWithTheirTexts)
{
    EXPECT_EQ(model.columnCount(), ResultModel::ColumnCount);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), u"标题"_s);
    EXPECT_EQ(model.headerData(kStatusColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
              u"状态"_s);

    model.setRecords(records);
    EXPECT_EQ(model.rowCount(), 0); // nothing is shown until the listing says so
    model.showUpTo(2);
    EXPECT_EQ(model.rowCount(), 2);
    model.showUpTo(1); // never takes rows back
    EXPECT_EQ(model.rowCount(), 2);
    model.showUpTo(100); // no further than the records go
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.shownCount(), 5);

    EXPECT_EQ(column(0), (QStringList{"0", "1", "2", "3", "4"}));
    // Newest first, as the listing's statement orders them; a NULL city reads as empty.
    EXPECT_EQ(column(1), (QStringList{"群4", "群3", "群2", "群1", "群0"}));
    EXPECT_EQ(column(1 + ResultRow::City), (QStringList{"城4", "城3", "", "城1", "城0"}));
    EXPECT_EQ(column(kStatusColumn), QStringList(5, kListedStatus));
    for (int c = 1; c < ResultModel::ColumnCount; ++c) {
        if (c != kStatusColumn) {
            EXPECT_EQ(column(c), textsOf(*records, c - 1)) << "column " << c;
        }
    }
    EXPECT_EQ(model.damage(), QString());
}

TEST_F(ResultModelTest, StatusesFollowTheirRowsThroughANewOrderUntilCleared)
{
    model.setRecords(records);
    model.showUpTo(5);
    const QString code = u"https://weixin.qq.com/g/AQYAAB1x2Y3z"_s;
    EXPECT_TRUE(model.setStatus(1, u"OK！"_s, code));
    EXPECT_TRUE(model.setStatus(3, u"失败"_s));
    EXPECT_FALSE(model.setStatus(5, u"OK！"_s));
    EXPECT_FALSE(model.setStatus(-1, u"OK！"_s));
    EXPECT_EQ(column(kStatusColumn), (QStringList{" - ", "OK！", " - ", "失败", " - "}));
    EXPECT_EQ(model.data(model.index(1, kStatusColumn), Qt::ToolTipRole).toString(), code);
    EXPECT_FALSE(model.data(model.index(3, kStatusColumn), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(model.index(1, 1), Qt::ToolTipRole).isValid());

    // A new order of the rows shown: statuses and QR code texts go with their rows.
    const quint64 generation = model.generation();
    model.applyOrder(generation, {3, 1, 4}, 5);
    EXPECT_EQ(column(0), (QStringList{"3", "1", "4"}));
    EXPECT_EQ(column(kStatusColumn), (QStringList{"失败", "OK！", " - "}));
    EXPECT_EQ(model.decodedText(1), code);

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_NE(model.generation(), generation);
    // A result computed from the list before it was cleared no longer applies.
    model.setRecords(records);
    model.showUpTo(5);
    model.applyOrder(generation, {4, 3, 2, 1, 0}, 5);
    EXPECT_EQ(column(0), (QStringList{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(column(kStatusColumn), QStringList(5, kListedStatus));
}

// What a worker reads from a snapshot is what the list shows, whatever order it walks the rows in.
TEST_F(ResultModelTest, SnapshotTextsReadInFileOrderAreTheListsTexts)
{
    model.setRecords(records);
    model.showUpTo(5);
    model.applyOrder(model.generation(), {2, 0, 4, 1, 3}, 5);
    model.setStatus(0, u"重复"_s);
    const auto rows = std::make_shared<const RowsSnapshot>(model.snapshot(true));
    ASSERT_EQ(rows->count, 5);
    const auto walk = std::make_shared<const std::vector<int>>(rows->fileOrder());
    ASSERT_EQ(walk->size(), 5u);
    for (int c = 0; c < ResultModel::ColumnCount; ++c) {
        SCOPED_TRACE(c);
        const BlockTexts texts(rows, c, walk);
        QStringList read(5);
        for (int i = 0; i < 5; ++i)
            texts.appendText(i, read[(*walk)[size_t(i)]]);
        EXPECT_EQ(read, column(c));
        EXPECT_FALSE(texts.failed());
    }
}

} // namespace
