/*
 * Covers the main window from first show to close: start-up with good, missing and broken data
 * files, the close question, Enter in the keyword box, box captions and the fit of the totals.
 * Each test writes its input files before openWindow(), because the window reads them while it
 * starts. Clicks and keys start work that goes on after they return, so waitIdle() comes before
 * the rows are checked. The fixture's port records boxes and navigations instead of showing them,
 * and hands out the answers a test has queued.
 */
#include "tests/app/windowfixture.h"

#include "app/settings.h"
#include "app/widgets/designunits.h"
#include "listing/resultmodel.h"
#include "tests/support/erweima.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <thread>

TEST_F(WindowTest, StartsWithCategoriesAnnouncementAndPreviewWidth)
{
    writeCategories(
        {QStringLiteral("红包福利群"), QStringLiteral("宝妈群"), QStringLiteral("兼职群")});
    writeDatabase({record(QStringLiteral("群一"), QStringLiteral("2026-12-13 08:00:00"),
                          QStringLiteral("宝妈群"))});
    Tfrmsaoma& w = openWindow();

    // Stops the test on a wrong count, since item() returns null for a row that does not exist and
    // is dereferenced below.
    ASSERT_EQ(w.lstfenlei->count(), 3);
    EXPECT_EQ(w.lstfenlei->item(0)->text(), QStringLiteral("红包福利群"));
    EXPECT_EQ(w.lstfenlei->item(2)->text(), QStringLiteral("兼职群"));
    // The preview is design(286) less two edges of design(2), 229 - 4 = 225 pixels, and the label
    // shows 2 less: 223.
    EXPECT_EQ(w.lblkuan->text(), QStringLiteral("223"));
    EXPECT_EQ(w.lblfenlei->text(), QStringLiteral("未选择"));
    EXPECT_EQ(w.edtci->text(), QStringLiteral("包"));
    EXPECT_TRUE(QDir(path(QStringLiteral("/Files"))).exists());
    // Calling front() on an empty container is undefined, hence the ASSERT. The announcement has
    // to be the very first navigation.
    ASSERT_FALSE(port.navigations.empty());
    EXPECT_EQ(port.navigations.front().first, QStringLiteral("embdwb1"));
    EXPECT_EQ(port.navigations.front().second, QUrl(QString::fromUtf8(AnnouncementUrl)));
    EXPECT_TRUE(port.errors.empty());
    EXPECT_TRUE(w.con1.isOpen());
}

TEST_F(WindowTest, MissingCategoryFileIsReportedAndStartUpGoesOn)
{
    // A valid empty database leaves the absent category file as the only thing to report, so
    // exactly one error is expected.
    writeDatabase({});
    Tfrmsaoma& w = openWindow();

    ASSERT_EQ(port.errors.size(), 1u);
    EXPECT_TRUE(port.errors[0].text.contains(QStringLiteral("list.txt")));
    EXPECT_EQ(w.lstfenlei->count(), 0);
    EXPECT_EQ(w.lblkuan->text(), QStringLiteral("223"));
}

// A database that cannot be opened is reported at the first show; each listing tries again
// and works once the file is there.
TEST_F(WindowTest, BadDatabaseIsReportedAndReopenedLater)
{
    struct Case {
        const char* name;
        QByteArray content; // empty: no file at all
    };
    const Case cases[] = {
        {"missing", {}},
        {"corrupt", QByteArray(9000, '\x5a')},
        {"text", QByteArray("not an access file\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pass before ended by writing a good database, which would otherwise still be there
        // for this one.
        QFile::remove(path(QStringLiteral("/data/data.mdb")));
        if (!c.content.isEmpty()) {
            QFile file(path(QStringLiteral("/data/data.mdb")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        writeCategories({QStringLiteral("宝妈群")});
        // The port outlives each window, so the errors of the last pass would spoil the counts of
        // 1 and 2 below.
        port.errors.clear();
        Tfrmsaoma& w = openWindow();
        ASSERT_EQ(port.errors.size(), 1u);
        EXPECT_TRUE(port.errors[0].text.startsWith(QStringLiteral("数据库")))
            << port.errors[0].text.toStdString();

        w.edtci->setText(QStringLiteral("群"));
        w.btnall->click();
        waitIdle();
        // The first error came from the show, the second from this listing's own attempt to open
        // the file. The button must be enabled again even though the listing failed.
        EXPECT_EQ(port.errors.size(), 2u);
        EXPECT_TRUE(w.btn4->isEnabled());
        EXPECT_EQ(w.rows->rowCount(), 0);

        // The file is replaced under the open window; the next click has to pick it up with no
        // restart and no third error.
        writeDatabase({record(QStringLiteral("群一"), QStringLiteral("2026-12-13 08:00:00"),
                              QStringLiteral("宝妈群"))});
        w.btnall->click();
        waitIdle();
        EXPECT_EQ(port.errors.size(), 2u);
        EXPECT_EQ(captions(), QStringList{QStringLiteral("0")});
        // Destroys the window that w refers to, so that no earlier window is around when the next
        // pass removes the file.
        window.reset();
    }
}

TEST_F(WindowTest, CloseAsksAndNoKeepsTheWindow)
{
    writeCategories({});
    writeDatabase({});
    Tfrmsaoma& w = openWindow();

    // One queued answer serves one question; a refusal makes close() return false and leaves the
    // window visible.
    port.answers = {false};
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(port.questions.size(), 1u);
    EXPECT_EQ(port.questions[0].caption, QStringLiteral("执行确认"));
    EXPECT_EQ(port.questions[0].text, QStringLiteral("您要关闭吗？"));

    port.answers = {true};
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(WindowTest, EnterRunsOneSearchEvenWhileSearchIsDisabled)
{
    writeCategories({});
    writeDatabase({record(QStringLiteral("群一"), QStringLiteral("2026-12-13 08:00:00"),
                          QStringLiteral("宝妈群"))});
    Tfrmsaoma& w = openWindow();
    w.edtci->setText(QString());
    // click() on a disabled button does nothing, so Enter has to reach the search by another way
    // than pressing this button.
    w.btnall->setEnabled(false);
    QTest::keyClick(w.edtci, Qt::Key_Return);
    waitIdle();

    EXPECT_EQ(captions(), QStringList{QStringLiteral("0")});
    // A count of exactly 1 catches a key press that is handled twice and starts two searches.
    EXPECT_EQ(
        port.messageTexts().count(QStringLiteral(
            "正在拉取【青柚云图】三天内所有数据，等待时间稍长点，耐心等待，勿进行其他操作！")),
        1);
}

// A notice names the application title, and later error boxes carry it as their caption.
TEST_F(WindowTest, NoticeCaptionBecomesTheApplicationTitle)
{
    writeCategories({});
    writeDatabase({});
    Tfrmsaoma& w = openWindow();
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("群码"));
    w.ShowNotice(QStringLiteral("提示信息"), QStringLiteral("你好"));
    // ShowError is given no caption, so the one recorded shows the title that the notice before it
    // left behind.
    w.ShowError(QStringLiteral("出错了"));
    ASSERT_EQ(port.errors.size(), 1u);
    EXPECT_EQ(port.errors[0].caption, QStringLiteral("提示信息"));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("提示信息"));

    // The free helper works from another thread too: the box opens on the UI thread.
    bool onUiThread = false;
    port.onMessage = [&](const FakePort::Box&) {
        onUiThread = QThread::currentThread() == w.thread();
    };
    std::thread worker([] { ShowNotice(QStringLiteral("警告"), QStringLiteral("来自后台")); });
    // Waiting here runs the event loop, which the UI thread needs to open the box; joining first
    // would stop that loop while the worker may still need it. The size is 2 because the notice
    // above was the first message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return port.messages.size() == 2; }, 5000));
    worker.join();
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("警告"));
}

// A table that lacks one of the six fields is reported, not listed with gaps.
TEST_F(WindowTest, TableWithoutAFieldIsReported)
{
    writeCategories({});
    {
        auto columns = jet4::erweimaColumns();
        columns.pop_back(); // no wxqyuan
        auto writer = jet4::TableWriter::create(
            path(QStringLiteral("/data/data.mdb")).toStdString(), "erweima", columns);
        ASSERT_TRUE(writer.has_value());
        // The row has no value for wxqyuan, to match the shortened column list.
        ASSERT_TRUE(
            (*writer)->addRow({"1", "群一", "2026-12-14", "宝妈群", "北京", "http://x/a.png"}));
        ASSERT_TRUE((*writer)->finish());
    }
    Tfrmsaoma& w = openWindow();
    w.edtci->setText(QString());
    w.btnall->click();
    waitIdle();
    // One error over start-up and listing together: the file opens, and only the missing column is
    // reported.
    ASSERT_EQ(port.errors.size(), 1u);
    EXPECT_EQ(port.errors[0].text, QStringLiteral("数据库表 erweima 中没有列：wxqyuan"));
    EXPECT_EQ(w.rows->rowCount(), 0);
    EXPECT_TRUE(w.btn4->isEnabled());
}

// Totals up to eight digits stay readable in their places, short of what stands beside them.
TEST_F(WindowTest, TotalsOfEightDigitsFitBesideTheirCaptions)
{
    writeCategories({});
    writeDatabase({});
    Tfrmsaoma& w = openWindow();
    QLabel* downloadCaption = nullptr;
    // The caption is found by its text, and gives the edge that the first total must not reach.
    for (QLabel* label : w.pnlcanshu->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("下载："))
            downloadCaption = label;
    }
    ASSERT_NE(downloadCaption, nullptr);
    struct Case {
        FitLabel* label;
        QPoint at;
        int nextLeft; // where the caption or button to its right begins
    };
    // Places are given as drawn and scaled by design(), which takes four fifths: 792 becomes 634
    // and 24 becomes 19.
    const Case cases[] = {{w.lblall, QPoint(design(792), design(24)), downloadCaption->x()},
                          {w.lblshengyu, QPoint(design(892), design(24)), w.btndown->x()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label->objectName().toStdString());
        // Starts above any size the label uses, so the first comparison passes; after that, longer
        // texts may keep or reduce the size but not raise it.
        int previousSize = 100;
        for (const QString& text : {QStringLiteral("0"), QStringLiteral("16913"),
                                    QStringLiteral("1000000"), QStringLiteral("13400000")}) {
            c.label->setFittedText(text);
            EXPECT_EQ(c.label->text(), text);
            // Only the font gives way to a longer number; the label stays where it was drawn.
            EXPECT_EQ(c.label->pos(), c.at);
            EXPECT_LT(c.label->geometry().right(), c.nextLeft);
            EXPECT_LE(QFontMetrics(c.label->font()).horizontalAdvance(text),
                      c.label->contentsRect().width())
                << text.toStdString();
            // The lower limit is half the design size of 18: design(9) is 7 pixels, against 14 for
            // the full size.
            EXPECT_GE(c.label->font().pixelSize(), design(9)) << text.toStdString();
            EXPECT_LE(c.label->font().pixelSize(), previousSize);
            previousSize = c.label->font().pixelSize();
        }
        // Going from eight digits back to one shows that each fit starts from the design size, not
        // from the last reduced one.
        c.label->setFittedText(QStringLiteral("0"));
        EXPECT_EQ(c.label->font().pixelSize(), design(18)); // back to the design size
    }
}
