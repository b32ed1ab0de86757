// The listed rows are read from the file when they are shown, sorted, previewed or put on the
// gallery page or into the table. A file that is cut short or written over meanwhile must give
// the damage error and clear the list: never a crash, never rows of the new file under the old
// listing.
#include "tests/app/windowfixture.h"

#include "listing/resultmodel.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

constexpr int kRows = 400; // over many pages, so a cut file loses listed rows

std::vector<ErweimaRecord> manyRecords(const QString& title, int count)
{
    std::vector<ErweimaRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(record(title + QString::number(i),
                                 QStringLiteral("2026-12-13 %1:%2:00")
                                     .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0')),
                                 QStringLiteral("宝妈群"), QStringLiteral("上海"),
                                 QStringLiteral("http://127.0.0.1:1/qr/%1.png").arg(i)));
    return records;
}

struct Change {
    const char* name;
    // Changes the file at path in place, as a copy over it or a failing disk would.
    void (*apply)(const QString& path);
};

void cutInHalf(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.resize(QFileInfo(path).size() / 2));
}

void writeOtherRows(const QString& path)
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    ASSERT_EQ(writeErweimaDb(other, manyRecords(QStringLiteral("别的群"), kRows / 3)), QString());
    QFile source(other);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile target(path); // the same file, truncated and written again
    ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(target.write(source.readAll()), source.size());
}

struct Action {
    const char* name;
    std::function<void(Tfrmsaoma&)> run;
};

void PrintTo(const Change& change, std::ostream* out)
{
    *out << change.name;
}

void PrintTo(const Action& action, std::ostream* out)
{
    *out << action.name;
}

void selectRow(Tfrmsaoma& w, int position)
{
    w.lvweixin->setCurrentIndex(w.rows->index(position, 1));
    w.lvweixinClick();
}

} // namespace

class FileChangeTest : public WindowTest,
                       public ::testing::WithParamInterface<std::tuple<Change, Action>> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        writeCategories({QStringLiteral("宝妈群")});
        writeDatabase(manyRecords(QStringLiteral("宝妈群"), kRows));
        openWindow();
    }
};

TEST_P(FileChangeTest, GivesTheDamageErrorAndClearsTheList)
{
    const auto& [change, action] = GetParam();
    listEveryRow();
    ASSERT_EQ(window->rows->rowCount(), kRows);
    ASSERT_TRUE(port.errors.empty());
    change.apply(path(QStringLiteral("/data/data.mdb")));
    action.run(*window);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !port.errors.empty(); }, 10000));
    waitIdle();
    EXPECT_TRUE(port.errors.front().text.startsWith(QStringLiteral("数据库文件已损坏：")))
        << port.errors.front().text.toStdString();
    EXPECT_EQ(window->rows->rowCount(), 0);
    EXPECT_EQ(window->lblall->text(), QStringLiteral("0"));
    // Nothing was made from the changed file: no gallery page or table, no preview of another
    // row.
    EXPECT_TRUE(QDir(path(QStringLiteral("/Files")))
                    .entryList({QStringLiteral("*.html"), QStringLiteral("*.csv")})
                    .isEmpty());
    EXPECT_TRUE(port.navigations.empty()
                || !port.navigations.back().second.toString().contains(QStringLiteral("yulan")));

    // The next listing reads the file as it now is.
    port.errors.clear();
    listEveryRow();
    EXPECT_TRUE(port.errors.empty()
                || port.errors.front().text.startsWith(QStringLiteral("数据库")));
    if (window->rows->rowCount() > 0) {
        EXPECT_TRUE(window->rows->text(0, 1).startsWith(QStringLiteral("别的群")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileChangeTest,
    ::testing::Combine(
        ::testing::Values(Change{"CutInHalf", cutInHalf}, Change{"WrittenOver", writeOtherRows}),
        ::testing::Values(Action{"Paint",
                                 [](Tfrmsaoma& w) {
                                     w.lvweixin->scrollToBottom();
                                     w.lvweixin->grab();
                                 }},
                          Action{"SortByTitle", [](Tfrmsaoma& w) { w.lvweixinColumnClick(1); }},
                          Action{"Preview", [](Tfrmsaoma& w) { selectRow(w, kRows - 1); }},
                          Action{"GalleryPage", [](Tfrmsaoma& w) { w.N7->trigger(); }},
                          Action{"Table", [](Tfrmsaoma& w) { w.N9->trigger(); }})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });
