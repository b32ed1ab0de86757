#include "tests/app/windowfixture.h"

#include "listing/ordering.h"
#include "listing/resultmodel.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableView>
#include <QTest>

namespace {

const QString kNoRecords = QStringLiteral("sorry！没有相关记录！");
const QString kLongWait = QStringLiteral(
    "正在拉取【青柚云图】三天内所有数据，等待时间稍长点，耐心等待，勿进行其他操作！");

// Four groups over three days; today is 2026-12-14 on the test clock.
std::vector<ErweimaRecord> sampleRecords()
{
    // The records are deliberately not in time order, and their publish times mix forms. Two hold
    // the text 2026-12-14, one writes the same day with slashes, and one has words around the
    // date, so both sorting and the search for today are tested on text that is not a clean date.
    return {
        record(QStringLiteral("宝妈互助群"), QStringLiteral("2026-12-12 09:00:00"),
               QStringLiteral("宝妈群"), QStringLiteral("上海")),
        record(QStringLiteral("红包天天抢"), QStringLiteral("2026-12-14 08:15:00"),
               QStringLiteral("红包福利群"), QStringLiteral("广州")),
        record(QStringLiteral("宝妈育儿交流"), QStringLiteral("发布于 2026-12-14 晚"),
               QStringLiteral("宝妈群"), QStringLiteral("杭州")),
        record(QStringLiteral("O'Brien 读书会"), QStringLiteral("2026/12/14 10:00"),
               QStringLiteral("读书群"), QStringLiteral("成都")),
        record(QStringLiteral("100%好评_团购"), QStringLiteral("2026-12-13 21:00:00"),
               QStringLiteral("购物优惠群"), QStringLiteral("南京")),
    };
}

} // namespace

// The numbers passed to clickCategory() are positions in the category list written here: 0 has two
// rows, 2 has one and 3 has none. Changing that order changes what the tests click.
class ListingTest : public WindowTest {
protected:
    void SetUp() override
    {
        // The files must be in place before openWindow(), because the window loads the categories
        // as it starts. A test that needs other data has to drop this window and open a new one.
        WindowTest::SetUp();
        writeCategories({QStringLiteral("宝妈群"), QStringLiteral("红包福利群"),
                         QStringLiteral("读书群"), QStringLiteral("空类"),
                         QStringLiteral("购物优惠群")});
        writeDatabase(sampleRecords());
        openWindow();
    }

    void clickCategory(int row)
    {
        // A real mouse event is sent to the viewport, because visualItemRect() gives viewport
        // coordinates. The row must exist and be scrolled into view, or the centre of its
        // rectangle is no point on that item.
        QListWidget* list = window->lstfenlei;
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        waitIdle();
    }

    void search(const QString& keyword)
    {
        // click() does nothing on a disabled button, so this helper also depends on the previous
        // listing having enabled the search button again.
        window->edtci->setText(keyword);
        window->btnall->click();
        waitIdle();
    }
};

TEST_F(ListingTest, CategoryListsItsRowsNewestFirst)
{
    clickCategory(0);
    Tfrmsaoma& w = *window;
    EXPECT_EQ(w.lblfenlei->text(), QStringLiteral("宝妈群"));
    EXPECT_EQ(column(1),
              (QStringList{QStringLiteral("宝妈育儿交流"), QStringLiteral("宝妈互助群")}));
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    const auto first = [&](int subItem) { return w.rows->text(0, 1 + subItem); };
    EXPECT_EQ(first(ResultRow::City), QStringLiteral("杭州"));
    EXPECT_EQ(first(ResultRow::Status), QStringLiteral(" - "));
    EXPECT_EQ(first(ResultRow::Source), QStringLiteral("示例群站"));
    EXPECT_EQ(first(ResultRow::ImageUrl), QStringLiteral("http://127.0.0.1:1/qr.png"));
    EXPECT_EQ(w.lblall->text(), QStringLiteral("2"));
    EXPECT_EQ(w.pb1->value(), w.pb1->maximum());
    EXPECT_TRUE(w.btn4->isEnabled());
    EXPECT_TRUE(port.messages.empty());

    // Numbers start again at 0 with every listing.
    clickCategory(2);
    EXPECT_EQ(captions(), QStringList{QStringLiteral("0")});
    EXPECT_EQ(column(1), QStringList{QStringLiteral("O'Brien 读书会")});
}

TEST_F(ListingTest, CategoryWithoutRowsSaysSoAndKeepsButtons)
{
    // Fills the list first, so that the zero count below proves the empty category cleared old
    // rows rather than finding an empty list.
    search(QStringLiteral("宝妈"));
    ASSERT_EQ(window->rows->rowCount(), 2);
    clickCategory(3);
    EXPECT_EQ(window->rows->rowCount(), 0);
    EXPECT_EQ(window->lblall->text(), QStringLiteral("0"));
    EXPECT_EQ(port.messageTexts().last(), kNoRecords);
    // The caption of the notice has become the application title, which is how the test sees which
    // caption was used.
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("提示信息"));
    EXPECT_TRUE(window->btn4->isEnabled());
    EXPECT_TRUE(window->btnall->isEnabled());
}

TEST_F(ListingTest, ClickOnEmptyPartOfCategoriesDoesNothing)
{
    QListWidget* list = window->lstfenlei;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(5, list->viewport()->height() - 3));
    waitIdle();
    EXPECT_EQ(window->lblfenlei->text(), QStringLiteral("未选择"));
    EXPECT_FALSE(window->hasRunningWorkers());
    EXPECT_TRUE(port.messages.empty());
}

TEST_F(ListingTest, KeywordSearches)
{
    struct Case {
        QString keyword;
        QStringList titles; // expected, newest first
    };
    const Case cases[] = {
        {QStringLiteral("宝妈"), {QStringLiteral("宝妈育儿交流"), QStringLiteral("宝妈互助群")}},
        {QStringLiteral("广州"), {QStringLiteral("红包天天抢")}},       // city
        {QStringLiteral("读书群"), {QStringLiteral("O'Brien 读书会")}}, // category
        {QStringLiteral("o'brien"), {QStringLiteral("O'Brien 读书会")}},
        {QStringLiteral("100%好"), {QStringLiteral("100%好评_团购")}},
        {QStringLiteral("宝_育"), {QStringLiteral("宝妈育儿交流")}}, // _ is one character
        {QStringLiteral("红%抢"), {QStringLiteral("红包天天抢")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword.toStdString());
        search(c.keyword);
        EXPECT_EQ(column(1), c.titles);
        EXPECT_EQ(window->lblall->text(), QString::number(c.titles.size()));
    }
    EXPECT_TRUE(port.messages.empty());
    EXPECT_TRUE(window->btn4->isEnabled());
}

TEST_F(ListingTest, EmptyKeywordListsEverythingWithTheLongNotice)
{
    search(QString());
    EXPECT_EQ(
        column(2),
        (QStringList{QStringLiteral("发布于 2026-12-14 晚"), QStringLiteral("2026/12/14 10:00"),
                     QStringLiteral("2026-12-14 08:15:00"), QStringLiteral("2026-12-13 21:00:00"),
                     QStringLiteral("2026-12-12 09:00:00")}));
    EXPECT_EQ(port.messageTexts(), QStringList{kLongWait});
}

TEST_F(ListingTest, KeywordWithoutMatchEmptiesListAndSaysSo)
{
    search(QStringLiteral("宝妈"));
    search(QStringLiteral("没有这个词"));
    EXPECT_EQ(window->rows->rowCount(), 0);
    EXPECT_EQ(window->lblall->text(), QStringLiteral("0"));
    // The list holds exactly one text, so the first search, which found rows, gave no notice.
    EXPECT_EQ(port.messageTexts(), QStringList{kNoRecords});
    EXPECT_TRUE(window->btn4->isEnabled());
}

TEST_F(ListingTest, TodayFindsTheDateAnywhereInThePublishTime)
{
    window->btn4->click();
    waitIdle();
    EXPECT_EQ(column(1),
              (QStringList{QStringLiteral("宝妈育儿交流"), QStringLiteral("红包天天抢")}));
    EXPECT_EQ(port.messageTexts().first(), QStringLiteral("正在读取今日所有，略等！"));
    EXPECT_EQ(port.messages.size(), 1u);
    EXPECT_TRUE(window->btnall->isEnabled());
    EXPECT_EQ(window->lblfenlei->text(), QStringLiteral("未选择"));

    port.clock = port.clock.addDays(30);
    window->btn4->click();
    waitIdle();
    EXPECT_EQ(window->rows->rowCount(), 0);
    EXPECT_EQ(port.messageTexts().last(), kNoRecords);
    EXPECT_TRUE(window->btnall->isEnabled());
}

TEST_F(ListingTest, NullFieldsReadAsEmptyText)
{
    window.reset();
    ErweimaRecord incomplete =
        record(QStringLiteral("空字段群"), QStringLiteral("2026-12-14 01:00:00"),
               QStringLiteral("宝妈群"));
    incomplete.city.reset();
    incomplete.yuan.reset();
    ErweimaRecord noTitle =
        record(QString(), QStringLiteral("2026-12-13 01:00:00"), QStringLiteral("宝妈群"));
    noTitle.jianjie.reset();
    writeDatabase({incomplete, noTitle});
    openWindow();
    clickCategory(0);
    ASSERT_EQ(window->rows->rowCount(), 2);
    EXPECT_EQ(window->lblall->text(), QStringLiteral("2"));
    const auto first = [&](int subItem) { return window->rows->text(0, 1 + subItem); };
    EXPECT_EQ(first(ResultRow::Title), QStringLiteral("空字段群"));
    EXPECT_EQ(first(ResultRow::City), QString());
    EXPECT_EQ(first(ResultRow::Status), QStringLiteral(" - "));
    EXPECT_EQ(first(ResultRow::Source), QString());
    EXPECT_EQ(window->rows->text(1, 1 + ResultRow::Title), QString());
    EXPECT_TRUE(port.errors.empty());
}

// The button a listing holds is disabled while it runs: a notice shows the window mid-listing.
TEST_F(ListingTest, ListingHoldsItsButtonWhileItRuns)
{
    struct Seen {
        bool search;
        bool today;
    };
    std::vector<Seen> seen;
    port.onMessage = [&](const FakePort::Box& box) {
        if (box.text == kNoRecords)
            seen.push_back({window->btnall->isEnabled(), window->btn4->isEnabled()});
    };
    search(QStringLiteral("没有这个词")); // keyword: holds "今日全部"
    clickCategory(3);                     // empty category: holds "今日全部"
    port.clock = port.clock.addDays(30);
    window->btn4->click(); // today: holds "搜索"
    waitIdle();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].search && !seen[0].today);
    EXPECT_TRUE(seen[1].search && !seen[1].today);
    EXPECT_TRUE(!seen[2].search && seen[2].today);
    EXPECT_TRUE(window->btnall->isEnabled() && window->btn4->isEnabled());
}

