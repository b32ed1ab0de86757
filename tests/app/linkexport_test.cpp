// The list's links at hand: "复制入群链接" to the clipboard and "导出表格" as a CSV file, byte for
// byte, for rows with Chinese, commas, quotes and a row without a code.
#include "tests/app/historyfixture.h"
#include "tests/support/fulldisk.h"

#include <QAction>
#include <QClipboard>
#include <QDate>
#include <QGuiApplication>

namespace {

// Texts a CSV must quote: a comma and quotes in a code's text.
const QString kQuotedCode = QStringLiteral("https://weixin.qq.com/g/C?a=1,b=\"2\"");

} // namespace

class LinkExportTest : public HistoryWindowTest {
protected:
    void SetUp() override
    {
        HistoryWindowTest::SetUp();
        addCode(QStringLiteral("c.png"), kQuotedCode);
        writeDatabase({record(QStringLiteral("群一,\"好\""), QStringLiteral("2026-12-14 09:00:00"),
                              QStringLiteral("红包福利群"), QStringLiteral("北京"),
                              image(QStringLiteral("c.png"))),
                       record(QStringLiteral("无码群"), QStringLiteral("2026-12-14 08:00:00"),
                              QStringLiteral("红包福利群"), QStringLiteral("上海"),
                              image(QStringLiteral("missing.png"))),
                       record(QStringLiteral("群三"), QStringLiteral("2026-12-14 07:00:00"),
                              QStringLiteral("红包福利群"), QStringLiteral("广州"),
                              image(QStringLiteral("b.png")))});
        openWindow();
        listCategory(0);
    }
};

TEST_F(LinkExportTest, CopyJoinLinksTakesTheCodedRowsInListOrder)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));
    port.messages.clear();
    window->N8->trigger(); // no batch yet: no code to copy, the clipboard keeps its text
    EXPECT_EQ(port.messageTexts(), QStringList{QStringLiteral("列表中没有可复制的入群链接")});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own"));

    runBatch();
    ASSERT_EQ(column(6), (QStringList{QStringLiteral("OK！"), QStringLiteral("失败"),
                                      QStringLiteral("OK！")}));
    port.messages.clear();
    window->N8->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kQuotedCode + u'\n' + kCodeB);
    EXPECT_EQ(port.messageTexts(), QStringList{QStringLiteral("已复制 2 个入群链接")});
}

TEST_F(LinkExportTest, ExportTableWritesTheListAsCsvAndOpensIt)
{
    const QString batch = runBatch();
    ASSERT_FALSE(batch.isEmpty());
    window->N9->trigger();
    EXPECT_FALSE(window->N9->isEnabled()); // until the table is written
    waitIdle();
    EXPECT_TRUE(window->N9->isEnabled());
    const QString file = path(QStringLiteral("/Files/红包福利群list.csv"));
    ASSERT_FALSE(port.opened.isEmpty());
    EXPECT_EQ(port.opened.last(), file);
    EXPECT_TRUE(port.errors.empty());

    // The batch's start, as its folder names it ("MM-dd hh.mm.ss"), with this year.
    const QString started = QDate::currentDate().toString(QStringLiteral("yyyy-")) + batch.left(5)
                            + u' ' + QString(batch.mid(6, 8)).replace(u'.', u':');
    const QString saved = started + QStringLiteral(" Files/") + batch;
    const QString host = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    const QString expected =
        QStringLiteral("\uFEFFNum,标题,发布时间,类型,城市,二维码,状态,入群链接,首次保存\r\n")
        + QStringLiteral("0,\"群一,\"\"好\"\"\",2026-12-14 09:00:00,红包福利群,北京,") + host
        + QStringLiteral("c.png,OK！,\"https://weixin.qq.com/g/C?a=1,b=\"\"2\"\"\",") + saved
        + QStringLiteral("/1.jpg\r\n")
        + QStringLiteral("1,无码群,2026-12-14 08:00:00,红包福利群,上海,") + host
        + QStringLiteral("missing.png,失败,,\r\n")
        + QStringLiteral("2,群三,2026-12-14 07:00:00,红包福利群,广州,") + host
        + QStringLiteral("b.png,OK！,") + kCodeB + u',' + saved + QStringLiteral("/3.jpg\r\n");
    EXPECT_EQ(fileBytes(file), expected.toUtf8());
}
