// The window as a screen reader reads it: the result list as a table of its rows, the values the
// window shows each with its caption, and the events that tell a client what changed.
#include "tests/app/windowfixture.h"

#include "listing/resultmodel.h"
#include "tests/preview/imageserver.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

const QStringList kHeaders = {QStringLiteral("Num"),      QStringLiteral("标题"),
                              QStringLiteral("发布时间"), QStringLiteral("类型"),
                              QStringLiteral("城市"),     QStringLiteral("二维码"),
                              QStringLiteral("状态"),     QStringLiteral("来源")};
constexpr int kStatus = 6;
const QString kNoStatus = QStringLiteral(" - "); // before a batch marks the row

// The child number of a cell: the header row comes first.
int childOf(int row, int column)
{
    return (row + 1) * 8 + column;
}

// What an accessibility client was told, kept past the event.
struct Heard {
    QAccessible::Event type;
    QObject* object;
    int child;
    QAccessible::Id id;
    int tableChange; // QAccessibleTableModelChangeEvent::ModelChangeType, or -1
};

std::vector<Heard> heard;

void hear(QAccessibleEvent* event)
{
    const int change =
        event->type() == QAccessible::TableModelChanged
            ? int(static_cast<QAccessibleTableModelChangeEvent*>(event)->modelChangeType())
            : -1;
    heard.push_back({event->type(), event->object(), event->child(),
                     event->object() ? 0 : event->uniqueId(), change});
}

QString nameOf(QAccessibleInterface* face)
{
    return face ? face->text(QAccessible::Name) : QStringLiteral("<none>");
}

} // namespace

// Four rows of 宝妈群 whose images, downloaded, are each marked differently; one of 读书群.
class AccessibilityTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        for (const char* name : {"a.png", "c.png"})
            ASSERT_EQ(QProcess::execute(QStringLiteral("qrencode"),
                                        {QStringLiteral("-o"),
                                         server.folder() + QLatin1Char('/') + QLatin1String(name),
                                         kGroup}),
                      0);
        ASSERT_TRUE(server.addPng(QStringLiteral("b.png"), 40, 40)); // no code in it
        writeCategories({QStringLiteral("宝妈群"), QStringLiteral("读书群")});
        const auto mom = [&](const char* title, const char* published, const char* image) {
            return record(QString::fromUtf8(title), QString::fromUtf8(published),
                          QStringLiteral("宝妈群"), QStringLiteral("北京"),
                          QStringLiteral("http://127.0.0.1:%1/%2")
                              .arg(server.port())
                              .arg(QLatin1String(image)));
        };
        writeDatabase({mom("妈一", "2026-12-14 09:00:00", "a.png"),
                       mom("妈二", "2026-12-14 08:00:00", "b.png"),
                       record(QStringLiteral("书一"), QStringLiteral("2026-12-14 08:30:00"),
                              QStringLiteral("读书群")),
                       mom("妈三", "2026-12-13 09:00:00", "missing.png"),
                       mom("妈四", "2026-12-12 09:00:00", "c.png")});
        openWindow();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        QAccessible::installUpdateHandler(nullptr);
        WindowTest::TearDown();
    }

    void listCategory(int row)
    {
        window->lstfenlei->setCurrentRow(row);
        window->lstfenleiClick();
        waitIdle();
    }

    QAccessibleInterface* list() const
    {
        return QAccessible::queryAccessibleInterface(window->lvweixin);
    }
    QAccessibleTableInterface* table() const { return list()->tableInterface(); }
    QString cellText(int row, int column) const { return nameOf(table()->cellAt(row, column)); }

    // Events flow only while accessibility is on: under the bus (see CMakeLists.txt), where it
    // must come on, not offscreen.
    static bool underBus() { return qEnvironmentVariableIsSet("QUNMA_ACCESSIBILITY_BUS"); }
    static bool accessibilityOn()
    {
        return QTest::qWaitFor([] { return QAccessible::isActive(); }, underBus() ? 10000 : 0);
    }

    const QString kGroup = QStringLiteral("https://weixin.qq.com/g/ACCESSIBLE01");
    ImageServer server;
};

