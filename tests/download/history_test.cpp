#include "download/history.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

SavedCode saved(const QString& code, const QString& folder, int file)
{
    return {code,
            {folder, file, QDateTime(QDate(2026, 12, 14), QTime(22, 23, 32))},
            QStringLiteral("标题，\"引号\""),
            QStringLiteral("宝妈群"),
            QStringLiteral("2026-12-14 09:00:00")};
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::unique_ptr<History> open()
    {
        auto opened = History::open(file);
        EXPECT_TRUE(opened.has_value()) << opened.error().reason.toStdString();
        return opened ? std::move(*opened) : nullptr;
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("history.sqlite"));
};

} // namespace

TEST_F(HistoryTest, AFirstSaveIsKeptAndEachLaterBatchCountsOnce)
{
    const QString code = QStringLiteral("https://weixin.qq.com/g/HISTORY01");
    {
        auto history = open();
        ASSERT_TRUE(history);
        const auto first = history->record(saved(code, QStringLiteral("12-14 22.23.32"), 5));
        ASSERT_TRUE(first.has_value());
        EXPECT_FALSE(first->has_value());
        // The batch that saved it first meets it again: still its own, nothing counted.
        const auto again = history->record(saved(code, QStringLiteral("12-14 22.23.32"), 7));
        ASSERT_TRUE(again.has_value());
        EXPECT_FALSE(again->has_value());
    }
    // Another start of the program: the file keeps the code.
    auto history = open();
    ASSERT_TRUE(history);
    for (const char* folder : {"12-15 08.00.00", "12-15 08.00.00", "12-16 09.30.00"}) {
        SCOPED_TRACE(folder);
        const auto met = history->record(saved(code, QString::fromLatin1(folder), 1));
        ASSERT_TRUE(met.has_value());
        ASSERT_TRUE(met->has_value());
        EXPECT_EQ((*met)->folder, QStringLiteral("12-14 22.23.32"));
        EXPECT_EQ((*met)->file, 5);
        EXPECT_EQ((*met)->savedAt, QDateTime(QDate(2026, 12, 14), QTime(22, 23, 32)));
    }
    const auto entry = history->find(code);
    ASSERT_TRUE(entry.has_value());
    ASSERT_TRUE(entry->has_value());
    EXPECT_EQ((*entry)->metAgain, 2); // two later batches, the first of them twice
    EXPECT_EQ((*entry)->title, QStringLiteral("标题，\"引号\""));
    EXPECT_EQ((*entry)->category, QStringLiteral("宝妈群"));
    EXPECT_EQ((*entry)->published, QStringLiteral("2026-12-14 09:00:00"));
    const auto missing = history->find(QStringLiteral("nothing"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());
}

// Two batches at once, each on its own connection, record the same codes: every code has one
// first save, the one batch that got nullopt for it, and the other finds that one.
TEST_F(HistoryTest, TwoBatchesAtOnceClaimEachCodeOnce)
{
    ASSERT_TRUE(open()); // created before the race, as the first batch of the day does
    constexpr int kCodes = 300;
    const QString folders[2] = {QStringLiteral("12-14 10.00.00"), QStringLiteral("12-14 10.00.01")};
    std::vector<int> claimedBy(kCodes, -1);
    std::vector<std::vector<bool>> claimed(2, std::vector<bool>(kCodes));
    std::vector<QString> failures(2);
    std::vector<std::thread> batches;
    for (int b = 0; b < 2; ++b) {
        batches.emplace_back([&, b] {
            auto opened = History::open(file);
            if (!opened) {
                failures[b] = opened.error().reason;
                return;
            }
            for (int i = 0; i < kCodes; ++i) {
                const auto met = (*opened)->record(saved(QString::number(i), folders[b], i + 1));
                if (!met) {
                    failures[b] = met.error().reason;
                    return;
                }
                claimed[b][i] = !met->has_value();
            }
        });
    }
    for (std::thread& batch : batches)
        batch.join();
    ASSERT_EQ(failures, (std::vector<QString>{{}, {}}));
    auto history = open();
    for (int i = 0; i < kCodes; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(claimed[0][i], claimed[1][i]);
        const auto entry = history->find(QString::number(i));
        ASSERT_TRUE(entry.has_value() && entry->has_value());
        EXPECT_EQ((*entry)->save.folder, folders[claimed[0][i] ? 0 : 1]);
        EXPECT_EQ((*entry)->metAgain, 1);
    }
}

TEST_F(HistoryTest, ADamagedFileIsSetAsideWithItsLogAndNeverDeleted)
{
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a database, though named as one");
    damaged.close();
    QFile log(file + QStringLiteral("-wal"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("its log");
    log.close();

    const auto opened = History::open(file);
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().damaged) << opened.error().reason.toStdString();

    const QDateTime now(QDate(2026, 12, 14), QTime(22, 23, 32));
    const auto aside = setHistoryAside(file, now);
    ASSERT_TRUE(aside.has_value()) << aside.error().toStdString();
    EXPECT_EQ(*aside, file + QStringLiteral(".damaged-20261214-222332"));
    EXPECT_FALSE(QFile::exists(file));
    QFile kept(*aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("not a database, though named as one"));
    EXPECT_TRUE(QFile::exists(*aside + QStringLiteral("-wal")));
    // A second damaged file in the same second gets a name of its own.
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    EXPECT_EQ(setHistoryAside(file, now).value_or(QString()),
              file + QStringLiteral(".damaged-20261214-222332 (2)"));
}
