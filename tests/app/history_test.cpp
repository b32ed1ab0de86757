// The history of saved codes through the window: "已有" across starts, with a real image server,
// the real .mdb and Files/history.sqlite as the batch leaves it.
#include "tests/app/windowfixture.h"

#include "download/history.h"
#include "listing/resultmodel.h"
#include "tests/preview/imageserver.h"
#include "tests/support/fulldisk.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

const QString kCodeA = QStringLiteral("https://weixin.qq.com/g/HISTORYA");
const QString kCodeB = QStringLiteral("https://weixin.qq.com/g/HISTORYB");

} // namespace

class HistoryWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        addCode(QStringLiteral("a.png"), kCodeA);
        addCode(QStringLiteral("a2.png"), kCodeA); // the same group under another address
        addCode(QStringLiteral("b.png"), kCodeB);
        writeCategories({QStringLiteral("红包福利群"), QStringLiteral("读书群")});
    }

    void addCode(const QString& name, const QString& text)
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("qrencode"),
                                    {QStringLiteral("-o"), server.folder() + u'/' + name, text}),
                  0);
    }

    QString image(const QString& name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.port()).arg(name);
    }

    // 群一 (a.png) and 群二 (b.png) in 红包福利群, listed in that order; 读书群 lists a code of
    // 红包福利群 again (a2.png), a new one (b.png) and the first again (a.png).
    void writeRecords()
    {
        writeDatabase(
            {record(QStringLiteral("群一"), QStringLiteral("2026-12-14 09:00:00"),
                    QStringLiteral("红包福利群"), QStringLiteral("北京"), image(QStringLiteral("a.png"))),
             record(QStringLiteral("群二"), QStringLiteral("2026-12-14 08:00:00"),
                    QStringLiteral("红包福利群"), QStringLiteral("上海"), image(QStringLiteral("b.png"))),
             record(QStringLiteral("书一"), QStringLiteral("2026-12-13 09:00:00"),
                    QStringLiteral("读书群"), QStringLiteral("北京"), image(QStringLiteral("a2.png"))),
             record(QStringLiteral("书二"), QStringLiteral("2026-12-13 08:00:00"),
                    QStringLiteral("读书群"), QStringLiteral("北京"), image(QStringLiteral("missing.png"))),
             record(QStringLiteral("书三"), QStringLiteral("2026-12-13 07:00:00"),
                    QStringLiteral("读书群"), QStringLiteral("北京"), image(QStringLiteral("a.png")))});
    }

    void listCategory(int row)
    {
        window->lstfenlei->setCurrentRow(row);
        window->lstfenleiClick();
        waitIdle();
    }

    // Downloads the listed rows and returns the batch's folder name.
    QString runBatch()
    {
        const QStringList before = batchFolders();
        port.messages.clear();
        window->btndown->click();
        waitIdle();
        QStringList after = batchFolders();
        for (const QString& name : before)
            after.removeOne(name);
        return after.size() == 1 ? after[0] : QString();
    }

    QStringList batchFolders() const
    {
        return QDir(path(QStringLiteral("/Files"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QString tip(int row) const
    {
        return window->rows->index(row, 6).data(Qt::ToolTipRole).toString();
    }

    // "已于 12-14 22:23 保存：Files/12-14 22.23.32/5.jpg" for a batch folder and file number.
    static QString savedNote(const QString& folder, int file)
    {
        return QStringLiteral("已于 %1:%2 保存：Files/%3/%4.jpg")
            .arg(folder.left(8), folder.mid(9, 2), folder)
            .arg(file);
    }

    QString historyFile() const { return path(QStringLiteral("/Files/history.sqlite")); }

    ImageServer server;
};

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
