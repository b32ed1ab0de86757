// The window as a person meets it: keyboard, boxes that say what failed, accessible names, tool
// tips for cut-off cells, a progress bar that tells the truth, any working folder.
#include "tests/app/windowfixture.h"

#include "listing/resultmodel.h"
#include "tests/preview/imageserver.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <QToolTip>

namespace {

QString readGbk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QStringDecoder("GBK").decode(file.readAll());
}

} // namespace

class SurfaceTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        for (const char* name : {"a.png", "b.png"})
            ASSERT_TRUE(server.addPng(QString::fromLatin1(name), 40, 40));
    }

    QString image(const QString& name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.port()).arg(name);
    }

    // Three categories: 宝妈群 with two rows, 读书群 with one, 兼职群 with three.
    void openWithCategories()
    {
        writeCategories(
            {QStringLiteral("宝妈群"), QStringLiteral("读书群"), QStringLiteral("兼职群")});
        writeDatabase({record(QStringLiteral("妈一"), QStringLiteral("2026-12-14 09:00:00"),
                              QStringLiteral("宝妈群"), QStringLiteral("北京"),
                              image(QStringLiteral("a.png"))),
                       record(QStringLiteral("妈二"), QStringLiteral("2026-12-13 09:00:00"),
                              QStringLiteral("宝妈群"), QStringLiteral("北京"),
                              image(QStringLiteral("b.png"))),
                       record(QStringLiteral("书一"), QStringLiteral("2026-12-14 08:00:00"),
                              QStringLiteral("读书群")),
                       record(QStringLiteral("兼一"), QStringLiteral("2026-12-14 07:00:00"),
                              QStringLiteral("兼职群")),
                       record(QStringLiteral("兼二"), QStringLiteral("2026-12-12 07:00:00"),
                              QStringLiteral("兼职群")),
                       record(QStringLiteral("兼三"), QStringLiteral("2026-12-11 07:00:00"),
                              QStringLiteral("兼职群"))});
        openWindow();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    ImageServer server;
};

// A category reached with the keyboard is listed as a clicked one is, and the highlight always
// sits on the category listed.
TEST_F(SurfaceTest, KeyboardInTheCategoryListStartsItsListing)
{
    openWithCategories();
    CategoryList* list = window->lstfenlei;
    list->setFocus();
    list->setCurrentRow(1); // selected without a listing, as a program may do
    struct Step {
        Qt::Key key;
        const char* listed;
        int rows;
    };
    const Step steps[] = {{Qt::Key_Up, "宝妈群", 2},       {Qt::Key_Down, "读书群", 1},
                          {Qt::Key_End, "兼职群", 3},      {Qt::Key_Home, "宝妈群", 2},
                          {Qt::Key_PageDown, "兼职群", 3}, {Qt::Key_Up, "读书群", 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.listed);
        QTest::keyClick(list, step.key);
        waitIdle();
        EXPECT_EQ(window->lblfenlei->text(), QString::fromUtf8(step.listed));
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(list->currentItem()->text(), QString::fromUtf8(step.listed));
        EXPECT_EQ(window->rows->rowCount(), step.rows);
        EXPECT_EQ(column(3), QStringList(step.rows, QString::fromUtf8(step.listed)));
    }

    // Return, keypad Enter and Space list the current category again, after another listing.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)},
          std::pair{Qt::Key_Space, Qt::KeyboardModifiers()}}) {
        window->btn4->click();
        waitIdle();
        ASSERT_EQ(window->rows->rowCount(), 3); // today's rows
        QTest::keyClick(list, key, modifiers);
        waitIdle();
        EXPECT_EQ(column(3), QStringList(1, QStringLiteral("读书群"))) << key;
    }
}

TEST_F(SurfaceTest, KeyboardInTheResultListPreviewsTheRowReached)
{
    openWithCategories();
    window->lstfenlei->setCurrentRow(0);
    window->lstfenleiClick();
    waitIdle();
    ASSERT_EQ(window->rows->rowCount(), 2);
    ResultView* view = window->lvweixin;
    view->setFocus();
    view->setCurrentIndex(window->rows->index(0, 1));
    const QString preview = path(QStringLiteral("/data/yulan.html"));
    for (const auto& [key, row] : {std::pair{Qt::Key_Down, 1}, std::pair{Qt::Key_Up, 0},
                                   std::pair{Qt::Key_End, 1}, std::pair{Qt::Key_Home, 0}}) {
        SCOPED_TRACE(row);
        port.navigations.clear();
        QTest::keyClick(view, key);
        ASSERT_EQ(port.navigations.size(), 1u);
        EXPECT_EQ(port.navigations.back().first, QStringLiteral("wb2"));
        EXPECT_TRUE(readGbk(preview).contains(window->rows->text(row, 5)))
            << readGbk(preview).toStdString();
    }
    // A key that does not move the current row previews nothing.
    port.navigations.clear();
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_TRUE(port.navigations.empty());
}

