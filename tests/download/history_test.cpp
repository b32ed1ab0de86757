#include "download/history.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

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

namespace {

void execOn(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The histories set aside, without the logs that went with them.
QStringList setAside(const QTemporaryDir& dir)
{
    QStringList files =
        QDir(dir.path()).entryList({QStringLiteral("history.sqlite.damaged-*")}, QDir::Files);
    files.removeIf([](const QString& name) {
        return name.endsWith(QStringLiteral("-wal")) || name.endsWith(QStringLiteral("-shm"));
    });
    return files;
}

} // namespace

// A file in the history's place that is not ours goes aside byte for byte as it was (SQLite is
// not let turn it into a WAL file first), and one of ours with anything added to its schema (a
// trigger that never ends, another key collation, an index) is not ours either: set aside,
// never run. Each time a fresh history takes the batch's rows.
TEST_F(HistoryTest, AFileNotOursGoesAsideUnchangedAndRunsNothing)
{
    const char* const changes[] = {
        "CREATE TABLE notes(x); INSERT INTO notes VALUES('another program''s');",
        "CREATE TRIGGER endless AFTER INSERT ON codes BEGIN SELECT count(*) FROM (WITH RECURSIVE "
        "c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); END;",
        "CREATE INDEX by_title ON codes(title);",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        if (QByteArray(change).startsWith("CREATE TABLE notes"))
            execOn(file, change); // another program's database, in its rollback mode
        else {
            ASSERT_TRUE(open());
            execOn(file, change);
            execOn(file, "PRAGMA journal_mode=DELETE"); // one file, so its bytes can be compared
        }
        const QByteArray before = bytesOf(file);
        QString notice;
        {
            BatchHistory history(file, std::chrono::milliseconds(0));
            EXPECT_FALSE(history.meet(saved(QStringLiteral("A"), QStringLiteral("f1"), 1)));
            notice = history.notice();
        }
        const QStringList aside = setAside(dir);
        ASSERT_EQ(aside.size(), 1) << notice.toStdString();
        EXPECT_EQ(bytesOf(dir.filePath(aside[0])), before);
        EXPECT_TRUE(notice.contains(QStringLiteral("已损坏"))) << notice.toStdString();
        auto fresh = open();
        ASSERT_TRUE(fresh);
        const auto found = fresh->find(QStringLiteral("A"));
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(found->has_value());
    }
}

// Two batches share the history and both meet the same damage under its rows: the first sets
// the file aside and starts afresh; the second follows it to the fresh file, which it neither
// sets aside nor leaves for the damaged one, so no batch's rows are lost.
TEST_F(HistoryTest, TwoBatchesMeetingOneDamageShareTheFreshHistory)
{
    {
        auto history = open();
        ASSERT_TRUE(history);
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(history->record(saved(QStringLiteral("old%1").arg(i), "f0", i)));
    }
    auto first = std::make_unique<BatchHistory>(file, std::chrono::milliseconds(500));
    BatchHistory second(file, std::chrono::milliseconds(500));
    {
        // The table's root page, the file's second, written over.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray header = f.read(100);
        const int size = uchar(header[16]) << 8 | uchar(header[17]);
        const int pageSize = size == 1 ? 65536 : size;
        ASSERT_TRUE(f.seek(pageSize));
        f.write(QByteArray(pageSize, '\x5a'));
    }
    EXPECT_FALSE(first->meet(saved(QStringLiteral("A1"), QStringLiteral("fa"), 1)));
    EXPECT_FALSE(second.meet(saved(QStringLiteral("B1"), QStringLiteral("fb"), 1)));
    EXPECT_FALSE(first->meet(saved(QStringLiteral("A2"), QStringLiteral("fa"), 2)));
    EXPECT_FALSE(second.meet(saved(QStringLiteral("B2"), QStringLiteral("fb"), 2)));
    EXPECT_EQ(setAside(dir).size(), 1) << setAside(dir).join(u' ').toStdString();
    EXPECT_TRUE(first->notice().contains(QStringLiteral("已损坏")))
        << first->notice().toStdString();
    EXPECT_EQ(second.notice(), QString());
    first.reset();

    auto later = open();
    ASSERT_TRUE(later);
    for (const char* code : {"A1", "A2", "B1", "B2"}) {
        SCOPED_TRACE(code);
        const auto found = later->find(QString::fromLatin1(code));
        ASSERT_TRUE(found.has_value()) << found.error().reason.toStdString();
        EXPECT_TRUE(found->has_value());
    }
}