TEST_F(AccessibilityTest, ResultListIsATableOfTheListedRows)
{
    listCategory(0);
    ASSERT_EQ(window->rows->rowCount(), 4);
    QAccessibleInterface* face = list();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Table);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("结果列表"));
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table()->rowCount(), 4);
    EXPECT_EQ(table()->columnCount(), 8);
    EXPECT_EQ(face->childCount(), 5 * 8); // the header row, then the rows

    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(table()->columnDescription(c), kHeaders[c]);
        QAccessibleInterface* header = face->child(c);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(header->text(QAccessible::Name), kHeaders[c]);
    }

    // The first and last rows, newest first, cell by cell as the list shows them.
    const QString images = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    const std::pair<int, QStringList> rows[] = {
        {0,
         {QStringLiteral("0"), QStringLiteral("妈一"), QStringLiteral("2026-12-14 09:00:00"),
          QStringLiteral("宝妈群"), QStringLiteral("北京"), images + QStringLiteral("a.png"),
          kNoStatus, QStringLiteral("示例群站")}},
        {3,
         {QStringLiteral("3"), QStringLiteral("妈四"), QStringLiteral("2026-12-12 09:00:00"),
          QStringLiteral("宝妈群"), QStringLiteral("北京"), images + QStringLiteral("c.png"),
          kNoStatus, QStringLiteral("示例群站")}}};
    for (const auto& [row, expected] : rows)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(cellText(row, c), expected[c]) << row << "," << c;
    EXPECT_EQ(table()->cellAt(4, 0), nullptr);
    EXPECT_EQ(table()->cellAt(0, 8), nullptr);

    // A cell knows its place, its header and its table, and is the same interface when asked
    // for again.
    QAccessibleInterface* cell = table()->cellAt(3, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(cell->parent(), face);
    EXPECT_EQ(face->indexOfChild(cell), childOf(3, 1));
    EXPECT_EQ(face->child(childOf(3, 1)), cell);
    QAccessibleTableCellInterface* place = cell->tableCellInterface();
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->rowIndex(), 3);
    EXPECT_EQ(place->columnIndex(), 1);
    ASSERT_EQ(place->columnHeaderCells().size(), 1);
    EXPECT_EQ(nameOf(place->columnHeaderCells().first()), QStringLiteral("标题"));
    EXPECT_EQ(place->table(), face);
    // The cell on screen is where the list draws it.
    const QRect drawn = window->lvweixin->visualRect(window->rows->index(3, 1));
    EXPECT_EQ(cell->rect().topLeft(), window->lvweixin->viewport()->mapToGlobal(drawn.topLeft()));
    EXPECT_EQ(face->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);

    // Another category: the same places read its rows.
    const QAccessible::Id lastRow = QAccessible::uniqueId(cell);
    listCategory(1);
    EXPECT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cellText(0, 1), QStringLiteral("书一"));
    EXPECT_EQ(table()->cellAt(3, 1), nullptr);
    QAccessibleInterface* gone = QAccessible::accessibleInterface(lastRow);
    EXPECT_TRUE(!gone || !gone->isValid()); // released, or reads as gone
}

// Cells are made only when asked for, and a bounded number are kept: asked for row by row down a
// long list, the early ones off screen go, those on screen and the last asked for stay.
TEST_F(AccessibilityTest, OnlyCellsAskedForAreKeptAndNotTooMany)
{
    std::vector<ErweimaRecord> many;
    for (int i = 0; i < 400; ++i)
        many.push_back(
            record(QStringLiteral("群%1").arg(i),
                   QStringLiteral("2026-11-%1 09:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                   QStringLiteral("读书群")));
    window.reset();
    writeDatabase(many);
    openWindow();
    listCategory(1);
    ASSERT_EQ(table()->rowCount(), 400);
    std::vector<QAccessible::Id> ids;
    for (int row = 0; row < 400; ++row)
        for (int column = 0; column < 8; ++column)
            ids.push_back(QAccessible::uniqueId(table()->cellAt(row, column)));
    const auto alive = [&](int row, int column) {
        QAccessibleInterface* cell =
            QAccessible::accessibleInterface(ids[size_t(row * 8 + column)]);
        return cell && cell->isValid() && cell->tableCellInterface()->rowIndex() == row;
    };
    EXPECT_TRUE(alive(0, 1));    // on screen
    EXPECT_TRUE(alive(399, 7));  // the last asked for
    EXPECT_FALSE(alive(100, 1)); // asked for early, off screen
    EXPECT_EQ(nameOf(table()->cellAt(100, 1)), window->rows->text(100, 1)); // made again
}

// The arrows move the current row; the table tells which row is current and selected.
TEST_F(AccessibilityTest, CurrentRowAndSelectionFollowTheKeyboard)
{
    listCategory(0);
    ResultView* view = window->lvweixin;
    view->setFocus();
    EXPECT_TRUE(table()->selectedRows().isEmpty());
    for (const auto& [key, row] :
         {std::pair{Qt::Key_Down, 0}, std::pair{Qt::Key_Down, 1}, std::pair{Qt::Key_End, 3},
          std::pair{Qt::Key_Up, 2}, std::pair{Qt::Key_Home, 0}}) {
        SCOPED_TRACE(row);
        QTest::keyClick(view, key);
        EXPECT_EQ(table()->selectedRows(), QList<int>{row});
        EXPECT_EQ(table()->selectedRowCount(), 1);
        EXPECT_TRUE(table()->isRowSelected(row));
        EXPECT_FALSE(table()->isRowSelected(row == 0 ? 1 : 0));
        EXPECT_EQ(table()->selectedCellCount(), 8);
        const QList<QAccessibleInterface*> cells = table()->selectedCells();
        ASSERT_EQ(cells.size(), 8);
        EXPECT_EQ(nameOf(cells[1]), window->rows->text(row, 1));
        QAccessibleInterface* current = list()->focusChild();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->tableCellInterface()->rowIndex(), row);
        EXPECT_TRUE(current->state().focused);
        EXPECT_TRUE(current->state().selected);
        EXPECT_FALSE(table()->cellAt(row == 0 ? 1 : 0, 0)->state().selected);
    }
    // A client picks a row as a click would.
    EXPECT_TRUE(table()->selectRow(2));
    EXPECT_EQ(table()->selectedRows(), QList<int>{2});
    EXPECT_FALSE(table()->selectColumn(1));
}

// After a batch each status cell reads its mark, and the code's text is the cell's description.
TEST_F(AccessibilityTest, StatusCellsReadTheMarksOfABatch)
{
    listCategory(0);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(cellText(row, kStatus), kNoStatus) << row;
    window->btndown->click();
    waitIdle();
    EXPECT_EQ(cellText(0, kStatus), QStringLiteral("OK！"));
    EXPECT_EQ(cellText(1, kStatus), QStringLiteral("无二维码"));
    EXPECT_EQ(cellText(2, kStatus), QStringLiteral("失败"));
    EXPECT_EQ(cellText(3, kStatus), QStringLiteral("重复"));
    EXPECT_EQ(table()->cellAt(0, kStatus)->text(QAccessible::Description), kGroup);
    EXPECT_EQ(table()->cellAt(2, kStatus)->text(QAccessible::Description), QString());
}

// Each value reads as itself, labelled by its caption, and follows the window.
TEST_F(AccessibilityTest, ValueLabelsReadTheirCaptionAndValue)
{
    const auto check = [](QLabel* value, const QString& caption, const QString& shown) {
        SCOPED_TRACE(value->objectName().toStdString());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(value);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), shown);
        const auto labels = face->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_TRUE(nameOf(labels.first().first).trimmed().endsWith(caption))
            << nameOf(labels.first().first).toStdString();
        // And the other way round, from the caption to what it names.
        const auto named = labels.first().first->relations(QAccessible::Labelled);
        ASSERT_EQ(named.size(), 1);
        EXPECT_EQ(named.first().first, face);
    };
    check(window->lblkuan, QStringLiteral("图片宽度："), QStringLiteral("223"));
    check(window->lblfenlei, QStringLiteral("操作分类："), QStringLiteral("未选择"));
    listCategory(0);
    check(window->lblall, QStringLiteral("合计："), QStringLiteral("4"));
    check(window->lblfenlei, QStringLiteral("操作分类："), QStringLiteral("宝妈群"));

    window->btndown->click();
    // Part way through the batch the remaining count is heard as it stands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->lblshengyu->text() == "2"; }, 20000));
    check(window->lblshengyu, QStringLiteral("下载："), QStringLiteral("2"));
    waitIdle();
    check(window->lblshengyu, QStringLiteral("下载："), QStringLiteral("0"));
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(window->lblshengyu)->text(QAccessible::Description),
        QStringLiteral("剩余下载数"));
    check(window->lblall, QStringLiteral("合计："), QStringLiteral("4"));
}

