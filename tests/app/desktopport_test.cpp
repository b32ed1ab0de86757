#include "app/desktop/desktopopener.h"
#include "app/desktop/desktopport.h"
#include "app/desktop/translations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Answers the next modal box by clicking its button of role answer, noting what it offered.
struct BoxAnswerer {
    explicit BoxAnswerer(QMessageBox::StandardButton answer) : answer(answer) {}

    // Has to stay the first member: the tests set it by aggregate initialization, as in
    // BoxAnswerer{QMessageBox::Yes}, and leave the rest at their defaults.
    QMessageBox::StandardButton answer;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QStringList buttonTexts;
    int width = 0;

    void arm()
    {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            defaultButton = box->standardButton(box->defaultButton());
            icon = box->icon();
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton* button : box->buttons())
                // Less the keyboard mnemonic, "是(&Y)" for example.
                buttonTexts.append(
                    button->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))));
            buttonTexts.sort();
            width = box->width();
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
    EXPECT_FALSE(
        port.askYesNo(nullptr, QStringLiteral("执行确认"), QStringLiteral("您要关闭吗？")));
}

TEST(DesktopPort, ClearQuestionIsOkCancelWithoutIconOkTheDefault)
{
    DesktopPort port;
    BoxAnswerer cancel{QMessageBox::Cancel};
    cancel.arm();
    EXPECT_FALSE(port.askOkCancel(nullptr, QStringLiteral("警告"),
                                  QStringLiteral("真的确认清除本地数据吗?")));
    EXPECT_EQ(cancel.icon, QMessageBox::NoIcon);
    EXPECT_EQ(cancel.defaultButton, QMessageBox::Ok); // Enter clears, as it always did

    BoxAnswerer ok{QMessageBox::Ok};
    ok.arm();
    EXPECT_TRUE(port.askOkCancel(nullptr, QStringLiteral("警告"),
                                 QStringLiteral("真的确认清除本地数据吗?")));
}

// The interface is Chinese whatever the system's locale: Qt's own button texts too, and a box is
// wide enough for its caption.
TEST(DesktopPort, BoxesSpeakChineseAndFitTheirCaption)
{
    // Installed for the whole application, so boxes shown from here on take their button texts
    // from it until the translators are removed below.
    ASSERT_TRUE(installChineseQtTranslations(*QCoreApplication::instance()));
    DesktopPort port;
    BoxAnswerer yesNo{QMessageBox::No};
    yesNo.arm();
    port.askYesNo(nullptr, QStringLiteral("执行确认"), QStringLiteral("您要关闭吗？"));
    EXPECT_EQ(yesNo.buttonTexts, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));

    BoxAnswerer okCancel{QMessageBox::Cancel};
    okCancel.arm();
    port.askOkCancel(nullptr, QStringLiteral("警告"), QStringLiteral("真的确认清除本地数据吗?"));
    EXPECT_EQ(okCancel.buttonTexts, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));

    const QString longCaption = QStringLiteral("一个比消息本身长得多的标题，标题栏不能把它截断");
    BoxAnswerer notice{QMessageBox::Ok};
    notice.arm();
    port.message(nullptr, longCaption, QStringLiteral("短"));
    EXPECT_EQ(notice.buttonTexts, QStringList{QStringLiteral("确定")});
    // The message is a single character, so the width can only come from the caption; the 60
    // pixels leave room beside the text in the title bar.
    EXPECT_GT(notice.width, QFontMetrics(QApplication::font()).horizontalAdvance(longCaption) + 60);

    // Other tests of this process keep Qt's own texts.
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        // findChildren returns a list of its own, so deleting while looping is fine. It finds only
        // translators that are children of the application.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// A fake xdg-open first on PATH stands for the desktop's opener.
class DesktopOpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bin.isValid());
        m_path = qgetenv("PATH");
        // Goes in front of the old value, so the script is found before an installed xdg-open
        // while the shell and other tools stay reachable.
        qputenv("PATH", m_bin.path().toLocal8Bit() + ":" + m_path);
    }
    void TearDown() override { qputenv("PATH", m_path); }

    // Writing replaces an earlier script, so a test can change the opener's behaviour midway. The
    // file is closed on return, before anything runs it.
    void installOpener(const QByteArray& script)
    {
        QFile opener(m_bin.path() + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\n" + script);
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    }

    // Opens path and waits for the opener to end; true when it was reported as failed.
    bool openFails(const QString& path)
    {
        DesktopOpener opener;
        bool failed = false;
        opener.open(path, [&failed] { failed = true; });
        QTest::qWait(0);
        return QTest::qWaitFor([&] { return failed || opener.findChildren<QObject*>().isEmpty(); },
                               5000)
               && failed;
    }

    QTemporaryDir m_bin;
    QByteArray m_path;
};

TEST_F(DesktopOpenerTest, OpenerThatFailsIsReportedAndOneThatWorksIsNot)
{
    const QString seen = m_bin.path() + QStringLiteral("/seen");
    installOpener("echo \"$1\" > " + seen.toLocal8Bit()
                  + "\necho 'xdg-open: no method available' >&2\nexit 3\n");
    EXPECT_TRUE(openFails(QStringLiteral("/tmp/a folder; with \"quotes\"")));
    QFile written(seen);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(),
              QByteArray("/tmp/a folder; with \"quotes\"\n")); // one argument, as given

    installOpener("exit 0\n");
    EXPECT_FALSE(openFails(QStringLiteral("/tmp")));
}

TEST_F(DesktopOpenerTest, MissingOpenerIsReported)
{
    // The temporary folder is now the only one searched and holds no script; TearDown restores the
    // full value.
    qputenv("PATH", m_bin.path().toLocal8Bit()); // no xdg-open anywhere
    EXPECT_TRUE(openFails(QStringLiteral("/tmp")));
}
