// The window on the screen it starts on: run once per screen (a desktop at pixel ratio 1 and
// 1.25, a 1366×768 laptop, a 1920×1080 laptop at 150 %), offscreen and under Xvfb.
#include "tests/app/windowfixture.h"

#include "app/desktop/windowfit.h"
#include "app/widgets/designunits.h"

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
    // Direct children only, so that widgets a control keeps inside itself are not counted as
    // controls of the row.
    for (QWidget* child : w.pnlcanshu->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        row.append(child);
    // findChildren() returns the widgets in the order of the object tree, not by place, and the
    // overlap check needs true neighbours.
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

// The control's edges in device pixels lie within a pixel of where they were drawn, the drawing
// (at 120 pixels per inch) scaled to the screen: drawn × 96/120 at pixel ratio 1, as drawn at 1.25.
void expectAtDrawnPlace(const QWidget* control, const QWidget* window, QRect drawn)
{
    SCOPED_TRACE(control->objectName().toStdString());
    const qreal ratio = window->devicePixelRatioF();
    const qreal toDevice = ratio * 96 / 120;
    const QRect at(control->mapTo(window, QPoint(0, 0)), control->size());
    EXPECT_NEAR(at.left() * ratio, drawn.left() * toDevice, 1.0);
    EXPECT_NEAR(at.top() * ratio, drawn.top() * toDevice, 1.0);
    EXPECT_NEAR((at.left() + at.width()) * ratio, (drawn.left() + drawn.width()) * toDevice, 1.0);
    EXPECT_NEAR((at.top() + at.height()) * ratio, (drawn.top() + drawn.height()) * toDevice, 1.0);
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
    const QSize designClient = Tfrmsaoma::designSize();
    const qreal ratio = w.devicePixelRatioF();
    if (room.width() >= w.designWindowSize().width()
        && room.height() >= w.designWindowSize().height()) {
        // The client area below the menu bar: 1243 × 757 as drawn, 994 × 606 at ratio 1.
        EXPECT_EQ(w.size(), w.designWindowSize());
        EXPECT_EQ(w.centralWidget()->size(), designClient);
        EXPECT_EQ(designClient, QSize(994, 606));
        EXPECT_NEAR(w.centralWidget()->width() * ratio, 1243 * ratio / 1.25, 1.0);
        EXPECT_NEAR(w.centralWidget()->height() * ratio, 757 * ratio / 1.25, 1.0);
        // Every control where it was drawn, within the client area.
        const QWidget* client = w.centralWidget();
        const int row = 49; // the parameter panel's top
        expectAtDrawnPlace(w.edtci, client, QRect(127, row + 20, 263, 29));
        expectAtDrawnPlace(w.btnall, client, QRect(398, row + 18, 75, 32));
        expectAtDrawnPlace(w.btn4, client, QRect(483, row + 18, 102, 32));
        expectAtDrawnPlace(w.lblall, client, QRect(792, row + 24, 46, 22));
        expectAtDrawnPlace(w.lblshengyu, client, QRect(892, row + 24, 59, 22));
        expectAtDrawnPlace(w.btndown, client, QRect(955, row + 18, 153, 32));
        expectAtDrawnPlace(w.btnopen, client, QRect(1111, row + 18, 105, 32));
        expectAtDrawnPlace(w.pnlnav, client, QRect(0, 0, 1243, 49));
        expectAtDrawnPlace(w.pnlcanshu, client, QRect(0, 49, 1243, 73));
        expectAtDrawnPlace(w.pnl4, client, QRect(0, 122, 177, 757 - 122 - 12 - 31));
        expectAtDrawnPlace(w.lvweixin, client, QRect(177, 122, 1243 - 177 - 286, 757 - 122 - 43));
        expectAtDrawnPlace(w.pnl11, client, QRect(1243 - 286, 122, 286, 757 - 122 - 43));
        expectAtDrawnPlace(w.pb1, client, QRect(0, 757 - 43, 1243, 12));
        expectAtDrawnPlace(w.pnl1, client, QRect(0, 757 - 31, 1243, 31));
    } else {
        EXPECT_LE(w.height(), room.height());
        EXPECT_LE(w.width(), room.width());
    }
    EXPECT_EQ(w.pnlnav->height(), design(49));
    EXPECT_EQ(w.pnlcanshu->height(), design(73));
    EXPECT_EQ(w.pb1->height(), design(12));
    EXPECT_EQ(w.pnl1->height(), design(31));
    // The preview's width less 2, in logical pixels (as drawn 282 - 2).
    EXPECT_EQ(w.lblkuan->text(), QStringLiteral("223"));
    // Text is 15 pixels high as drawn: 12 at ratio 1.
    EXPECT_EQ(w.font().pixelSize(), 12);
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
    // The layouts have run once the list has taken its share of the new room.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lvweixin->height() > listBefore.height(); }, 5000));
    const QRect available = w.screen()->availableGeometry();
    EXPECT_GE(w.frameGeometry().width(), available.width() - 2);
    EXPECT_GE(w.lvweixin->width(), listBefore.width());
    EXPECT_GE(w.lvweixin->height(), listBefore.height());
    EXPECT_EQ(w.lvweixin->height() - listBefore.height(), w.wb2->height() - previewBefore);
    EXPECT_GT(w.lvweixin->width() + w.lvweixin->height(), listBefore.width() + listBefore.height());
    EXPECT_EQ(w.pnlnav->height(), design(49));
    EXPECT_EQ(w.pnlcanshu->height(), design(73));
    EXPECT_EQ(w.pb1->height(), design(12));
    EXPECT_EQ(w.pnl1->height(), design(31));
    EXPECT_EQ(w.wb2->width(), design(286) - 2 * design(2));
}

// The smallest the window can be made: every control still whole and usable.
TEST_F(ScreenFitTest, AtItsMinimumEveryControlIsUsable)
{
    Tfrmsaoma& w = openShown();
    const int listBefore = w.lvweixin->width();
    w.resize(1, 1);
    // The layouts have run once the list has given up its room.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lvweixin->width() < listBefore; }, 5000));
    const QSize minimum = w.size();
    EXPECT_LT(minimum.width(), 1000);
    EXPECT_LT(minimum.height(), 500);
    expectUsableButtonRow(w);
    EXPECT_GE(w.edtci->width(), design(120));
    EXPECT_GE(w.btndown->width(), design(75));
    EXPECT_GE(w.lvweixin->width(), design(240));
    EXPECT_GE(w.lvweixin->height(), design(150));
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
