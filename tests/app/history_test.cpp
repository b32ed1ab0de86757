// The history of saved codes through the window: "已有" across starts, with a real image server,
// the real .mdb and Files/history.sqlite as the batch leaves it.
#include "tests/app/historyfixture.h"

#include "download/history.h"
#include "listing/resultmodel.h"
#include "tests/preview/imageserver.h"
#include "tests/support/fulldisk.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <memory>

TEST_F(HistoryWindowTest, ASecondBatchAfterARestartShowsWhatTheFirstSaved)
{
    writeRecords();
    openWindow();
    listCategory(0);
    const QString first = runBatch();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(column(6), (QStringList{QStringLiteral("OK！"), QStringLiteral("OK！")}));
    // Only new codes: the notice of a batch before the history existed.
    EXPECT_EQ(port.messageTexts(), QStringList{QStringLiteral("恭喜下载完毕！")});
    EXPECT_EQ(tip(0), kCodeA);

    window.reset();
    openWindow();
    listCategory(0);
    const QString second = runBatch();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(column(6), (QStringList{QStringLiteral("已有"), QStringLiteral("已有")}));
    EXPECT_EQ(tip(0), savedNote(first, 1) + u'\n' + kCodeA);
    EXPECT_EQ(tip(1), savedNote(first, 2) + u'\n' + kCodeB);
    EXPECT_EQ(port.messageTexts(), QStringList{QStringLiteral("下载完毕：已有 2 个！")});
    // Each image is still saved under its number.
    for (const char* file : {"/1.jpg", "/2.jpg"})
        EXPECT_TRUE(QFile::exists(path(QStringLiteral("/Files/")) + second + QLatin1String(file)));

    window.reset();
    auto history = History::open(historyFile());
    ASSERT_TRUE(history.has_value());
    const auto entry = (*history)->find(kCodeB);
    ASSERT_TRUE(entry.has_value() && entry->has_value());
    EXPECT_EQ((*entry)->save.folder, first);
    EXPECT_EQ((*entry)->save.file, 2);
    EXPECT_EQ((*entry)->title, QStringLiteral("群二"));
    EXPECT_EQ((*entry)->category, QStringLiteral("红包福利群"));
    EXPECT_EQ((*entry)->published, QStringLiteral("2026-12-14 08:00:00"));
    EXPECT_EQ((*entry)->metAgain, 1);
}

TEST_F(HistoryWindowTest, ACodeRepeatedInTheBatchAndSavedBeforeReadsRepeatOnItsLaterRow)
{
    writeRecords();
    openWindow();
    listCategory(0);
    const QString first = runBatch();
    listCategory(1);
    runBatch();
    // 书一 meets group A from the first batch; 书三 meets it again after 书一.
    EXPECT_EQ(column(6), (QStringList{QStringLiteral("已有"), QStringLiteral("失败"),
                                      QStringLiteral("重复")}));
    EXPECT_EQ(tip(0), savedNote(first, 1) + u'\n' + kCodeA);
    EXPECT_EQ(tip(2), kCodeA);
    EXPECT_EQ(port.messageTexts(),
              QStringList{QStringLiteral("下载完毕：已有 1 个，重复 1 个，失败 1 个！")});
}

TEST_F(HistoryWindowTest, ClearingTheCacheForgetsTheHistory)
{
    writeRecords();
    openWindow();
    listCategory(0);
    runBatch();
    port.answers = {true};
    window->N5->trigger();
    EXPECT_FALSE(QFile::exists(historyFile()));
    listCategory(0);
    runBatch();
    EXPECT_EQ(column(6), (QStringList{QStringLiteral("OK！"), QStringLiteral("OK！")}));
    EXPECT_EQ(port.messageTexts(), QStringList{QStringLiteral("恭喜下载完毕！")});
}

// Every row a batch has shown as marked is in the history, whatever ends the batch after it.
TEST_F(HistoryWindowTest, ABatchStoppedHalfwayKeepsTheCodesItSaved)
{
    writeRecords();
    openWindow();
    listCategory(0);
    window->btndown->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return column(6)[0] != kListedStatus; }, 20000));
    window.reset(); // closing stops the batch
    auto history = History::open(historyFile());
    ASSERT_TRUE(history.has_value()) << history.error().reason.toStdString();
    const auto entry = (*history)->find(kCodeA);
    ASSERT_TRUE(entry.has_value() && entry->has_value());
    EXPECT_EQ((*entry)->save.file, 1);
}

namespace {

// A fault of the history file, brought about before the batch that meets it.
struct HistoryFault {
    const char* name;
    // A batch saves both codes first, so that a history still in use would mark them "已有".
    bool earlierBatch;
    // Brings the fault about; returns why it cannot be here ("" when it is), and may leave an
    // undo to run once the batch is over.
    std::function<QString(const QString& historyFile, std::function<void()>& undo)> apply;
    // The sentence after "下载记录“<file>”" in the notice; empty: it was set aside.
    QString unusable;
};

bool writeBytes(const QString& file, qint64 offset, const QByteArray& bytes)
{
    QFile f(file);
    return f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(bytes) == bytes.size();
}

// Makes file unwritable even for root: immutable where the file system allows it.
bool setReadOnly(const QString& file, bool readOnly)
{
    if (::geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"),
                                 {readOnly ? QStringLiteral("+i") : QStringLiteral("-i"), file})
               == 0;
    return QFile::setPermissions(file, readOnly ? QFile::ReadOwner
                                                : QFile::ReadOwner | QFile::WriteOwner);
}

const HistoryFault kFaults[] = {
    {"not a database",
     false,
     [](const QString& file, std::function<void()>&) {
         return writeBytes(file, 0, "这不是数据库，只是同名的文本\n")
                    ? QString()
                    : QStringLiteral("cannot write");
     },
     {}},
    {"damaged",
     true,
     [](const QString& file, std::function<void()>&) {
         // The header and schema page stay; the table's page is overwritten.
         return QFileInfo(file).size() > 4096 && writeBytes(file, 4096, QByteArray(4096, '\x5a'))
                    ? QString()
                    : QStringLiteral("no second page to damage");
     },
     {}},
    {"locked by another batch", true,
     [](const QString& file, std::function<void()>& undo) {
         sqlite3* db = nullptr;
         if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK
             || sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
             sqlite3_close(db);
             return QStringLiteral("cannot lock the history");
         }
         undo = [db] {
             sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         };
         return QString();
     },
     QStringLiteral("无法使用：database is locked；本批的状态只与本批比较")},
    {"read-only", true,
     [](const QString& file, std::function<void()>& undo) {
         if (!setReadOnly(file, true))
             return QStringLiteral("no way to make the file read-only here");
         undo = [file] { setReadOnly(file, false); };
         return QString();
     },
     QStringLiteral("无法使用：attempt to write a readonly database；本批的状态只与本批比较")},
    {"on a full disk", false,
     [](const QString& file, std::function<void()>& undo) {
         // The history's own disk is full; the images' is not.
         const QString folder = QFileInfo(file).dir().filePath(QStringLiteral("../full"));
         QDir().mkpath(folder);
         auto disk = std::make_shared<FullDisk>(folder, 64 * 1024);
         if (!disk->mounted() || !disk->fill())
             return disk->error().isEmpty() ? QStringLiteral("cannot fill") : disk->error();
         if (!QFile::link(folder + QStringLiteral("/history.sqlite"), file))
             return QStringLiteral("cannot link");
         undo = [disk] {};
         return QString();
     },
     QStringLiteral("无法使用：database or disk is full；本批的状态只与本批比较")},
};

} // namespace

// Whatever is wrong with the history, the batch saves every image, marks its rows by its own
// codes and says once, at the end, why the history was not used; a damaged file is kept aside.
TEST_F(HistoryWindowTest, AHistoryThatCannotBeUsedCostsNoImage)
{
    writeRecords();
    for (const HistoryFault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        window.reset();
        ASSERT_TRUE(QDir(path(QStringLiteral("/Files"))).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("/Files"))));
        openWindow();
        listCategory(0);
        if (fault.earlierBatch)
            runBatch();
        std::function<void()> undo;
        if (const QString why = fault.apply(historyFile(), undo); !why.isEmpty()) {
            std::printf("[  SKIPPED ] %s: %s\n", fault.name, qPrintable(why));
            continue;
        }
        const QByteArray faulty = fileBytes(historyFile());
        const QString batch = runBatch();
        if (undo)
            undo();
        ASSERT_FALSE(batch.isEmpty());
        for (const char* file : {"/1.jpg", "/2.jpg"})
            EXPECT_TRUE(
                QFile::exists(path(QStringLiteral("/Files/")) + batch + QLatin1String(file)));
        EXPECT_EQ(column(6), (QStringList{QStringLiteral("OK！"), QStringLiteral("OK！")}));
        EXPECT_EQ(tip(0), kCodeA);

        const QString named = QStringLiteral("下载记录“%1”").arg(historyFile());
        const QStringList aside = QDir(path(QStringLiteral("/Files")))
                                      .entryList({QStringLiteral("history.sqlite.damaged-*")});
        ASSERT_EQ(port.messages.size(), 2u);
        EXPECT_EQ(port.messages[0].text, QStringLiteral("恭喜下载完毕！"));
        if (fault.unusable.isEmpty()) {
            ASSERT_EQ(aside.size(), 1);
            const QString kept = path(QStringLiteral("/Files/")) + aside[0];
            EXPECT_EQ(fileBytes(kept), faulty);
            EXPECT_EQ(port.messages[1].text,
                      named + QStringLiteral("已损坏，已改名为“%1”保留，并重新开始记录").arg(kept));
            // The fresh history has this batch's codes.
            auto history = History::open(historyFile());
            ASSERT_TRUE(history.has_value());
            const auto entry = (*history)->find(kCodeB);
            ASSERT_TRUE(entry.has_value() && entry->has_value());
            EXPECT_EQ((*entry)->save.folder, batch);
        } else {
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_EQ(port.messages[1].text, named + fault.unusable);
        }
    }
}
