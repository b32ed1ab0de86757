// Every fixed text and choice of the window, word for word, read from the real window (and what
// a screen reader reads of each label); the fixed texts below the window that it hands on.
#include "tests/app/windowfixture.h"

#include "app/widgets/designunits.h"
#include "app/widgets/elidedlabel.h"
#include "download/Unitdown.h"
#include "listing/resultmodel.h"
#include "listing/statements.h"
#include "store/connection.h"

#include <QAccessible>
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <chrono>

namespace {

// A menu's items in order, a separator as "-".
QStringList itemsOf(const QList<QAction*>& actions)
{
    QStringList items;
    for (const QAction* action : actions)
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

} // namespace

TEST_F(WindowTest, FixedTextsWordForWord)
{
    writeCategories({QStringLiteral("宝妈群")});
    writeDatabase({});
    Tfrmsaoma& w = openWindow();

    EXPECT_EQ(w.windowTitle(), QStringLiteral("群码 - 微信红包福利群二维码采集器 - 好群一扫就进"));

    // The result list's columns: caption and width as drawn.
    const struct {
        const char* caption;
        int drawnWidth;
    } columns[] = {{"Num", 40},  {"标题", 240},  {"发布时间", 90}, {"类型", 90},
                   {"城市", 80}, {"二维码", 60}, {"状态", 60},     {"来源", 80}};
    ASSERT_EQ(w.rows->columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(w.rows->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf8(columns[c].caption));
        EXPECT_EQ(w.lvweixin->columnWidth(c), design(columns[c].drawnWidth));
    }

    EXPECT_EQ(itemsOf(w.pm1->actions()),
              (QStringList{"快捷方式", "-", "只保留今天的数据", "-",
                           "生成网页格式（无法预览时可以用此）", "-", "复制入群链接", "导出表格"}));
    EXPECT_EQ(itemsOf(w.menuBar()->actions()), QStringList{"【&清除缓存】"});

    // Buttons and the keyword box: text and tool tip.
    const struct {
        QWidget* control;
        const char* text;
        const char* toolTip;
    } controls[] = {
        {w.btnall, "搜索", ""},
        {w.btn4, "今日全部", ""},
        {w.btndown, "下载", "下载右侧列表中的"},
        {w.btnopen, "打开目录", "文件下载后的目录"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qobject_cast<QPushButton*>(c.control)->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.control->toolTip(), QString::fromUtf8(c.toolTip));
    }
    EXPECT_EQ(w.edtci->text(), QStringLiteral("包"));

    // Every label of the window, fixed texts and values at start; labels a screen reader reads
    // by their text are read word for word (the values read as themselves, labelled by their
    // captions, which the accessibility tests check).
    QStringList labels;
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&w))
            continue;
        const auto* elided = qobject_cast<const HeadElidedLabel*>(label);
        labels << (elided ? elided->fullText() : label->text());
        const QList<QLabel*> values = {w.lblall, w.lblshengyu, w.lblfenlei, w.lblkuan};
        if (values.contains(label) || elided)
            continue;
        QAccessibleInterface* read =
            QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(QAccessible::Name), label->text());
    }
    labels.sort();
    QStringList expected = {"群码助手 · 好群天天有",
                            "输入关键词：",
                            "群码 · 每日更新  合计：",
                            "0",
                            "下载：",
                            "0",
                            "分类",
                            "无法预览可以右键生成网页格式",
                            "点击右侧列表预览二维码",
                            "图片宽度：",
                            "223",
                            "  操作分类：",
                            "未选择",
                            "    版本：",
                            "10110"};
    expected.sort();
    EXPECT_EQ(labels, expected);
}

// The preview panel's caption stands where the preview will be until a row is previewed.
TEST_F(WindowTest, PreviewCaptionGivesWayToThePreview)
{
    writeCategories({QStringLiteral("宝妈群")});
    writeDatabase({record(QStringLiteral("群一"), QStringLiteral("2026-12-14 09:00:00"),
                          QStringLiteral("宝妈群"))});
    Tfrmsaoma& w = openWindow();
    ASSERT_TRUE(w.pnl11Caption->isVisible());
    EXPECT_EQ(w.pnl11Caption->geometry(), w.wb2->geometry());
    listEveryRow();
    w.lvweixin->selectionModel()->select(w.rows->index(0, 0), QItemSelectionModel::ClearAndSelect
                                                                  | QItemSelectionModel::Rows);
    w.lvweixinClick();
    EXPECT_FALSE(w.pnl11Caption->isVisible());
}

// What the window hands the store and the batch: the connection string, the three statements
// and the pause after each row.
TEST(FixedTexts, ConnectionStatementsAndPause)
{
    EXPECT_EQ(store::connectionStringFor(QStringLiteral("/home/user/群码/data/data.mdb")),
              QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/home/user/群码/data/"
                             "data.mdb;Persist Security Info=False"));

    const Statement keyword = keywordStatement(QStringLiteral("宝'妈"));
    EXPECT_EQ(keyword.sql, QStringLiteral("select * from erweima where wxqlist like :ci or "
                                          "wxqjianjie like :ci or wxqcity like :ci order by "
                                          "wxqfabu desc"));
    ASSERT_EQ(keyword.parameters.size(), 1u);
    EXPECT_EQ(keyword.parameters[0], std::pair(QStringLiteral("ci"), QStringLiteral("%宝'妈%")));

    const Statement category = categoryStatement(QStringLiteral("宝'妈群"));
    EXPECT_EQ(
        category.sql,
        QStringLiteral("select * from erweima where wxqlist = :fenlei order by wxqfabu desc"));
    ASSERT_EQ(category.parameters.size(), 1u);
    EXPECT_EQ(category.parameters[0],
              std::pair(QStringLiteral("fenlei"), QStringLiteral("宝'妈群")));

    const Statement today = todayStatement(QStringLiteral("2026-12-14"));
    EXPECT_EQ(today.sql, QStringLiteral("select * from erweima where wxqfabu like '%2026-12-14%' "
                                        "order by wxqfabu desc"));
    EXPECT_TRUE(today.parameters.empty());

    using namespace std::chrono_literals;
    EXPECT_EQ(kRowPause, 100ms);
    const down batch(nullptr, {}, QStringLiteral("/nowhere"));
    EXPECT_EQ(batch.pause(), kRowPause); // what the window's batch gets
}