// Tab visits the controls in reading order and leaves the result list in one press.
TEST_F(SurfaceTest, TabWalksTheControlsInOrderAndLeavesTheList)
{
    openWithCategories();
    listEveryRow();
    ASSERT_GT(window->rows->rowCount(), 0);
    window->edtci->setFocus();
    const QList<QWidget*> expected = {window->edtci,    window->btnall,  window->btn4,
                                      window->btndown,  window->btnopen, window->lstfenlei,
                                      window->lvweixin, window->edtci};
    QList<QWidget*> visited = {QApplication::focusWidget()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, expected);

    // Backwards the same way, and a disabled button is passed over.
    window->btndown->setEnabled(false);
    QList<QWidget*> back = {QApplication::focusWidget()};
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back.append(QApplication::focusWidget());
    }
    EXPECT_EQ(back,
              (QList<QWidget*>{window->edtci, window->lvweixin, window->lstfenlei, window->btnopen,
                               window->btn4, window->btnall, window->edtci, window->lvweixin}));
}

// Tabbed into with nothing picked, the first arrow press reaches the first row of either list.
TEST_F(SurfaceTest, TabbedIntoAListTheFirstArrowReachesItsFirstRow)
{
    openWithCategories();
    window->btnopen->setFocus();
    QTest::keyClick(window->btnopen, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->lstfenlei);
    QTest::keyClick(window->lstfenlei, Qt::Key_Down);
    waitIdle();
    EXPECT_EQ(window->lblfenlei->text(), QStringLiteral("宝妈群"));
    ASSERT_EQ(window->rows->rowCount(), 2);

    QTest::keyClick(window->lstfenlei, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->lvweixin);
    port.navigations.clear();
    QTest::keyClick(window->lvweixin, Qt::Key_Down);
    ASSERT_EQ(port.navigations.size(), 1u);
    EXPECT_TRUE(
        readGbk(path(QStringLiteral("/data/yulan.html"))).contains(window->rows->text(0, 5)));
}

TEST_F(SurfaceTest, FocusedButtonIsMarked)
{
    openWithCategories();
    for (QPushButton* button : {window->btnall, window->btn4, window->btndown, window->btnopen}) {
        SCOPED_TRACE(button->text().toStdString());
        window->edtci->setFocus();
        const QImage plain = button->grab().toImage();
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());
        const QImage focused = button->grab().toImage();
        // The mark runs round the button: its border pixels change colour.
        int changedBorder = 0;
        for (int x = 0; x < plain.width(); ++x)
            changedBorder += plain.pixel(x, 1) != focused.pixel(x, 1);
        EXPECT_GT(changedBorder, plain.width() / 2);
    }
}

// The batch counts its own rows: the bar ends full after a keyword listing of more rows than the
// category before it, and after the today filter removed some.
TEST_F(SurfaceTest, ProgressBarIsFullWhenTheBatchEnds)
{
    openWithCategories();
    window->lstfenlei->setCurrentRow(1);
    window->lstfenleiClick();
    waitIdle();
    ASSERT_EQ(window->rows->rowCount(), 1); // the bar's range is now that listing's
    listEveryRow();
    ASSERT_EQ(window->rows->rowCount(), 6);

    const auto downloadAndCheck = [&](int rows) {
        int lowest = -1;
        window->btndown->click();
        // Part way through the bar is not yet full.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->lblshengyu->text() == QString::number(rows - 2); }, 20000));
        lowest = window->pb1->value();
        EXPECT_LT(lowest, window->pb1->maximum());
        waitIdle();
        EXPECT_EQ(window->pb1->maximum(), rows);
        EXPECT_EQ(window->pb1->value(), rows);
    };
    downloadAndCheck(6);

    window->N6->trigger(); // 2026-12-14: three rows stay
    waitIdle();
    ASSERT_EQ(window->rows->rowCount(), 3);
    downloadAndCheck(3);
}

TEST_F(SurfaceTest, FailedOpenerIsReportedWithThePath)
{
    openWithCategories();
    port.openFails = true;
    window->btnopen->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.errors.empty(); }, 5000));
    EXPECT_EQ(port.errors.back().text,
              QStringLiteral("无法打开：") + path(QStringLiteral("/Files")));

    // The folder after a batch, and the gallery page.
    window->lstfenlei->setCurrentRow(0);
    window->lstfenleiClick();
    waitIdle();
    port.errors.clear();
    window->btndown->click();
    waitIdle();
    ASSERT_EQ(port.opened.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.errors.size() == 1; }, 5000));
    EXPECT_EQ(port.errors.back().text, QStringLiteral("无法打开：") + port.opened.back());

    window->N7->trigger();
    waitIdle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.errors.size() == 2; }, 5000));
    EXPECT_EQ(port.errors.back().text,
              QStringLiteral("无法打开：") + path(QStringLiteral("/Files/宝妈群list.html")));

    // An opener that works says nothing.
    port.openFails = false;
    window->btnopen->click();
    QCoreApplication::sendPostedEvents(); // a failure is queued as soon as the opener is asked
    EXPECT_EQ(port.errors.size(), 2u);

    // A failure told once the window is closing, or gone, has nobody to tell.
    port.openFails = true;
    window->btnopen->click();
    port.defaultAnswer = true;
    window->close();
    window->btnopen->click();
    window.reset();
    QCoreApplication::sendPostedEvents(); // the failures told meanwhile
    EXPECT_EQ(port.errors.size(), 2u);
}

TEST_F(SurfaceTest, ControlsHaveAccessibleNames)
{
    openWithCategories();
    const std::pair<QWidget*, const char*> named[] = {
        {window->edtci, "输入关键词"},  {window->btnall, "搜索"},      {window->btn4, "今日全部"},
        {window->btndown, "下载"},      {window->btnopen, "打开目录"}, {window->lstfenlei, "分类"},
        {window->lvweixin, "结果列表"}, {window->pb1, "进度"},         {window->wb2, "二维码预览"},
        {window->embdwb1, "公告"}};
    for (const auto& [widget, name] : named) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(face, nullptr) << name;
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(name));
    }
}

TEST_F(SurfaceTest, CutOffCellsShowTheirWholeTextAsToolTip)
{
    const QString longTitle =
        QStringLiteral("宝妈交流群每日福利红包不断欢迎各位宝妈进群交流育儿心得");
    const QString longSource = QStringLiteral("一个名字很长很长很长的群站");
    writeCategories({QStringLiteral("宝妈群")});
    ErweimaRecord cut = record(longTitle, QStringLiteral("2026-12-14 09:00:00"),
                               QStringLiteral("宝妈群"), QStringLiteral("北京"),
                               image(QStringLiteral("a.png")) + QStringLiteral("?size=large"));
    cut.yuan = longSource;
    writeDatabase({cut, record(QStringLiteral("短"), QStringLiteral("2026-12-13"),
                               QStringLiteral("宝妈群"))});
    openWindow();
    listEveryRow();
    ASSERT_EQ(window->rows->rowCount(), 2);

    ResultView* view = window->lvweixin;
    const auto tipAt = [&](int row, int column) {
        return view->toolTipAt(view->visualRect(window->rows->index(row, column)).center());
    };
    EXPECT_EQ(tipAt(0, 1), longTitle);
    EXPECT_EQ(tipAt(0, 2), QStringLiteral("2026-12-14 09:00:00"));
    EXPECT_EQ(tipAt(0, 5), image(QStringLiteral("a.png")) + QStringLiteral("?size=large"));
    EXPECT_EQ(tipAt(0, 7), longSource);
    // Cells that fit have none.
    EXPECT_EQ(tipAt(1, 1), QString());
    EXPECT_EQ(tipAt(1, 2), QString());
    EXPECT_EQ(tipAt(0, 0), QString());
    // A wide enough column no longer cuts the title.
    view->setColumnWidth(1, 900);
    EXPECT_EQ(tipAt(0, 1), QString());
    // The status cell keeps its own tip, the QR code's text, though its text fits.
    ASSERT_TRUE(window->rows->setStatus(1, QStringLiteral("OK！"),
                                        QStringLiteral("https://weixin.qq.com/g/TIP")));
    EXPECT_EQ(tipAt(1, 6), QStringLiteral("https://weixin.qq.com/g/TIP"));

    // The real tool tip event shows it.
    QHelpEvent help(
        QEvent::ToolTip, view->visualRect(window->rows->index(0, 7)).center(),
        view->viewport()->mapToGlobal(view->visualRect(window->rows->index(0, 7)).center()));
    QApplication::sendEvent(view->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), longSource);
}

// Folder names that a connection string must quote.
TEST_F(SurfaceTest, WorkingFolderWithQuotesOrSemicolonOpensItsDatabase)
{
    for (const char* name : {"a;b", "it's", "say \"hi\"", "all;'\" of them", " padded "}) {
        SCOPED_TRACE(name);
        const QString folder = path(QStringLiteral("/")) + QString::fromUtf8(name);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/data")));
        ASSERT_TRUE(QDir::setCurrent(folder));
        QFile categories(folder + QStringLiteral("/data/list.txt"));
        ASSERT_TRUE(categories.open(QIODevice::WriteOnly));
        categories.write(QStringEncoder("GBK").encode(QStringLiteral("宝妈群\r\n")));
        categories.close();
        window.reset();
        port.errors.clear();
        const QString error =
            writeErweimaDb(folder + QStringLiteral("/data/data.mdb"),
                           {record(QStringLiteral("群一"), QStringLiteral("2026-12-14"),
                                   QStringLiteral("宝妈群"))});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        openWindow();
        EXPECT_TRUE(port.errors.empty()) << port.errors.front().text.toStdString();
        EXPECT_TRUE(window->con1.isOpen());
        listEveryRow();
        EXPECT_EQ(window->rows->rowCount(), 1);
    }
}

// The today filter looks for the date in the publish time as the file keeps it: one-byte text,
// two-byte text (any character beyond Latin-1 makes the writer store the cell so), or empty.
TEST_F(SurfaceTest, TodayFilterFindsTheDateInEveryStoredForm)
{
    writeCategories({QStringLiteral("宝妈群")});
    writeDatabase({record(QStringLiteral("一字节"), QStringLiteral("2026-12-14 09:00:00"),
                          QStringLiteral("宝妈群")),
                   record(QStringLiteral("两字节"), QStringLiteral("发布于 2026-12-14 08:00"),
                          QStringLiteral("宝妈群")),
                   record(QStringLiteral("昨天"), QStringLiteral("2026-12-13 23:59:59"),
                          QStringLiteral("宝妈群")),
                   record(QStringLiteral("差一点"), QStringLiteral("2026-12-1 发布于 2026/12/14"),
                          QStringLiteral("宝妈群")),
                   record(QStringLiteral("空"), QString(), QStringLiteral("宝妈群"))});
    openWindow();
    listEveryRow();
    ASSERT_EQ(window->rows->rowCount(), 5);
    window->N6->trigger();
    waitIdle();
    QStringList kept = column(1);
    kept.sort();
    EXPECT_EQ(kept, (QStringList{QStringLiteral("一字节"), QStringLiteral("两字节")}));
    EXPECT_EQ(window->lblall->text(), QStringLiteral("2"));
}

namespace {

// Rows whose texts are made from their numbers, as many as the largest file holds.
class CountedRows : public QAbstractTableModel {
public:
    explicit CountedRows(int rows) : m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 8;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole
                   ? QVariant(QStringLiteral("%1:%2").arg(index.row()).arg(index.column()))
                   : QVariant();
    }

private:
    int m_rows;
};

} // namespace

// Row positions are computed: a list of 13,400,000 rows is placed, hit and scrolled like a short
// one.
TEST(ResultViewRows, ThirteenMillionRowsScrollAndHitLikeAFew)
{
    CountedRows rows(13'400'000);
    ResultView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows); // as the window has it
    view.resize(600, 400);
    view.setModel(&rows);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QModelIndex last = rows.index(rows.rowCount() - 1, 1);
    const QModelIndex middle = rows.index(6'700'001, 2);
    for (const QModelIndex& target : {last, middle, rows.index(0, 0)}) {
        SCOPED_TRACE(target.row());
        view.scrollTo(target);
        const QRect rect = view.visualRect(target);
        EXPECT_TRUE(view.viewport()->rect().contains(rect)) << rect.y();
        EXPECT_EQ(view.indexAt(rect.center()), target);
        EXPECT_EQ(rect.height(), ResultView::kRowHeight);
    }

    // The keyboard walks there too: End reaches the last row, Page Up a page above it.
    view.setFocus();
    view.setCurrentIndex(rows.index(0, 1));
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.currentIndex().row(), rows.rowCount() - 1);
    const int page = view.viewport()->height() / ResultView::kRowHeight;
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_EQ(view.currentIndex().row(), rows.rowCount() - 1 - page);
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex())));

    // A click selects the whole row under it.
    const QRect target = view.visualRect(view.currentIndex().siblingAtColumn(4));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, target.center());
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), rows.rowCount() - 1 - page);
}
