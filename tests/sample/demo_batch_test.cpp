/*
 * Runs the demo end to end: one Python script makes the data, another serves the images, and the
 * real window lists and downloads them. SetUp settles the port first, because both scripts are
 * given the same one. The test runs the batch twice and derives what the second run should show
 * from what the first one did.
 */
#include "tests/app/windowfixture.h"

#include "listing/resultmodel.h"

#include <QHostAddress>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// The macro has to expand to a string literal, since QStringLiteral accepts nothing else.
const QString kSource = QStringLiteral(QUNMA_SOURCE_DIR);

} // namespace

// The demo as a newcomer meets it: the data of sample/make_sample.py in the working folder, its
// images served by scripts/demo_server.py, the real window listing and downloading.
class DemoBatchTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        {
            // Listening without a port number lets the system pick a free one. The block ends the
            // probe's life, which releases the port for the server script.
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
            serverPort = probe.serverPort();
        }
        const QString port = QString::number(serverPort);

        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedChannels);
        make.start(QStringLiteral("python3"),
                   {kSource + QStringLiteral("/sample/make_sample.py"), path(QString()),
                    QStringLiteral("--mdbwrite"), QStringLiteral(QUNMA_MDBWRITE),
                    QStringLiteral("--port"), port});
        // False on a timeout and also when python3 could not be started at all.
        ASSERT_TRUE(make.waitForFinished(60'000));
        // Checked before the exit code, which means nothing after a crash.
        ASSERT_EQ(make.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(make.exitCode(), 0);

        server.setProcessChannelMode(QProcess::ForwardedChannels);
        server.start(QStringLiteral("python3"),
                     {kSource + QStringLiteral("/scripts/demo_server.py"), QStringLiteral("--port"),
                      port, QStringLiteral("--root"), path(QStringLiteral("/www"))});
        // The wait ends either when a connection succeeds or when the process is gone, so a script
        // that dies at once does not cost the full ten seconds. The state check below tells the
        // two outcomes apart.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, serverPort);
                return probe.waitForConnected(200) || server.state() == QProcess::NotRunning;
            },
            10'000));
        ASSERT_EQ(server.state(), QProcess::Running);
    }

    void TearDown() override
    {
        // The base fixture is torn down while the server still runs. After kill the process is
        // waited for, so it has ended before its QProcess is destroyed.
        WindowTest::TearDown();
        server.kill();
        server.waitForFinished();
    }

    QProcess server;
    quint16 serverPort = 0;
};

// The second batch meets every code the first saved: each "OK！" row reads "已有".
TEST_F(DemoBatchTest, BatchesOfTheFirstCategoryShowEveryStatusAndEndWithTheCounts)
{
    openWindow();
    QListWidget* categories = window->lstfenlei;
    // Item rectangles are in viewport coordinates, and the viewport is the widget that takes the
    // mouse events of a list.
    QTest::mouseClick(categories->viewport(), Qt::LeftButton, {},
                      categories->visualItemRect(categories->item(0)).center());
    waitIdle();
    const int rows = window->rows->rowCount();
    ASSERT_GT(rows, 0);
    // Nothing may be recorded yet, as the messages are later compared as a whole with the closing
    // notice.
    ASSERT_TRUE(port.messages.empty()) << port.messageTexts().join(u'\n').toStdString();
    ASSERT_TRUE(port.errors.empty()) << port.errors.front().text.toStdString();

    window->btndown->click();
    // A row takes its 100 ms pause and a loopback download: a few seconds for the whole batch.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->hasRunningWorkers(); }, 60'000));
    // One more pass of the event loop delivers what the workers posted just before they ended.
    QCoreApplication::processEvents();

    QMap<QString, int> counts;
    for (const QString& status : column(6))
        ++counts[status];
    const QStringList statuses{QStringLiteral("OK！"), QStringLiteral("重复"),
                               QStringLiteral("无二维码"), QStringLiteral("失败")};
    int marked = 0;
    for (const QString& status : statuses) {
        EXPECT_GT(counts.value(status), 0) << status.toStdString();
        marked += counts.value(status);
    }
    // The loop demands at least one row for each of the four statuses. Their sum equalling the row
    // count shows that no row was left blank or given some other status.
    EXPECT_EQ(marked, rows);
    const QString notice =
        QStringLiteral("下载完毕：成功 %1 个，重复 %2 个，无二维码 %3 个，失败 %4 个！")
            .arg(counts.value(statuses[0]))
            .arg(counts.value(statuses[1]))
            .arg(counts.value(statuses[2]))
            .arg(counts.value(statuses[3]));
    // Joining all messages makes this fail on an additional one as well as on a wrong text.
    EXPECT_EQ(port.messageTexts().join(u'\n').toStdString(), notice.toStdString());
    EXPECT_EQ(port.opened.size(), 1);

    // Expected for the second run: the rows keep their statuses, except that "OK！" turns into
    // "已有".
    QStringList expected = column(6);
    expected.replaceInStrings(QStringLiteral("OK！"), QStringLiteral("已有"));
    // Cleared so that the comparison at the end sees only the second notice. The counts are still
    // those of the first run: the number shown there as 成功 must come back as 已有.
    port.messages.clear();
    window->btndown->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->hasRunningWorkers(); }, 60'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(column(6), expected);
    const int known = int(expected.indexOf(QStringLiteral("已有")));
    ASSERT_GE(known, 0);
    EXPECT_TRUE(window->rows->index(known, 6)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("已于 ")));
    EXPECT_EQ(port.messageTexts().join(u'\n'),
              QStringLiteral("下载完毕：已有 %1 个，重复 %2 个，无二维码 %3 个，失败 %4 个！")
                  .arg(counts.value(statuses[0]))
                  .arg(counts.value(statuses[1]))
                  .arg(counts.value(statuses[2]))
                  .arg(counts.value(statuses[3])));
}
