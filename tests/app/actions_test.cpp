/*
 * Drives the main window as a user would, by clicks, menu commands and header sections, and checks
 * the list, the files written and what the window asked of its surroundings. Records go into a
 * database, the window opens on it and lists them, and a loopback server hands out the pictures a
 * batch downloads. What the window opens, shows, asks and navigates to is recorded in the shared
 * port, which also supplies the clock and the answers to questions. That record accumulates, so a
 * check that expects an exact list needs it cleared first. Commands that work in the background
 * need waitIdle() before their results are read.
 */
#include "tests/app/windowfixture.h"

#include "app/settings.h"
#include "base/gbktext.h"
#include "listing/resultmodel.h"
#include "tests/export/wholegallerypage.h"
#include "tests/preview/imageserver.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QTableView>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Decodes the whole file from GBK, line ends kept, so callers can count "\r\n" themselves. A file
// that cannot be opened reads as an empty string, which then fails the caller's comparison.
QString readGbk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder gbk("GBK");
    return gbk.decode(file.readAll());
}

} // namespace

// A window listing rows whose images a loopback server serves.
class ActionsTest : public WindowTest {
protected:
    // The categories' order matters: tests pick them by list row, 0 for 宝妈群 and 1 for 读书群. The
    // pictures are plain images without a QR code; a test that needs codes overwrites them before
    // its batch.
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        for (const char* name : {"a.png", "b.png", "c.png"})
            ASSERT_TRUE(server.addPng(QString::fromLatin1(name), 40, 40));
        writeCategories({QStringLiteral("宝妈群"), QStringLiteral("读书群")});
    }

    // The port goes in before the name, so a percent sign in the name is not taken for a place
    // marker. The name may carry a query, and no picture has to exist under it: missing.png is how
    // tests get a failed download.
    QString image(const QString& name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.port()).arg(name);
    }

    // Messages from opening and listing are dropped at the end, so a test sees just those its own
    // commands cause; opened paths and navigations are not cleared. A failed ASSERT here leaves
    // this helper, not the test that called it.
    void listAll(const std::vector<ErweimaRecord>& records)
    {
        writeDatabase(records);
        openWindow();
        listEveryRow();
        ASSERT_EQ(window->rows->rowCount(), static_cast<int>(records.size()));
        port.messages.clear();
    }

    void clickRow(int row)
    {
        // visualRect() answers in viewport coordinates, hence the click goes to the viewport and
        // not to the view. The row has to be in view for the click to land on it.
        ResultView* view = window->lvweixin;
        const QRect rect = view->visualRect(window->rows->index(row, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Names only, without the path. Gallery pages lie in the same folder but are plain files, so
    // the filter leaves them out and one batch gives exactly one entry.
    QStringList batchFolders() const
    {
        return QDir(path(QStringLiteral("/Files"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    ImageServer server;
};

TEST_F(ActionsTest, RowClickWritesThePreviewPageAndShowsIt)
{
    // The address carries quotes, an ampersand and angle brackets, the characters that would break
    // out of the src attribute if the page took them unescaped.
    listAll({record(QStringLiteral("群一"), QStringLiteral("2026-12-14 09:00:00"),
                    QStringLiteral("宝妈群"), QStringLiteral("北京"),
                    image(QStringLiteral("a.png")) + QStringLiteral("?x=\"1\"&y=<2>"))});
    clickRow(0);
    const QString page = readGbk(path(QStringLiteral("/data/yulan.html")));
    const QStringList lines = page.split(QStringLiteral("\r\n"));
    // Indexes 0 to 14 are the template, 15 is the image line and 16 is the empty piece after the
    // last line end. A page without its final "\r\n" would give 16 pieces.
    ASSERT_EQ(lines.size(), 17); // fifteen template lines, the image line, the final line end
    EXPECT_EQ(lines[12], QStringLiteral("<title>青柚云图公告页面</title>"));
    EXPECT_EQ(lines[15],
              QStringLiteral("<img src=\"") + image(QStringLiteral("a.png"))
                  + QStringLiteral(
                      "?x=&quot;1&quot;&amp;y=&lt;2&gt;\" width = \"223\" /> </body></html>"));
    ASSERT_FALSE(port.navigations.empty());
    EXPECT_EQ(port.navigations.back().first, QStringLiteral("wb2"));
    EXPECT_EQ(port.navigations.back().second,
              QUrl::fromLocalFile(path(QStringLiteral("/data/yulan.html"))));

    // The same row again rewrites the page and reloads it.
    QFile::remove(path(QStringLiteral("/data/yulan.html")));
    // With the page deleted and the count taken here, the second click has to do both things anew:
    // write the file and navigate once more, although neither the row nor the address has changed.
    const size_t before = port.navigations.size();
    clickRow(0);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("/data/yulan.html"))));
    EXPECT_EQ(port.navigations.size(), before + 1);
}

TEST_F(ActionsTest, DownloadSavesEveryListedImageAndMarksRowsByTheirCodes)
{
    const QString group = QStringLiteral("https://weixin.qq.com/g/ACTIONS0001");
    // Rows one and three get pictures with the same code, which makes the third a duplicate of the
    // first. The pictures must be replaced before the batch starts, since it fetches them from the
    // server's folder.
    for (const char* name : {"a.png", "c.png"})
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("qrencode"),
                              {QStringLiteral("-o"),
                               server.folder() + QLatin1Char('/') + QLatin1String(name), group}),
            0);
    listAll(
        {record(QStringLiteral("群一"), QStringLiteral("2026-12-14 09:00:00"),
                QStringLiteral("宝妈群"), QStringLiteral("北京"), image(QStringLiteral("a.png"))),
         record(QStringLiteral("群二"), QStringLiteral("2026-12-14 08:00:00"),
                QStringLiteral("宝妈群"), QStringLiteral("北京"),
                image(QStringLiteral("missing.png"))),
         record(QStringLiteral("群三"), QStringLiteral("2026-12-14 07:00:00"),
                QStringLiteral("宝妈群"), QStringLiteral("北京"), image(QStringLiteral("c.png")))});
    window->btndown->click();
    // The click returns while the batch is still running, so the button is already disabled here;
    // the files and marks can be checked only after waitIdle().
    EXPECT_FALSE(window->btndown->isEnabled());
    waitIdle();

    const QStringList batches = batchFolders();
    ASSERT_EQ(batches.size(), 1);
    const QString batch = path(QStringLiteral("/Files/")) + batches[0];
    // Files are numbered by list position, starting at 1, and a failed row leaves a gap: row 1 has
    // no 2.jpg, and row 2 still becomes 3.jpg. A duplicate is marked but its image is saved all
    // the same.
    EXPECT_TRUE(QFile::exists(batch + QStringLiteral("/1.jpg")));
    EXPECT_FALSE(QFile::exists(batch + QStringLiteral("/2.jpg")));
    EXPECT_TRUE(QFile::exists(batch + QStringLiteral("/3.jpg")));
    EXPECT_EQ(column(6), (QStringList{QStringLiteral("OK！"), QStringLiteral("失败"),
                                      QStringLiteral("重复")}));
    // The status cell's tool tip shows the group's address once the image has been read.
    const auto tip = [&](int row) { return window->rows->index(row, 6).data(Qt::ToolTipRole); };
    EXPECT_EQ(tip(0).toString(), group);
    // No image was read for the failed row, so it has no address to show and its tip is an invalid
    // variant rather than an empty string.
    EXPECT_FALSE(tip(1).isValid());
    EXPECT_EQ(tip(2).toString(), group);
    EXPECT_FALSE(window->rows->index(0, 5).data(Qt::ToolTipRole).isValid());
    // The remaining count reaches zero even though one row failed: it counts rows dealt with, not
    // images saved.
    EXPECT_EQ(window->lblshengyu->text(), QStringLiteral("0"));
    EXPECT_EQ(window->lblall->text(), QStringLiteral("3"));
    // Counts that are zero are left out of the notice.
    EXPECT_EQ(port.messageTexts(),
              QStringList{QStringLiteral("下载完毕：成功 1 个，重复 1 个，失败 1 个！")});
    EXPECT_EQ(port.opened, QStringList{batch});
    EXPECT_TRUE(window->btndown->isEnabled());
}

TEST_F(ActionsTest, HeaderClicksSortAndFlipDirection)
{
    std::vector<ErweimaRecord> records;
    // Eleven rows are the fewest that give a two-digit number, which is what tells text order from
    // number order. Listed newest first, 群i gets the number 10 - i: 群10 is 0 and 群0 is 10.
    for (int i = 0; i < 11; ++i)
        records.push_back(record(QStringLiteral("群%1").arg(i),
                                 QStringLiteral("2026-12-%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                 QStringLiteral("宝妈群"),
                                 i % 2 ? QStringLiteral("beijing") : QStringLiteral("Anshan")));
    listAll(records);
    QHeaderView* header = window->lvweixin->horizontalHeader();

    header->sectionClicked(1); // "标题" ascending, as text: 群0 群1 群10 群2 ...
    waitIdle();
    // In text order 群10 comes between 群1 and 群2, so the numbers read 10, 9, 0, 8. Comparing the
    // digits as numbers would give 10, 9, 8, 7.
    EXPECT_EQ(captions().mid(0, 4), (QStringList{"10", "9", "0", "8"}));

    // The direction belongs to the window, not to a column: the title click left it ascending, so
    // this first click on another column already sorts descending. As text, "9" would come before
    // "10" here.
    header->sectionClicked(0); // "Num" descending, as numbers
    waitIdle();
    EXPECT_EQ(window->SortDirection, -1);
    EXPECT_EQ(captions(), (QStringList{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
    header->sectionClicked(0); // and ascending
    waitIdle();
    EXPECT_EQ(window->SortDirection, 1);
    EXPECT_EQ(captions(), (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));

    header->sectionClicked(4); // any later click reverses: "城市" descending
    waitIdle();
    EXPECT_EQ(window->SortColumn, 4);
    EXPECT_EQ(window->SortDirection, -1);
    EXPECT_EQ(column(4).first(), QStringLiteral("beijing"));
    EXPECT_EQ(column(4).last(), QStringLiteral("Anshan"));
    EXPECT_EQ(header->sortIndicatorSection(), 4);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// A first listing shows the first rows of the order as soon as they are known and then goes on
// with the whole result: the list must come out as one listing would, with numbers, total and
// progress bar, and a sort and a batch afterwards must work on every row of it.
TEST_F(ActionsTest, SortAndDownloadAfterAListingThatShowedItsFirstRowsEarly)
{
    // 12 rows of "读书群" among 1,200: 8 of them the newest of all, 4 the oldest, so the
    // order's top holds the first 8 and the other 4 come with the rest. (A listing without
    // early rows would show all 12 in its first batch.)
    constexpr int kRows = 1200;
    constexpr int kListed = 12;
    std::vector<ErweimaRecord> records;
    for (int i = 0; i < kRows; ++i) {
        const bool listed = i < kListed;
        // The first 8 listed rows fall on the 14th, the other 4 on the 1st and the remaining 1,188
        // on the 10th, between them. The minutes count up with i, so no two rows of a day share a
        // time: row 1199 is at 19:59.
        const QString day = listed && i < 8 ? QStringLiteral("14")
                            : listed        ? QStringLiteral("01")
                                            : QStringLiteral("10");
        records.push_back(record(QStringLiteral("群%1").arg(i),
                                 QStringLiteral("2026-12-%1 %2:%3:00")
                                     .arg(day)
                                     .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0')),
                                 listed ? QStringLiteral("读书群") : QStringLiteral("宝妈群"),
                                 QStringLiteral("北京"), image(QStringLiteral("a.png"))));
    }
    writeDatabase(records);
    openWindow();
    int firstInsert = 0;
    // Connected before the listing starts, or the early rows would be missed. Zero stands for
    // "nothing inserted yet", so later insertions leave the first size alone; first and last are
    // both inclusive, hence the + 1.
    QObject::connect(window->rows, &QAbstractItemModel::rowsInserted, window.get(),
                     [&](const QModelIndex&, int first, int last) {
                         if (firstInsert == 0)
                             firstInsert = last - first + 1;
                     });
    window->lstfenlei->setCurrentRow(1);
    window->lstfenleiClick();
    waitIdle();
    ASSERT_EQ(window->rows->rowCount(), kListed);
    EXPECT_EQ(firstInsert, 8); // the order's top, before the rest was sorted
    EXPECT_EQ(window->lblall->text(), QString::number(kListed));
    // The bar runs over row indexes, so 12 rows end at 11. It must cover the whole result, not the
    // 8 early rows.
    EXPECT_EQ(window->pb1->maximum(), kListed - 1);
    EXPECT_EQ(window->pb1->value(), kListed - 1);
    const QStringList published = column(2);
    // The times are written at a fixed width, so descending text order is also newest first.
    EXPECT_TRUE(std::is_sorted(published.begin(), published.end(), std::greater<>()));
    const QStringList numbers = captions();
    // Numbering has to run on across the join: the early rows take 0 to 7 and the rest 8 to 11,
    // with no restart and no repeat.
    for (int i = 0; i < kListed; ++i)
        ASSERT_EQ(numbers[i], QString::number(i));

    window->lvweixinColumnClick(1); // "标题" ascending, as text
    waitIdle();
    const QStringList titles = column(1);
    ASSERT_EQ(titles.size(), kListed);
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));

    port.messages.clear();
    window->btndown->click();
    waitIdle();
    // An assertion rather than an expectation, because back() on an empty list is undefined.
    // Either closing notice will do, since what matters here is that the batch ran to its end.
    ASSERT_FALSE(port.messages.empty());
    EXPECT_TRUE(port.messages.back().text.startsWith(QStringLiteral("下载完毕"))
                || port.messages.back().text == QStringLiteral("恭喜下载完毕！"))
        << port.messages.back().text.toStdString();
    // Rows that arrived after the early ones must be marked too; a batch that knew only the first
    // 8 would leave 4 unmarked.
    EXPECT_EQ(column(6).count(kListedStatus), 0);
    EXPECT_EQ(window->pb1->value(), window->pb1->maximum());
}

TEST_F(ActionsTest, KeepTodayRemovesOtherRowsAndKeepsNumbers)
{
    // Listed newest first: 群三 (0), 群二 (1), 群一 (2).
    listAll({record(QStringLiteral("群一"), QStringLiteral("2026-12-12 补录于 2026-12-14"),
                    QStringLiteral("宝妈群")),
             record(QStringLiteral("群二"), QStringLiteral("2026-12-13 08:00:00"),
                    QStringLiteral("宝妈群")),
             record(QStringLiteral("群三"), QStringLiteral("今天 2026-12-14"),
                    QStringLiteral("宝妈群"))});
    // The clock stands at 2026-12-14. A row stays if its publish text holds that date anywhere: 群一
    // begins with the 12th but mentions the 14th, so it is kept.
    window->N6->trigger();
    waitIdle();
    EXPECT_EQ(column(1), (QStringList{QStringLiteral("群三"), QStringLiteral("群一")}));
    // Numbers are those given at listing and are not closed up, so removing 群二 leaves 0 and 2.
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("0"), QStringLiteral("2")}));
    EXPECT_EQ(window->lblall->text(), QStringLiteral("2"));

    // The date is taken from the clock when the command runs. A day later no remaining text holds
    // 2026-12-15, so the list empties.
    port.clock = port.clock.addDays(1);
    window->N6->trigger();
    waitIdle();
    EXPECT_EQ(window->rows->rowCount(), 0);
    EXPECT_EQ(window->lblall->text(), QStringLiteral("0"));
}

TEST_F(ActionsTest, GalleryPageIsNamedAfterTheLastCategory)
{
    listAll(
        {record(QStringLiteral("群一"), QStringLiteral("2026-12-14 09:00:00"),
                QStringLiteral("宝妈群"), QStringLiteral("北京"), image(QStringLiteral("a.png")))});
    // Listing every row chooses no category, so both the file name and the heading carry the
    // placeholder 未选择.
    window->N7->trigger();
    waitIdle();
    const QString unnamed = path(QStringLiteral("/Files/未选择list.html"));
    ASSERT_TRUE(QFile::exists(unnamed));
    EXPECT_EQ(port.opened, QStringList{unnamed});
    EXPECT_TRUE(readGbk(unnamed).startsWith(
        QStringLiteral("<meta charset=\"GB2312\"><h1>所属分类：未选择</h1><hr><br><div")));

    // A category click, then a keyword listing: the page still carries the category's name.
    QListWidget* list = window->lstfenlei;
    // A real mouse click, so the list's current row and its click handling both take part, as they
    // do for a user.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    waitIdle();
    window->edtci->setText(QStringLiteral("群"));
    window->btnall->click();
    waitIdle();
    window->N7->trigger();
    waitIdle();
    // Two pages have been opened by now, so the last one is checked. The keyword listing in
    // between must not reset the category's name.
    EXPECT_EQ(port.opened.last(), path(QStringLiteral("/Files/宝妈群list.html")));
    EXPECT_TRUE(readGbk(port.opened.last()).contains(image(QStringLiteral("a.png"))));
}

TEST_F(ActionsTest, FolderCommands)
{
    listAll({record(QStringLiteral("群一"), QStringLiteral("2026-12-14 09:00:00"),
                    QStringLiteral("宝妈群"))});
    window->btnopen->click();
    EXPECT_EQ(port.opened, QStringList{path(QStringLiteral("/Files"))});

    const QString kept = path(QStringLiteral("/Files/12-14 10.00.00/1.jpg"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("/Files/12-14 10.00.00"))));
    // Opening for writing creates an empty file, and the temporary closes it at the end of the
    // statement, so nothing holds it when the folder is cleared.
    QFile(kept).open(QIODevice::WriteOnly);

    // The answer must be in place before the trigger, because the question is asked and answered
    // within it; the checks follow without waitIdle().
    port.answers = {false}; // Cancel: files stay, the list empties anyway
    window->N5->trigger();
    ASSERT_EQ(port.questions.size(), 1u);
    EXPECT_EQ(port.questions[0].caption, QStringLiteral("警告"));
    EXPECT_EQ(port.questions[0].text, QStringLiteral("真的确认清除本地数据吗?"));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_EQ(window->rows->rowCount(), 0);
    EXPECT_EQ(window->lblall->text(), QStringLiteral("0"));

    port.answers = {true};
    window->N5->trigger();
    EXPECT_FALSE(QFile::exists(kept));
    // The batch's folder has to go along with its image; nothing may be left behind under Files.
    EXPECT_TRUE(QDir(path(QStringLiteral("/Files"))).isEmpty());
    EXPECT_TRUE(port.errors.empty());
}

// Makes the entries of folder undeletable, or deletable again: immutable where the file system
// allows it (root can delete anything else), read-only for anyone else.
static bool setFolderLocked(const QString& folder, bool locked)
{
    // A chattr that is absent or refused gives a non-zero result and so reads as false, which lets
    // the caller skip its test.
    if (::geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"),
                                 {locked ? QStringLiteral("+i") : QStringLiteral("-i"), folder})
               == 0;
    // A folder without write permission can still be listed and entered, but its entries can be
    // neither removed nor added to. That is enough, since deleting a file needs write access to
    // its folder, not to the file.
    return QFile::setPermissions(folder,
                                 locked ? QFile::ReadOwner | QFile::ExeOwner
                                        : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ActionsTest, ClearingFilesItCannotDeleteNamesTheFirstAndTheirCount)
{
    listAll({record(QStringLiteral("群一"), QStringLiteral("2026-12-14 09:00:00"),
                    QStringLiteral("宝妈群"))});
    const QString gone = path(QStringLiteral("/Files/12-14 09.00.00/1.jpg"));
    const QString locked = path(QStringLiteral("/Files/12-14 10.00.00"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("/Files/12-14 09.00.00"))));
    ASSERT_TRUE(QDir().mkpath(locked));
    for (const QString& file :
         {gone, locked + QStringLiteral("/1.jpg"), locked + QStringLiteral("/2.jpg")})
        ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    if (!setFolderLocked(locked, true))
        GTEST_SKIP() << "no way to make a file undeletable here";
    // The lock may be reported as set and still not hold, so this tries to create a file in the
    // folder. If that succeeds, the test below would prove nothing and is skipped.
    const bool holds = !QFile(locked + QStringLiteral("/probe")).open(QIODevice::WriteOnly);
    // A shared_ptr runs its deleter even for a null pointer, so the folder is unlocked however the
    // test ends, be it by a failed assertion or a skip. It must therefore stand before the skip
    // below; a folder left locked could not be cleaned up.
    std::shared_ptr<void> unlock(nullptr, [&](void*) { setFolderLocked(locked, false); });
    if (!holds)
        GTEST_SKIP() << "the folder could not be made undeletable";

    port.answers = {true};
    window->N5->trigger();
    // The files in the locked folder are the ones left, not the folder that holds them.
    ASSERT_EQ(port.errors.size(), 1u);
    // The count is 2, for 1.jpg and 2.jpg: the locked folder also remains but is not counted. The
    // file named is the first in name order.
    EXPECT_EQ(
        port.errors[0].text,
        QStringLiteral("有 2 个文件无法删除，第一个：%1").arg(locked + QStringLiteral("/1.jpg")))
        << port.errors[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(QFile::exists(locked + QStringLiteral("/2.jpg")));
    // The list and its total are emptied even when files remain, just as when the question is
    // answered with Cancel.
    EXPECT_EQ(window->rows->rowCount(), 0);
    EXPECT_EQ(window->lblall->text(), QStringLiteral("0"));
}

// Listed by publish time, as text, descending: 甲 丙 乙 Abc (numbers 0-3); by title ascending
// Abc 丙 甲 乙; today (2026-12-14) keeps 丙 乙, numbered 1 and 2.
class OrderedActionsTest : public ActionsTest {
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        // Written in a different order from the listing. Descending by character code, 发 (U+53D1)
        // comes before 今 (U+4ECA), and both before the digits, which puts 甲 first and 丙 second.
        // The image addresses bring in markup characters, non-ASCII text and a missing picture.
        listAll({record(QStringLiteral("丙群"), QStringLiteral("今天 2026-12-14"),
                        QStringLiteral("宝妈群"), QStringLiteral("北京"),
                        image(QStringLiteral("c.png"))),
                 record(QStringLiteral("甲群"), QStringLiteral("发布于 2026-12-13"),
                        QStringLiteral("宝妈群"), QStringLiteral("北京"),
                        image(QStringLiteral("a.png?x=\"1\"&y=<2>"))),
                 record(QStringLiteral("乙群"), QStringLiteral("2026-12-14 07:00:00"),
                        QStringLiteral("宝妈群"), QStringLiteral("北京"),
                        image(QStringLiteral("missing.png"))),
                 record(QStringLiteral("Abc群"), QStringLiteral("2026-12-12 07:00:00"),
                        QStringLiteral("宝妈群"), QStringLiteral("北京"),
                        image(QStringLiteral("b.png?名=群•")))});
    }

    void sortByTitle()
    {
        // The first header click in a fresh window sorts ascending. Titles compare in GBK order,
        // where 甲 (BCD7) precedes 乙 (D2D2); by Unicode value 乙 would come first.
        window->lvweixin->horizontalHeader()->sectionClicked(1);
        waitIdle();
        ASSERT_EQ(column(1), (QStringList{QStringLiteral("Abc群"), QStringLiteral("丙群"),
                                          QStringLiteral("甲群"), QStringLiteral("乙群")}));
        ASSERT_EQ(captions(), (QStringList{QStringLiteral("3"), QStringLiteral("1"),
                                           QStringLiteral("0"), QStringLiteral("2")}));
    }

    void keepToday()
    {
        window->N6->trigger();
        waitIdle();
        // Holds both straight after listing and after sortByTitle(), since 丙 stands before 乙 in
        // either order. 丙群 stays because its text contains the date after 今天.
        ASSERT_EQ(column(1), (QStringList{QStringLiteral("丙群"), QStringLiteral("乙群")}));
        ASSERT_EQ(captions(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        ASSERT_EQ(window->lblall->text(), QStringLiteral("2"));
    }

    // The served pictures hold no QR code, so a saved row reads "无二维码".
    static inline const QString kSavedNoCode = QStringLiteral("无二维码");

    // The batch saved the image of the row at each position, whatever its number.
    void expectBatch(const QStringList& served)
    {
        // served names, for each list position, the picture expected there, with an empty string
        // for a row whose download fails. After sortByTitle() the top row has the number 3 but
        // must be saved as 1.jpg.
        const QStringList batches = batchFolders();
        ASSERT_EQ(batches.size(), 1);
        const QString batch = path(QStringLiteral("/Files/")) + batches[0];
        QStringList statuses;
        for (int i = 0; i < served.size(); ++i) {
            const QString saved = batch + QStringLiteral("/%1.jpg").arg(i + 1);
            if (served[i].isEmpty()) {
                EXPECT_FALSE(QFile::exists(saved)) << i;
                statuses << QStringLiteral("失败");
                continue;
            }
            EXPECT_EQ(readBytes(saved), readBytes(server.folder() + QLatin1Char('/') + served[i]))
                << i;
            statuses << kSavedNoCode;
        }
        EXPECT_EQ(column(6), statuses);
        EXPECT_EQ(window->lblshengyu->text(), QStringLiteral("0"));
        EXPECT_EQ(window->lblall->text(), QString::number(served.size()));
    }

    // The page written is byte for byte the page of the list as it stands.
    void expectGallery()
    {
        // The file name depends only on the category, so a second call in the same test rewrites
        // the same page. The exact check on opened paths below means the caller must clear
        // port.opened between calls.
        window->N7->trigger();
        waitIdle();
        const QString page = path(QStringLiteral("/Files/未选择list.html"));
        ASSERT_EQ(port.opened, QStringList{page});
        const QString expected = path(QStringLiteral("/expected.html"));
        // The expected page is built from the addresses as the list shows them now, in their
        // current order, and goes through a GBK writer so that the comparison is of encoded bytes.
        // It lies outside Files, away from the window's own output.
        ASSERT_TRUE(
            base::writeGbkLines(expected, wholeGalleryPage(QStringLiteral("未选择"), column(5),
                                                           QString::fromUtf8(ImageHost)))
                .has_value());
        EXPECT_EQ(readBytes(page), readBytes(expected));
    }

    static QByteArray readBytes(const QString& file)
    {
        // A file that cannot be opened yields a visible marker instead of empty bytes, so a
        // failure message tells a missing file from an empty one.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
};

TEST_F(OrderedActionsTest, DownloadAfterSortTakesRowsWhereTheyStandAndStatusesFollowTheRows)
{
    sortByTitle();
    window->btndown->click();
    waitIdle();
    // In title order the rows are Abc, 丙, 甲 and 乙, whose addresses lead to b.png, c.png, a.png and
    // the missing picture.
    expectBatch(
        {QStringLiteral("b.png"), QStringLiteral("c.png"), QStringLiteral("a.png"), QString()});

    // Sorted by "状态" (the direction flips: descending; 无 comes after 失 in GBK), each status
    // stays with its row.
    window->lvweixin->horizontalHeader()->sectionClicked(6);
    waitIdle();
    EXPECT_EQ(column(6),
              (QStringList{kSavedNoCode, kSavedNoCode, kSavedNoCode, QStringLiteral("失败")}));
    // Rows with equal statuses keep the order they had, even though the sort is descending: Abc, 丙
    // and 甲 stay as the title sort left them, and the failed 乙 comes last.
    EXPECT_EQ(column(1), (QStringList{QStringLiteral("Abc群"), QStringLiteral("丙群"),
                                      QStringLiteral("甲群"), QStringLiteral("乙群")}));
}

TEST_F(OrderedActionsTest, DownloadAfterTodayFilter)
{
    keepToday();
    window->btndown->click();
    waitIdle();
    // Only the two rows kept are downloaded, and the positions count from the shortened list: 丙
    // becomes 1.jpg, while 乙 fails and leaves no 2.jpg.
    expectBatch({QStringLiteral("c.png"), QString()});
}

TEST_F(OrderedActionsTest, GalleryPageAfterSortAndAfterTodayFilter)
{
    sortByTitle();
    expectGallery();
    port.opened.clear();
    // The filter is applied to the sorted list, so the second page must show two rows, with
    // nothing left over from the longer page it replaces.
    keepToday();
    expectGallery();
}
