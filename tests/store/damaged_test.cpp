// Damaged files: a good file from our writer, altered the way a broken or hostile file could
// be, must read to a clear error or to sane rows, and never crash, hang or eat the memory.

#include "store/tablecache.h"
#include "tests/store/filebytes.h"
#include "tests/store/storetestfiles.h"
#include "tests/support/wholetable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace {

using namespace Qt::StringLiterals;

// Jet 4 layout (jet4-format.md §3, §5.1, §9).
constexpr char PageTable = 0x02;
constexpr char PageData = 0x01;
constexpr int PageRowCount = 12;   // data page: number of rows
constexpr int PageRowOffsets = 14; // data page: 2 bytes per row
constexpr int TdefRowCount = 16;   // table definition: number of rows
constexpr int TdefUsageMap = 55;   // table definition: page/row of the owned-pages map
constexpr int MemoHeaderSize = 12; // length (3), kind (1), page/row (4), 0 (4)
constexpr int OffsetMask = 0x1FFF;

// The places in a file the mutations aim at, found by walking the pages.
struct Layout {
    int tdefPage = -1; // the user table's definition (page 2 is the catalog's)
    std::vector<int> lvalPages;
    std::vector<qsizetype> chainHeaders; // file offsets of memo headers of kind "chain"

    static Layout of(const QByteArray& file)
    {
        Layout layout;
        const int pages = int(file.size() / PageSize);
        for (int p = 3; p < pages && layout.tdefPage < 0; ++p) {
            if (file[qsizetype(p) * PageSize] == PageTable)
                layout.tdefPage = p;
        }
        std::vector<int> dataPages;
        for (int p = 3; p < pages; ++p) {
            const qsizetype at = qsizetype(p) * PageSize;
            if (file[at] != PageData)
                continue;
            if (file.mid(at + 4, 4) == "LVAL")
                layout.lvalPages.push_back(p);
            else if (int(get32(file, at + 4)) == layout.tdefPage)
                dataPages.push_back(p);
        }
        // A chain header: kind 0, a pointer to an existing LVAL row, four zero bytes.
        for (int p : dataPages) {
            const qsizetype page = qsizetype(p) * PageSize;
            for (qsizetype at = page + PageRowOffsets; at + MemoHeaderSize <= page + PageSize;
                 ++at) {
                const std::uint32_t pointer = get32(file, at + 4);
                const int target = int(pointer >> 8);
                if (file[at + 3] != 0 || get32(file, at + 8) != 0
                    || (get32(file, at) & 0xFFFFFF) == 0
                    || std::ranges::find(layout.lvalPages, target) == layout.lvalPages.end()
                    || int(pointer & 0xFF)
                           >= get16(file, qsizetype(target) * PageSize + PageRowCount))
                    continue;
                layout.chainHeaders.push_back(at);
            }
        }
        return layout;
    }

    // The longest memo, whose chain the loop cases break.
    qsizetype bigHeader(const QByteArray& file) const
    {
        return *std::ranges::max_element(chainHeaders, {},
                                         [&](qsizetype at) { return get32(file, at) & 0xFFFFFF; });
    }
};

// Where the row a page/row pointer names starts, and where it ends: rows are packed down from
// the page end, each ending where the previous one starts.
qsizetype rowOffsetEntry(std::uint32_t pointer)
{
    return qsizetype(pointer >> 8) * PageSize + PageRowOffsets + 2 * qsizetype(pointer & 0xFF);
}

qsizetype rowStart(const QByteArray& file, std::uint32_t pointer)
{
    return qsizetype(pointer >> 8) * PageSize + (get16(file, rowOffsetEntry(pointer)) & OffsetMask);
}

qsizetype rowEnd(const QByteArray& file, std::uint32_t pointer)
{
    if ((pointer & 0xFF) == 0)
        return qsizetype((pointer >> 8) + 1) * PageSize;
    return rowStart(file, pointer - 1);
}

class DamagedFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString good = s_dir->filePath(u"good.mdb"_s);
        s_chainMemos = 0;
        std::vector<std::vector<jet4::Cell>> rows;
        for (int i = 0; i < RowCount; ++i) {
            jet4::Cell body;
            if (i == 0) {
                body = bigMemo();
                ++s_chainMemos;
            } else if (i % 5 == 3) {
                body = "短";
            } else if (i % 5 != 4) {
                // Over one long-value row, so every memo stored outside the row is a chain.
                std::string text;
                for (int k = 0; k < 700 + i; ++k)
                    text += "长文本";
                body = text;
                ++s_chainMemos;
            }
            rows.push_back({std::to_string(i), "群" + std::to_string(i), body});
        }
        writeTable(good, "groups",
                   {{"id", jet4::ColumnType::Long},
                    {"title", jet4::ColumnType::Text, 50},
                    {"body", jet4::ColumnType::Memo}},
                   rows);
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        s_good = new QByteArray(file.readAll());
        auto cache = store::TableCache::open(good);
        ASSERT_TRUE(cache) << cache.error().toStdString();
        auto table = (*cache)->table(u"groups"_s);
        ASSERT_TRUE(table) << table.error().toStdString();
        s_goodTable = new std::shared_ptr<const store::TableData>(*table);
    }
    static void TearDownTestSuite()
    {
        delete s_goodTable;
        delete s_good;
        delete s_dir;
    }

    static std::string bigMemo()
    {
        std::string text;
        for (int k = 0; k < 20000; ++k)
            text += "群介绍"; // 120,000 bytes as UCS-2
        return text;
    }

    static constexpr int RowCount = 40;
    static inline int s_chainMemos = 0;
    static inline QTemporaryDir* s_dir = nullptr;
    static inline QByteArray* s_good = nullptr;
    static inline std::shared_ptr<const store::TableData>* s_goodTable = nullptr;
};

TEST_F(DamagedFile, FixtureHasTheExpectedLayout)
{
    const Layout layout = Layout::of(*s_good);
    EXPECT_EQ(layout.tdefPage, 4);
    EXPECT_EQ(get32(*s_good, qsizetype(layout.tdefPage) * PageSize + TdefRowCount),
              std::uint32_t(RowCount));
    EXPECT_EQ(int(layout.chainHeaders.size()), s_chainMemos);
    ASSERT_FALSE(layout.lvalPages.empty());
    EXPECT_EQ(get32(*s_good, layout.bigHeader(*s_good)) & 0xFFFFFF,
              std::uint32_t(bigMemo().size() / 3 * 2));
    EXPECT_EQ((*s_goodTable)->rowCount(), RowCount);
    EXPECT_EQ((*s_goodTable)->text(0, 2), QString::fromStdString(bigMemo()));
}

enum class Expect { SameAsGood, SaneRows, Error };

struct Mutation {
    const char* name; // a test name
    std::function<void(QByteArray&, const Layout&)> apply;
    Expect expect;
};

std::function<void(QByteArray&, const Layout&)> setRowCount(std::uint32_t count)
{
    return [count](QByteArray& b, const Layout& l) {
        put32(b, qsizetype(l.tdefPage) * PageSize + TdefRowCount, count);
    };
}

std::uint32_t bigChain(const QByteArray& b, const Layout& l)
{
    return get32(b, l.bigHeader(b) + 4);
}

void loopBigChain(QByteArray& b, const Layout& l)
{
    put32(b, rowStart(b, bigChain(b, l)), bigChain(b, l));
}

// length 0: the big memo's own length.
void pointAllMemosAtBigChain(QByteArray& b, const Layout& l, std::uint32_t length)
{
    const std::uint32_t pointer = bigChain(b, l);
    const std::uint32_t bigLength = get32(b, l.bigHeader(b)) & 0xFFFFFF;
    for (qsizetype header : l.chainHeaders) {
        put32(b, header, length ? length : bigLength);
        put32(b, header + 4, pointer);
    }
}

