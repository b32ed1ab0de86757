#include "app/desktopport.h"

#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the next modal box by clicking its button of role answer, noting what it offered.
struct BoxAnswerer {
    QMessageBox::StandardButton answer;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;

    void arm()
    {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            defaultButton = box->standardButton(box->defaultButton());
            icon = box->icon();
            title = box->windowTitle();
            text = box->text();
            box->button(answer)->click();
        });
    }
};

} // namespace

TEST(DesktopPort, CloseQuestionDefaultsToNo)
{
    DesktopPort port;
    BoxAnswerer answerer{QMessageBox::Yes};
    answerer.arm();
    EXPECT_TRUE(port.askYesNo(nullptr, QStringLiteral("执行确认"), QStringLiteral("您要关闭吗？")));
    EXPECT_EQ(answerer.defaultButton, QMessageBox::No);
    EXPECT_EQ(answerer.icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.title, QStringLiteral("执行确认"));
    EXPECT_EQ(answerer.text, QStringLiteral("您要关闭吗？"));

    BoxAnswerer no{QMessageBox::No};
    no.arm();
    EXPECT_FALSE(port.askYesNo(nullptr, QStringLiteral("执行确认"), QStringLiteral("您要关闭吗？")));
}

TEST(DesktopPort, ClearQuestionIsOkCancelWithoutIcon)
{
    DesktopPort port;
    BoxAnswerer cancel{QMessageBox::Cancel};
    cancel.arm();
    EXPECT_FALSE(port.askOkCancel(nullptr, QStringLiteral("警告"), QStringLiteral("真的确认清除本地数据吗?")));
    EXPECT_EQ(cancel.icon, QMessageBox::NoIcon);

    BoxAnswerer ok{QMessageBox::Ok};
    ok.arm();
    EXPECT_TRUE(port.askOkCancel(nullptr, QStringLiteral("警告"), QStringLiteral("真的确认清除本地数据吗?")));
}
