// The window when its surroundings fail it: a category file with lines that are not text, a
// download folder that cannot be made, pages written to a full disk. Each failure is one error
// box with the file's name and the reason, and nothing is half done.
#include "tests/app/windowfixture.h"

#include "app/widgets/resultview.h"
#include "listing/resultmodel.h"
#include "tests/support/fulldisk.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList errorTexts(const FakePort& port)
{
    QStringList texts;
    for (const FakePort::Box& box : port.errors)
        texts << box.text;
    return texts;
}

} // namespace

class StartupSurroundings : public WindowTest {};

TEST_F(StartupSurroundings, CategoryLinesThatAreNotTextAreSkippedWithOneBox)
{
    writeDatabase({});
    // 红包群, a cut-off character, a blank line, NUL bytes, QQ群, a user-defined code.
    ASSERT_TRUE(writeBytes(path("/data/list.txt"),
                           QByteArray("\xba\xec\xb0\xfc\xc8\xba\r\n\xba\r\n\r\na\0b\r\n"
                                      "QQ\xc8\xba\r\n\xaa\xa1",
                                      27)));
    Tfrmsaoma& w = openWindow();
    ASSERT_EQ(w.lstfenlei->count(), 2);
    EXPECT_EQ(w.lstfenlei->item(0)->text(), QStringLiteral("红包群"));
    EXPECT_EQ(w.lstfenlei->item(1)->text(), QStringLiteral("QQ群"));
    EXPECT_EQ(errorTexts(port),
              QStringList{QStringLiteral("分类文件“%1”第 2、4、6 行不是有效的文本，已跳过")
                              .arg(path("/data/list.txt"))});
}

// A file named Files where the download folder belongs: start-up says so, and so does a
// batch, which then stops before any row is tried or marked.
TEST_F(StartupSurroundings, DownloadFolderThatCannotBeMadeIsNamed)
{
    writeCategories({QStringLiteral("宝妈群")});
    writeDatabase({record(QStringLiteral("群一"), QStringLiteral("2026-12-14 09:00:00"),
                          QStringLiteral("宝妈群")),
                   record(QStringLiteral("群二"), QStringLiteral("2026-12-14 08:00:00"),
                          QStringLiteral("宝妈群"))});
    ASSERT_TRUE(writeBytes(path("/Files"), "in the way"));
    const QString box = QStringLiteral("无法创建下载目录“%1”：File exists").arg(path("/Files"));

    openWindow();
    EXPECT_EQ(errorTexts(port), QStringList{box});
    listEveryRow();
    ASSERT_EQ(window->rows->rowCount(), 2);
    port.messages.clear();
    const QStringList statuses = column(6);

    window->btndown->click();
    waitIdle();
    EXPECT_EQ(errorTexts(port), (QStringList{box, box}));
    EXPECT_EQ(column(6), statuses);
    EXPECT_FALSE(statuses.contains(QStringLiteral("失败")));
    EXPECT_TRUE(port.messages.empty());
    EXPECT_TRUE(port.opened.isEmpty());
    EXPECT_TRUE(window->btndown->isEnabled());
    EXPECT_EQ(fileBytes(path("/Files")), "in the way");
}

class ActionsFullDisk : public WindowTest {};

// The preview page and the gallery page on a full disk: the complete page written before keeps
// its bytes, no temporary file is left, the error box names the file and the reason, and
// nothing is shown or opened.
TEST_F(ActionsFullDisk, PagesKeepTheirOldBytesAndTheBoxSaysWhy)
{
    const struct {
        const char* name;
        const char* folder;
        const char* page;
        std::function<void(Tfrmsaoma&)> write;
    } cases[] = {
        {"preview", "/data", "/data/yulan.html",
         [](Tfrmsaoma& w) {
             const QRect row = w.lvweixin->visualRect(w.rows->index(0, 1));
             QTest::mouseClick(w.lvweixin->viewport(), Qt::LeftButton, {}, row.center());
         }},
        {"gallery", "/Files", "/Files/未选择list.html", [](Tfrmsaoma& w) { w.N7->trigger(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(path(c.folder)));
        FullDisk disk(path(c.folder), 4 * 1024 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.error().toStdString();
        writeCategories({QStringLiteral("宝妈群")});
        writeDatabase({record(QStringLiteral("群一"), QStringLiteral("2026-12-14 09:00:00"),
                              QStringLiteral("宝妈群"))});
        const QByteArray old =
            QByteArray("<html>the complete earlier page</html>\r\n").repeated(50);
        ASSERT_TRUE(writeBytes(path(c.page), old));
        openWindow();
        listEveryRow();
        ASSERT_EQ(window->rows->rowCount(), 1);
        ASSERT_TRUE(disk.fill());
        const QStringList before = entriesIn(path(c.folder));
        port.errors.clear();
        const size_t navigations = port.navigations.size();

        c.write(*window);
        waitIdle();
        EXPECT_EQ(
            errorTexts(port),
            QStringList{
                QStringLiteral("无法写入文件“%1”：No space left on device").arg(path(c.page))});
        EXPECT_EQ(fileBytes(path(c.page)), old);
        EXPECT_EQ(entriesIn(path(c.folder)), before);
        EXPECT_EQ(port.navigations.size(), navigations);
        EXPECT_TRUE(port.opened.isEmpty());
        EXPECT_TRUE(window->N7->isEnabled());
        window.reset(); // lets go of the database before its folder is unmounted
    }
}