const Mutation mutations[] = {
    {"RowCountMax", setRowCount(0xFFFFFFFF), Expect::SameAsGood},
    {"RowCountZero", setRowCount(0), Expect::SameAsGood},
    {"ChainRowLinksToItself", loopBigChain, Expect::SaneRows},
    {"FourByteChainRowLinksToItself",
     [](QByteArray& b, const Layout& l) {
         const std::uint32_t pointer = bigChain(b, l);
         const qsizetype start = rowEnd(b, pointer) - 4;
         put16(b, rowOffsetEntry(pointer), int(start % PageSize));
         put32(b, start, pointer);
     },
     Expect::SaneRows},
    {"EveryMemoEntersALoopWithTheLargestLength",
     [](QByteArray& b, const Layout& l) {
         loopBigChain(b, l);
         pointAllMemosAtBigChain(b, l, 0xFFFFFF);
     },
     Expect::SaneRows},
    // Each row alone is sound; together they read the big memo once per row.
    {"EveryMemoSharesOneLongChain",
     [](QByteArray& b, const Layout& l) { pointAllMemosAtBigChain(b, l, 0); }, Expect::Error},
    {"ChainRowOffsetBeyondThePage",
     [](QByteArray& b, const Layout& l) { put16(b, rowOffsetEntry(bigChain(b, l)), 0x1FF0); },
     Expect::SaneRows},
    {"MemoPointsToAMissingRow",
     [](QByteArray& b, const Layout& l) {
         put32(b, l.bigHeader(b) + 4, (bigChain(b, l) & ~0xFFu) | 200);
     },
     Expect::SaneRows},
    {"MemoPointsPastTheLastPage",
     [](QByteArray& b, const Layout& l) {
         put32(b, l.bigHeader(b) + 4, std::uint32_t(b.size() / PageSize + 5) << 8);
     },
     Expect::Error},
    {"UsageMapPointsToAMissingRow",
     [](QByteArray& b, const Layout& l) {
         const qsizetype at = qsizetype(l.tdefPage) * PageSize + TdefUsageMap;
         put32(b, at, (get32(b, at) & ~0xFFu) | 200);
     },
     Expect::Error},
    {"UsageMapNamesAPageBeyondTheFile",
     [](QByteArray& b, const Layout& l) {
         const qsizetype map =
             rowStart(b, get32(b, qsizetype(l.tdefPage) * PageSize + TdefUsageMap));
         ASSERT_EQ(b[map], 1); // a reference map: page numbers of bitmap pages follow the type
         put32(b, map + 1, 0xFFFFFF);
     },
     Expect::Error},
    {"ChainLinksPastTheLastPage",
     [](QByteArray& b, const Layout& l) { put32(b, rowStart(b, bigChain(b, l)), 0xFFFFFF00u); },
     Expect::Error},
};

class DamagedFileRead : public DamagedFile, public ::testing::WithParamInterface<Mutation> {};

TEST_P(DamagedFileRead, GivesAnErrorOrSaneRows)
{
    const Mutation& m = GetParam();
    const store::TableData& good = **s_goodTable;
    qsizetype longestGood = 0;
    for (int r = 0; r < good.rowCount(); ++r)
        longestGood = std::max(longestGood, good.text(r, 2).size());

    QByteArray bytes = *s_good;
    const Layout layout = Layout::of(bytes);
    ASSERT_EQ(int(layout.chainHeaders.size()), s_chainMemos);
    m.apply(bytes, layout);
    const QString path = s_dir->filePath(QString::fromLatin1(m.name) + u".mdb"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    const auto started = std::chrono::steady_clock::now();
    auto cache = store::TableCache::open(path);
    ASSERT_TRUE(cache) << cache.error().toStdString();
    auto table = readWholeTable(**cache, u"groups"_s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    if (m.expect == Expect::Error) {
        ASSERT_FALSE(table);
        EXPECT_TRUE(table.error().startsWith(u"数据库文件已损坏"_s)) << table.error().toStdString();
        return;
    }
    ASSERT_TRUE(table) << table.error().toStdString();
    const store::TableData& read = **table;
    ASSERT_EQ(read.rowCount(), good.rowCount());
    for (int r = 0; r < read.rowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(read.text(r, 0), good.text(r, 0));
        EXPECT_EQ(read.text(r, 1), good.text(r, 1));
        if (m.expect == Expect::SameAsGood) {
            EXPECT_EQ(read.text(r, 2), good.text(r, 2));
            EXPECT_EQ(read.isNull(r, 2), good.isNull(r, 2));
        } else {
            // A damaged memo may read short or empty, never as garbage longer than any real one.
            EXPECT_LE(read.text(r, 2).size(), longestGood);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mutations, DamagedFileRead, ::testing::ValuesIn(mutations),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