// The progress bar: empty (not busy) at start, untouched by a keyword listing, stepped by the
// today listing.
TEST_F(ListingTest, ProgressBar)
{
    QProgressBar* bar = window->pb1;
    EXPECT_EQ(bar->value(), 0);
    // A QProgressBar whose minimum and maximum are both 0 draws the busy animation, so the range
    // must not be empty even before a listing has run.
    EXPECT_GT(bar->maximum(), bar->minimum());
    search(QStringLiteral("宝妈"));
    EXPECT_EQ(bar->value(), 0);
    window->btn4->click();
    waitIdle();
    EXPECT_EQ(bar->maximum(), 1); // two rows: 0 .. count - 1
    EXPECT_EQ(bar->value(), 1);
}

class BigListingTest : public WindowTest {
protected:
    // Large enough for a listing to be caught part way. Tests that depend on this compare the row
    // count with kRows and fail if the listing had already ended.
    static constexpr int kRows = 200000;

    void SetUp() override
    {
        WindowTest::SetUp();
        writeCategories({});
        std::vector<ErweimaRecord> many;
        many.reserve(kRows + 1);
        for (int i = 0; i < kRows; ++i)
            many.push_back(record(QStringLiteral("群%1").arg(i),
                                  QStringLiteral("2026-12-13 08:00:00"), QStringLiteral("宝妈群")));
        // The one row newer than the rest, so it lists first with number 0, and the only one that
        // matches the keyword 独一. It brings the total to kRows + 1.
        many.push_back(record(QStringLiteral("独一群"), QStringLiteral("2026-12-14 09:00:00"),
                              QStringLiteral("红包福利群")));
        writeDatabase(many);
        openWindow();
    }