// What changes is told: the current row, the rows listed, a status set, a value shown.
TEST_F(AccessibilityTest, ChangesAreToldToClients)
{
    if (!accessibilityOn()) {
        ASSERT_FALSE(underBus()) << "Qt did not join the accessibility bus";
        GTEST_SKIP() << "accessibility is off offscreen; the bus run of this test checks events";
    }
    QAccessible::installUpdateHandler(hear);
    const auto told = [](QAccessible::Event type, QObject* object, int child = -1) {
        return std::ranges::any_of(heard, [&](const Heard& h) {
            return h.type == type && h.object == object && (child < 0 || h.child == child);
        });
    };
    ResultView* view = window->lvweixin;

    heard.clear();
    listCategory(0);
    EXPECT_TRUE(std::ranges::any_of(heard, [&](const Heard& h) {
        return h.type == QAccessible::TableModelChanged && h.object == view;
    }));
    EXPECT_TRUE(told(QAccessible::NameChanged, window->lblall));
    EXPECT_TRUE(told(QAccessible::NameChanged, window->lblfenlei));

    // The current row moved with the keyboard: focus on its cell, and the row selected.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down); // row 0
    heard.clear();
    QTest::keyClick(view, Qt::Key_Down); // row 1
    const int cell = list()->indexOfChild(list()->focusChild());
    EXPECT_EQ(cell, childOf(1, view->currentIndex().column()));
    EXPECT_TRUE(told(QAccessible::Focus, view, cell));
    EXPECT_TRUE(told(QAccessible::SelectionAdd, view, childOf(1, 0)));
    EXPECT_TRUE(told(QAccessible::SelectionRemove, view, childOf(0, 0)));
    view->clearFocus();
    heard.clear();
    view->setCurrentIndex(window->rows->index(3, 0));
    EXPECT_FALSE(told(QAccessible::Focus, view)); // not where the user is

    // A status cell a client holds is told its new text; so is the remaining count.
    const QAccessible::Id status = QAccessible::uniqueId(table()->cellAt(2, kStatus));
    heard.clear();
    window->btndown->click();
    waitIdle();
    EXPECT_TRUE(std::ranges::any_of(heard, [&](const Heard& h) {
        return h.type == QAccessible::NameChanged && h.id == status;
    }));
    EXPECT_TRUE(told(QAccessible::NameChanged, window->lblshengyu));
}
