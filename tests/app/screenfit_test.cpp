// The window on the screen it starts on: run once per screen (a desktop, a 1366×768 laptop, a
// 1920×1080 laptop at 150 %), offscreen and under Xvfb.
#include "tests/app/windowfixture.h"

#include "app/desktop/windowfit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

QMargins frameOf(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

// The controls of the button row, left to right.
QList<QWidget*> buttonRow(const Tfrmsaoma& w)
{
    QList<QWidget*> row;
    for (QWidget* child : w.pnlcanshu->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        row.append(child);
    std::sort(row.begin(), row.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return row;
}

// Every control of the button row is whole inside the row, and none covers another.
void expectUsableButtonRow(const Tfrmsaoma& w)
{
    const QList<QWidget*> row = buttonRow(w);
    ASSERT_EQ(row.size(), 10);
    for (int i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(row[i]->objectName().toStdString() + " " + row[i]->metaObject()->className());
        EXPECT_TRUE(w.pnlcanshu->rect().contains(row[i]->geometry())) << row[i]->geometry().x();
        EXPECT_GE(row[i]->width(), 20);
        if (i > 0) {
            EXPECT_LT(row[i - 1]->geometry().right(), row[i]->x());
        }
    }
}

// Whole on the screen: the status strip's bottom is inside the window, the window inside the area.
void expectWholeOnScreen(const Tfrmsaoma& w)
{
    const QRect available = w.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(w.frameGeometry()))
        << "frame " << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
        << w.frameGeometry().width() << "x" << w.frameGeometry().height() << " in "
        << available.width() << "x" << available.height();
    const QPoint statusBottom = w.pnl1->mapTo(&w, QPoint(0, w.pnl1->height() - 1));
    EXPECT_LT(statusBottom.y(), w.height());
    EXPECT_TRUE(w.pb1->isVisible());
    EXPECT_GT(w.lvweixin->height(), 100);
}

} // namespace

class ScreenFitTest : public WindowTest {
protected:
    Tfrmsaoma& openShown()
    {
        writeCategories({QStringLiteral("宝妈群")});
        writeDatabase({record(QStringLiteral("群一"), QStringLiteral("2026-12-14 09:00:00"),
                              QStringLiteral("宝妈群"))});
        Tfrmsaoma& w = openWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The second look, once the frame is known.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.placementSettled(); }, 5000));
        return w;
    }
};

TEST_F(ScreenFitTest, StartsWholeAtTheDesignSizeWhereItFits)
{
    Tfrmsaoma& w = openShown();
    expectWholeOnScreen(w);
    expectUsableButtonRow(w);

    const QSize room = w.screen()->availableGeometry().size().shrunkBy(frameOf(w));
    const QSize design = Tfrmsaoma::designSize();
    if (room.width() >= design.width() && room.height() >= design.height()) {
        EXPECT_EQ(w.size(), design);
        // Every control where the design put it.
        EXPECT_EQ(w.edtci->geometry(), QRect(127, 20, 263, 29));
        EXPECT_EQ(w.btnall->geometry(), QRect(398, 18, 75, 32));
        EXPECT_EQ(w.btn4->geometry(), QRect(483, 18, 102, 32));
        EXPECT_EQ(w.lblall->pos(), QPoint(792, 24));
        EXPECT_EQ(w.lblshengyu->pos(), QPoint(892, 24));
        EXPECT_EQ(w.btndown->geometry(), QRect(955, 18, 153, 32));
        EXPECT_EQ(w.btnopen->geometry(), QRect(1111, 18, 105, 32));
        EXPECT_EQ(w.lvweixin->width(), design.width() - 177 - 286);
    } else {
        EXPECT_LE(w.height(), room.height());
        EXPECT_LE(w.width(), room.width());
    }
    EXPECT_EQ(w.pnlnav->height(), 49);
    EXPECT_EQ(w.pnlcanshu->height(), 73);
    EXPECT_EQ(w.pb1->height(), 12);
    EXPECT_EQ(w.pnl1->height(), 31);
    EXPECT_EQ(w.lblkuan->text(), QStringLiteral("280"));
}

TEST_F(ScreenFitTest, MaximizedTheListAndPreviewTakeTheRoom)
{
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        GTEST_SKIP() << "maximizing needs a window manager";
    Tfrmsaoma& w = openShown();
    const QSize listBefore = w.lvweixin->size();
    const int previewBefore = w.wb2->height();
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized(); }, 5000));
    QTest::qWait(100);
    const QRect available = w.screen()->availableGeometry();
    EXPECT_GE(w.frameGeometry().width(), available.width() - 2);
    EXPECT_GE(w.lvweixin->width(), listBefore.width());
    EXPECT_GE(w.lvweixin->height(), listBefore.height());
    EXPECT_EQ(w.lvweixin->height() - listBefore.height(), w.wb2->height() - previewBefore);
    EXPECT_GT(w.lvweixin->width() + w.lvweixin->height(), listBefore.width() + listBefore.height());
    EXPECT_EQ(w.pnlnav->height(), 49);
    EXPECT_EQ(w.pnlcanshu->height(), 73);
    EXPECT_EQ(w.pb1->height(), 12);
    EXPECT_EQ(w.pnl1->height(), 31);
    EXPECT_EQ(w.wb2->width(), 282);
}

// The smallest the window can be made: every control still whole and usable.
TEST_F(ScreenFitTest, AtItsMinimumEveryControlIsUsable)
{
    Tfrmsaoma& w = openShown();
    w.resize(1, 1);
    QTest::qWait(50);
    const QSize minimum = w.size();
    EXPECT_LT(minimum.width(), 1000);
    EXPECT_LT(minimum.height(), 500);
    expectUsableButtonRow(w);
    EXPECT_GE(w.edtci->width(), 120);
    EXPECT_GE(w.btndown->width(), 75);
    EXPECT_GE(w.lvweixin->width(), 240);
    EXPECT_GE(w.lvweixin->height(), 150);
    EXPECT_TRUE(QRect(QPoint(), w.size())
                    .contains(w.pnl1->geometry().translated(w.centralWidget()->pos())));
    // "合计：" stays readable beside the total.
    QLabel* caption = w.pnlcanshu->findChild<QLabel*>(QStringLiteral("totalCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->text().endsWith(QStringLiteral("合计：")))
        << caption->text().toStdString();
    EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()),
              caption->contentsRect().width());
}

// Where the window starts, for screens it fits on and ones it does not.
TEST(StartGeometry, DesignSizeWhereItFitsElseInsideTheArea)
{
    const QSize design(1243, 757);
    const QSize minimum(820, 420);
    const QMargins frame(1, 30, 1, 1);
    struct Case {
        const char* screen;
        QRect available;
        QRect client;
    };
    const Case cases[] = {
        {"1600x1000", QRect(0, 0, 1600, 1000), QRect(178, 30 + 106, 1243, 757)},
        {"1366x768 with a panel", QRect(0, 27, 1366, 741), QRect(61, 57, 1243, 710)},
        {"1280x720 (150 %)", QRect(0, 0, 1280, 720), QRect(18, 30, 1243, 689)},
        {"1097x617 (175 %)", QRect(0, 0, 1097, 617), QRect(1, 30, 1095, 586)},
        {"smaller than the minimum", QRect(0, 0, 800, 400), QRect(1, 30, 820, 420)},
        {"second screen", QRect(1600, 0, 1366, 768), QRect(1600 + 61, 30, 1243, 737)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(startGeometry(design, minimum, c.available, frame), c.client);
        // Whenever it can, the frame lies inside the area.
        const QRect outer = c.client.marginsAdded(frame);
        if (c.available.width() >= minimum.width() + 2
            && c.available.height() >= minimum.height() + 31) {
            EXPECT_TRUE(c.available.contains(outer));
        }
    }
}