    // Starts listing everything and returns once its first rows are on screen. The listing is
    // still running then: each batch of rows waits for the UI thread to show it, and a pass of
    // the event loop shows at most one.
    int startListingEverything()
    {
        window->edtci->setText(QString());
        window->btnall->click();
        // Waits for the first rows instead of for idle, which would let the listing finish. EXPECT
        // is used because ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->rows->rowCount() > 0; }, 20000));
        return window->rows->rowCount();
    }
};

// Quick clicks: the newer listing takes over and the list never mixes two listings.
TEST_F(BigListingTest, SecondListingSupersedesARunningOne)
{
    const int shownBefore = startListingEverything();
    EXPECT_LT(shownBefore, kRows); // the first listing was still running
    // Only one record matches this keyword, so a single row left over from the first listing would
    // show up in the titles or the count.
    window->edtci->setText(QStringLiteral("独一"));
    window->btnall->click();
    waitIdle();
    EXPECT_EQ(column(1), QStringList{QStringLiteral("独一群")});
    EXPECT_EQ(captions(), QStringList{QStringLiteral("0")});
    EXPECT_EQ(window->lblall->text(), QStringLiteral("1"));
    EXPECT_EQ(port.messageTexts(), QStringList{kLongWait}); // nothing from the superseded one
    EXPECT_TRUE(window->btn4->isEnabled());
    EXPECT_TRUE(window->btnall->isEnabled());
}

// Closing while rows still arrive stops the listing; nothing reaches the window afterwards.
TEST_F(BigListingTest, CloseStopsARunningListing)
{
    startListingEverything();
    port.answers = {true};
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->hasRunningWorkers());
    const int rowsAtClose = window->rows->rowCount();
    const QString totalAtClose = window->lblall->text();
    const size_t messagesAtClose = port.messages.size();
    // The listing has ended: all it sent is queued by now. Deliver it, and what it leads to.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->rows->rowCount(), rowsAtClose);
    EXPECT_EQ(window->lblall->text(), totalAtClose);
    EXPECT_EQ(port.messages.size(), messagesAtClose);
    EXPECT_TRUE(port.errors.empty());
}

// A column click while rows still arrive sorts the rows shown at the click; the rest follow
// them in listing order, as they would have been appended after a sort done at once.
TEST_F(BigListingTest, SortWhileListingSortsTheRowsShownAtTheClick)
{
    startListingEverything();
    // Emits the header's own signal, which takes the same path as a user clicking the title
    // column.
    window->lvweixin->horizontalHeader()->sectionClicked(1);
    // Read straight after the click, before events are processed again, so no further batch of
    // rows can have arrived and this is the count the sort works on.
    const int atClick = window->rows->rowCount();
    EXPECT_LT(atClick, kRows); // the listing was still running
    waitIdle();
    ASSERT_EQ(window->rows->rowCount(), kRows + 1);
    EXPECT_EQ(window->lblall->text(), QString::number(kRows + 1));

    const QStringList numbers = captions();
    const QStringList titles = column(1);
    QStringEncoder gbk("GBK");
    // The first atClick positions must hold the numbers 0 to atClick - 1, each once, in whatever
    // order the titles give. With three rows 2, 0, 1 passes, while 2, 0, 2 fails as a repeat and
    // 2, 0, 3 as a row that came after the click.
    std::vector<bool> seen(size_t(atClick), false);
    for (int p = 0; p < atClick; ++p) {
        const int number = numbers[p].toInt();
        ASSERT_TRUE(number < atClick && !seen[number]) << p;
        seen[number] = true;
        if (p > 0) {
            // Neighbours are compared as GBK bytes with compareGbkFolded(), not as QString, whose
            // order by code unit differs for Chinese text.
            ASSERT_LE(compareGbkFolded(gbk.encode(titles[p - 1]), gbk.encode(titles[p])), 0) << p;
        }
    }
    // Rows that came after the click were not sorted, so there each number equals its position.
    for (int p = atClick; p <= kRows; ++p)
        ASSERT_EQ(numbers[p], QString::number(p));
}

// A new listing while a sort of the old rows is under way: the sort's result never reaches the
// new rows, which stay in listing order.
TEST_F(BigListingTest, ListingSupersededWhileASortRuns)
{
    startListingEverything();
    window->lvweixin->horizontalHeader()->sectionClicked(1);
    window->btnall->click(); // the same listing again
    waitIdle();
    ASSERT_EQ(window->rows->rowCount(), kRows + 1);
    QStringList inOrder;
    for (int n = 0; n <= kRows; ++n)
        inOrder << QString::number(n);
    EXPECT_EQ(captions(), inOrder);
    EXPECT_EQ(window->rows->text(0, 1), QStringLiteral("独一群"));
    // The indicator belongs to the sort that was dropped; leaving it on would claim an order the
    // new rows do not have.
    EXPECT_FALSE(window->lvweixin->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(window->lblall->text(), QString::number(kRows + 1));
    // One notice for each of the two starts; the dropped sort adds none.
    EXPECT_EQ(port.messageTexts(), (QStringList{kLongWait, kLongWait}));
    EXPECT_TRUE(window->btn4->isEnabled());
}

// Closing while a worker orders, writes or downloads the list stops it: nothing reaches the
// window, no page is written or opened, no notice shows.
TEST_F(BigListingTest, CloseDuringSortFilterGalleryOrDownload)
{
    window.reset();
    struct Case {
        const char* name;
        std::function<void(Tfrmsaoma&)> start;
        bool listFirst = true;
    };
    const Case cases[] = {
        {"sort", [](Tfrmsaoma& w) { w.lvweixin->horizontalHeader()->sectionClicked(1); }},
        {"today filter", [](Tfrmsaoma& w) { w.N6->trigger(); }},
        {"gallery page", [](Tfrmsaoma& w) { w.N7->trigger(); }},
        {"download", [](Tfrmsaoma& w) { w.btndown->click(); }},
        {"sort while a listing is superseded",
         [this](Tfrmsaoma& w) {
             startListingEverything();
             w.lvweixin->horizontalHeader()->sectionClicked(1);
             w.btnall->click();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port = FakePort();
        openWindow();
        if (c.listFirst) {
            window->edtci->setText(QString());
            window->btnall->click();
            waitIdle();
            ASSERT_EQ(window->rows->rowCount(), kRows + 1);
        }
        port.messages.clear();
        c.start(*window);
        port.answers = {true};
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(window->hasRunningWorkers());
        const int rowsAtClose = window->rows->rowCount();
        const QStringList firstAtClose = captions().mid(0, 50);
        const QStringList statusesAtClose = column(6).mid(0, 50);
        const QString totalAtClose = window->lblall->text();
        const size_t messagesAtClose = port.messages.size();
        if (c.listFirst) {
            EXPECT_EQ(messagesAtClose, 0u);
        }
        // Every worker has ended: all they sent is queued by now. Deliver it, and what it
        // leads to.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->rows->rowCount(), rowsAtClose);
        EXPECT_EQ(captions().mid(0, 50), firstAtClose);
        EXPECT_EQ(column(6).mid(0, 50), statusesAtClose);
        EXPECT_EQ(window->lblall->text(), totalAtClose);
        EXPECT_EQ(port.messages.size(), messagesAtClose);
        EXPECT_TRUE(port.errors.empty());
        EXPECT_TRUE(port.opened.isEmpty());
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("/Files/未选择list.html"))));
        window.reset();
    }
}
