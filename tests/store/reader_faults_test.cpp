// Damaged or hostile inputs that once crashed, hung or ate the memory of the reader behind the
// store: files our writer made, then altered, and the inputs long fuzz runs found (read in place
// from the shared reference folder). Every case must end, within the CTest timeout, in either the
// sound parts read exactly as written or an error that starts with "数据库文件已损坏：". They
// live in their own executable because a case that hangs or crashes must not take other tests
// with it; an address-space limit turns runaway allocation into a quick failure instead of a
// machine out of memory.

#include "store/connection.h"
#include "store/query.h"
#include "store/tablecache.h"
#include "tests/store/filebytes.h"
#include "tests/store/storetestfiles.h"
#include "tests/support/wholetable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include <sys/resource.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUNMA_ASAN 1
#endif
#endif

namespace {

using namespace Qt::StringLiterals;

// Jet 4 layout (jet4-format.md §3, §4, §5, §7, §9).
constexpr char PageData = 0x01;
constexpr int PageOwner = 4;       // data page: the owning table's definition page
constexpr int PageFreeSpace = 2;   // data page: bytes left between offsets and rows
constexpr int PageRowCount = 12;   // data page: number of rows
constexpr int PageRowOffsets = 14; // data page: 2 bytes per row
constexpr int OffsetMask = 0x1FFF;
constexpr int TdefNextPage = 4;  // table definition: the page it continues on
constexpr int TdefUsageMap = 55; // table definition: page/row of the owned-pages map
constexpr int TdefColumnCount = 45;
constexpr int TdefRealIndexCount = 51;
constexpr int TdefColumns = 63; // first column block when there are no indexes
constexpr int ColumnBlockSize = 25;
constexpr int ColumnType = 0;   // column block: type code
constexpr int ColumnNumber = 5; // column block: column number
constexpr int CatalogTdefPage = 2;
constexpr int MemoHeaderSize = 12; // length and kind (4), page/row (4), 0 (4)
constexpr std::uint32_t MemoInline = 0x80000000u;

const QString Damaged = u"数据库文件已损坏："_s;

// The table the first four cases alter: a fixed column, two texts (tag is NULL in every row
// but one) and a memo, over a few pages. tag is the first variable column, so a bad start of
// tag damages no other column.
constexpr int TagColumn = 1;
constexpr int TagRow = 7;
const std::vector<jet4::ColumnSpec> groupColumns = {{"id", jet4::ColumnType::Long},
                                                    {"tag", jet4::ColumnType::Text, 10},
                                                    {"title", jet4::ColumnType::Text, 50},
                                                    {"body", jet4::ColumnType::Memo}};

std::vector<std::vector<jet4::Cell>> groupRows()
{
    std::vector<std::vector<jet4::Cell>> rows;
    for (int i = 0; i < 60; ++i) {
        std::string body;
        for (int k = 0; k < (i % 3) * 900; ++k)
            body += "群介绍";
        rows.push_back({std::to_string(i), i == TagRow ? jet4::Cell("ab") : std::nullopt,
                        "群" + std::to_string(i), i % 5 == 4 ? jet4::Cell() : jet4::Cell(body)});
    }
    return rows;
}

QByteArray writtenGroups(const QString& dir)
{
    const QString path = dir + u"/written.mdb"_s;
    writeTable(path, "groups", groupColumns, groupRows());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

qsizetype pageAt(int page)
{
    return qsizetype(page) * PageSize;
}

// The rows of a table in reading order, as file offsets [start, end): data pages in page order,
// then rows in offset-table order. A row ends where the previous one on its page starts.
struct RowSpan {
    qsizetype start;
    qsizetype end;
    int page;
    int index;
};

std::vector<RowSpan> rowsOf(const QByteArray& b, int tdefPage)
{
    std::vector<RowSpan> rows;
    for (int p = 3; p < b.size() / PageSize; ++p) {
        const qsizetype page = pageAt(p);
        if (b[page] != PageData || int(get32(b, page + PageOwner)) != tdefPage)
            continue;
        qsizetype end = page + PageSize;
        for (int i = 0; i < get16(b, page + PageRowCount); ++i) {
            const qsizetype start = page + (get16(b, page + PageRowOffsets + 2 * i) & OffsetMask);
            rows.push_back({start, end, p, i});
            end = start;
        }
    }
    return rows;
}

// The user table's definition page: the catalog row of the user table holds it in Id.
constexpr int UserTdefPage = 4;

qsizetype columnBlock(const QByteArray& b, int tdefPage, int column)
{
    const qsizetype tdef = pageAt(tdefPage);
    const qsizetype first =
        tdef + TdefColumns + 12 * qsizetype(get32(b, tdef + TdefRealIndexCount));
    for (int c = 0; c < get16(b, tdef + TdefColumnCount); ++c) {
        const qsizetype block = first + qsizetype(c) * ColumnBlockSize;
        if (get16(b, block + ColumnNumber) == column)
            return block;
    }
    return -1;
}

// A row's variable-offset table, read from its end: null mask, variable count, then the
// offsets of variables 0, 1, … and last the end of the variable data.
qsizetype varOffsetEntry(const RowSpan& row, int columnCount, int varIndex)
{
    const qsizetype mask = (columnCount + 7) / 8;
    return row.end - mask - 2 - 2 * qsizetype(varIndex + 1);
}

// tag keeps its variable-length place in the rows while its definition says a fixed-size type,
// and the one row holding a tag has an offset table that runs backwards: tag starts far past
// the page and "ends" where the next variable starts, inside the row.
void makeTagFixedSizedWithBackwardOffsets(QByteArray& b, std::uint8_t type)
{
    const qsizetype block = columnBlock(b, UserTdefPage, TagColumn);
    ASSERT_GE(block, 0);
    b[block + ColumnType] = char(type);
    const std::vector<RowSpan> rows = rowsOf(b, UserTdefPage);
    ASSERT_EQ(rows.size(), groupRows().size());
    const RowSpan& row = rows[TagRow];
    const int columns = int(groupColumns.size());
    const qsizetype tag = varOffsetEntry(row, columns, 0); // tag 0, title 1, body 2
    const qsizetype title = varOffsetEntry(row, columns, 1);
    ASSERT_EQ(get16(b, title) - get16(b, tag), 4) << "tag should hold \"ab\" as UCS-2";
    put16(b, tag, 0xFFF0);
}

// MSysObjects.LvProp of a table holds the table's properties (jet4-format.md §4): "MR2\0",
// then chunks of u32 length (counting its 6-byte head), u16 kind, body. Kind 0x80 lists the
// property names (u16 byte length, UCS-2 name each); kind 0x00 is a block of properties:
// u32 block length, u16 name length, name, then records of u16 length, a byte, u8 type,
// u16 name index, u16 value length, value.
QByteArray le16(int v)
{
    return QByteArray(1, char(v)) + char(v >> 8);
}
QByteArray le32(std::uint32_t v)
{
    return le16(int(v & 0xFFFF)) + le16(int(v >> 16));
}

QByteArray ucs2(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

QByteArray chunk(int kind, const QByteArray& body, std::uint32_t length = 0)
{
    return le32(length ? length : std::uint32_t(6 + body.size())) + le16(kind) + body;
}

QByteArray propertyNames(const QStringList& names)
{
    QByteArray body;
    for (const QString& name : names)
        body += le16(int(name.size() * 2)) + ucs2(name);
    return body;
}

QByteArray textProperty(int nameIndex, const QString& value, int recordLength = -1)
{
    const QByteArray bytes = ucs2(value);
    const int length = recordLength >= 0 ? recordLength : int(8 + bytes.size());
    return le16(length) + char(0) + char(0x0A) + le16(nameIndex) + le16(int(bytes.size())) + bytes;
}

QByteArray propertyBlock(const QByteArray& records)
{
    return le32(std::uint32_t(6 + records.size())) + le16(0) + records;
}

// Gives the user table's catalog row a LvProp value held inside the row. The row is the last
// on the catalog page, so it grows downwards into the free space.
void setUserTableProperties(QByteArray& b, const QByteArray& blob)
{
    const std::vector<RowSpan> rows = rowsOf(b, CatalogTdefPage);
    const auto user = std::ranges::find_if(
        rows, [&](const RowSpan& r) { return get32(b, r.start + 2) == UserTdefPage; });
    ASSERT_NE(user, rows.end());
    ASSERT_EQ(user->index + 1, get16(b, pageAt(user->page) + PageRowCount))
        << "the user row should be the lowest";
    // Catalog columns: Id, ParentId, Name (variable 0), Type, Flags, LvProp (variable 1, column 5).
    constexpr int CatalogColumns = 6;
    constexpr int LvPropColumn = 5;
    const QByteArray row = b.mid(user->start, user->end - user->start);
    const RowSpan local{0, row.size(), 0, 0};
    const int dataEnd = get16(row, varOffsetEntry(local, CatalogColumns, 2));
    ASSERT_EQ(get16(row, varOffsetEntry(local, CatalogColumns, 1)), dataEnd)
        << "LvProp should be NULL";
    ASSERT_EQ(row[row.size() - 1] & (1 << LvPropColumn), 0);

    const QByteArray value =
        le32(std::uint32_t(blob.size()) | MemoInline) + le32(0) + le32(0) + blob;
    QByteArray grown = row.left(dataEnd) + value;
    grown += le16(int(grown.size())); // end of the variable data
    grown += le16(dataEnd);           // LvProp
    grown += row.mid(row.size() - 5); // Name's offset, the variable count, the null mask
    grown[grown.size() - 1] = char(grown[grown.size() - 1] | (1 << LvPropColumn));

    const qsizetype page = pageAt(user->page);
    const qsizetype start = user->end - grown.size();
    ASSERT_GE(start, page + PageRowOffsets + 2 * get16(b, page + PageRowCount))
        << "no room on the page";
    b.replace(start, grown.size(), grown);
    put16(b, page + PageRowOffsets + 2 * user->index, int(start - page));
    put16(b, page + PageFreeSpace, get16(b, page + PageFreeSpace) - int(grown.size() - row.size()));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

std::expected<std::shared_ptr<const store::TableData>, QString>
readGroups(const QString& path, QStringList* names = nullptr)
{
    auto cache = store::TableCache::open(path);
    if (!cache)
        return std::unexpected(cache.error());
    auto listed = userTableNames(path);
    if (!listed)
        return std::unexpected(listed.error());
    if (names)
        *names = *listed;
    return (*cache)->table(u"groups"_s);
}

// Every cell as written, but for the cells skip names (which must read as NULL or empty).
void expectGroupsAsWritten(
    const store::TableData& table,
    const std::function<bool(int, int)>& skip = [](int, int) { return false; })
{
    const auto rows = groupRows();
    ASSERT_EQ(table.rowCount(), int(rows.size()));
    ASSERT_EQ(table.columnCount(), int(groupColumns.size()));
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << ", column " << c);
            if (skip(r, c)) {
                EXPECT_TRUE(table.text(r, c).isEmpty()) << table.text(r, c).toStdString();
                continue;
            }
            const jet4::Cell& want = rows[size_t(r)][size_t(c)];
            EXPECT_EQ(table.isNull(r, c), !want.has_value());
            EXPECT_EQ(table.text(r, c).toStdString(), want.value_or(""));
        }
    }
}

void expectDamagedError(const QString& error)
{
    EXPECT_TRUE(error.startsWith(Damaged)) << error.toStdString();
}

struct Fault {
    const char* name;
    void (*run)(const QString& dir);
};

void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

void backwardOffsetsInAFixedSizeVariable(const QString& dir)
{
    const QByteArray written = writtenGroups(dir);
    ASSERT_FALSE(written.isEmpty());
    // byte, integer, long, date/time
    for (std::uint8_t type : {0x02, 0x03, 0x04, 0x08}) {
        SCOPED_TRACE(testing::Message() << "type " << int(type));
        QByteArray b = written;
        makeTagFixedSizedWithBackwardOffsets(b, type);
        const QString path = dir + u"/fixed-size-variable.mdb"_s;
        writeFile(path, b);
        auto table = readGroups(path);
        if (!table) {
            expectDamagedError(table.error());
            continue;
        }
        expectGroupsAsWritten(**table, [](int r, int c) { return r == TagRow && c == TagColumn; });
    }
}

// The table's catalog row gets blob as its property list; the program never reads it, so the
// file must read as written.
void expectReadsAsWrittenWithProperties(const QString& dir, const QByteArray& blob,
                                        const QString& file)
{
    QByteArray b = writtenGroups(dir);
    ASSERT_FALSE(b.isEmpty());
    setUserTableProperties(b, blob);
    const QString path = dir + file;
    writeFile(path, b);
    QStringList names;
    auto table = readGroups(path, &names);
    ASSERT_TRUE(table) << table.error().toStdString();
    EXPECT_EQ(names, QStringList{u"groups"_s});
    expectGroupsAsWritten(**table);
}

void propertyRecordOfLengthZero(const QString& dir)
{
    const QByteArray blob = "MR2" + QByteArray(1, '\0')
                            + chunk(0x80, propertyNames({u"Description"_s}))
                            + chunk(0x00, propertyBlock(textProperty(0, u"群"_s, 0)));
    expectReadsAsWrittenWithProperties(dir, blob, u"/zero-length-property.mdb"_s);
}

void propertyNamesRunningPastTheBlob(const QString& dir)
{
    // The names chunk claims more than a megabyte; the blob ends after a few bytes.
    const QByteArray blob =
        "MR2" + QByteArray(1, '\0') + chunk(0x80, propertyNames({u"Description"_s}), 0x110000);
    expectReadsAsWrittenWithProperties(dir, blob, u"/names-past-the-blob.mdb"_s);
}

void selfChainedDefinitionOf65535Columns(const QString& dir)
{
    QByteArray b = writtenGroups(dir);
    ASSERT_FALSE(b.isEmpty());
    const qsizetype tdef = pageAt(UserTdefPage);
    put32(b, tdef + TdefNextPage, UserTdefPage);
    put16(b, tdef + TdefColumnCount, 0xFFFF);
    const QString path = dir + u"/self-chained-definition.mdb"_s;
    writeFile(path, b);
    QStringList names;
    auto table = readGroups(path, &names);
    ASSERT_FALSE(table) << "a definition of 65,535 columns cannot be sound";
    expectDamagedError(table.error());
    // The catalog is sound, so the table is still listed.
    EXPECT_EQ(names, QStringList{u"groups"_s});
}

// Jet's LIKE on a long memo: the answer must be right and must not cost text × pattern.
void likeOnAMillionCharacterMemo(const QString& dir)
{
    const QString path = dir + u"/long-memo.mdb"_s;
    const std::string million(1000000, 'a');
    writeTable(path, "memos", {{"id", jet4::ColumnType::Long}, {"body", jet4::ColumnType::Memo}},
               {{"1", million},
                {"2", million.substr(1) + "b"},
                {"3", std::string(999, 'a') + "b"},
                {"4", std::string(1000, 'A') + "B"},
                {"5", std::string(1000, 'a') + "b" + std::string(10, 'a')}});
    store::Connection connection;
    connection.setConnectionString(jetConnectionString(path));
    store::Query query(connection);
    query.setSql(u"select * from memos where body like :p order by id"_s);
    query.setParameter(u"p"_s, u"%"_s + QString(1000, u'a') + u"b"_s);
    auto opened = query.open();
    ASSERT_TRUE(opened) << opened.error().toStdString();
    QStringList ids;
    for (; !query.isEmpty(); query.next())
        ids << query.field(u"id"_s);
    EXPECT_EQ(ids, (QStringList{u"2"_s, u"4"_s})); // case-insensitive; the text must end in b
}

// The page number a page/row pointer names.
int pageOf(std::uint32_t pointer)
{
    return int(pointer >> 8);
}

qsizetype rowStartOf(const QByteArray& b, std::uint32_t pointer)
{
    return pageAt(pageOf(pointer))
           + (get16(b, pageAt(pageOf(pointer)) + PageRowOffsets + 2 * int(pointer & 0xFF))
              & OffsetMask);
}

int pageCountOf(const QByteArray& b)
{
    return int(b.size() / PageSize);
}

// The first page of the file whose type byte and owner field say so; -1 when there is none.
int firstPage(const QByteArray& b, char type, const QByteArray& owner = {})
{
    for (int p = 3; p < pageCountOf(b); ++p) {
        if (b[pageAt(p)] == type && (owner.isEmpty() || b.mid(pageAt(p) + PageOwner, 4) == owner))
            return p;
    }
    return -1;
}

int firstDataPage(const QByteArray& b)
{
    return firstPage(b, PageData, le32(UserTdefPage));
}

int firstLongValuePage(const QByteArray& b)
{
    return firstPage(b, PageData, "LVAL");
}

// For each page number, a copy of written with the number put where place says; each must read
// to the damage error while the catalog still lists the table.
void expectDamagedForEach(const QString& dir, const QByteArray& written, const char* table,
                          const std::vector<std::uint32_t>& numbers,
                          const std::function<void(QByteArray&, std::uint32_t)>& place)
{
    ASSERT_FALSE(written.isEmpty());
    for (std::uint32_t number : numbers) {
        SCOPED_TRACE(testing::Message() << "page " << number);
        QByteArray b = written;
        place(b, number);
        const QString path = dir + u"/altered.mdb"_s;
        writeFile(path, b);
        auto cache = store::TableCache::open(path);
        ASSERT_TRUE(cache) << cache.error().toStdString();
        auto names = userTableNames(path);
        ASSERT_TRUE(names) << names.error().toStdString();
        EXPECT_EQ(*names, QStringList{QString::fromUtf8(table)});
        auto read = readWholeTable(**cache, QString::fromUtf8(table));
        ASSERT_FALSE(read) << "read " << (*read)->rowCount() << " rows";
        expectDamagedError(read.error());
    }
}

// Page numbers that name no page of the kind wanted: the file header, pages past the end, and a
// page of each other kind.
std::vector<std::uint32_t> noPageOfTheKind(const QByteArray& b, std::vector<int> wrongKinds)
{
    std::vector<std::uint32_t> numbers = {0, std::uint32_t(pageCountOf(b)), 0xFFFFFF};
    for (int page : wrongKinds) {
        EXPECT_GT(page, 0);
        numbers.push_back(std::uint32_t(page));
    }
    return numbers;
}

void catalogIdNamingNoDefinition(const QString& dir)
{
    const QByteArray written = writtenGroups(dir);
    ASSERT_FALSE(written.isEmpty());
    const std::vector<RowSpan> catalog = rowsOf(written, CatalogTdefPage);
    const auto user = std::ranges::find_if(
        catalog, [&](const RowSpan& r) { return get32(written, r.start + 2) == UserTdefPage; });
    ASSERT_NE(user, catalog.end());
    // Page 1 is the global usage map, a data page.
    expectDamagedForEach(
        dir, written, "groups",
        noPageOfTheKind(written, {1, firstDataPage(written), firstLongValuePage(written)}),
        [&](QByteArray& b, std::uint32_t page) { put32(b, user->start + 2, page); });
}

void definitionContinuingOnNoDefinition(const QString& dir)
{
    const QByteArray written = writtenGroups(dir);
    ASSERT_FALSE(written.isEmpty());
    // 0 ends the chain, so the header page cannot be named here.
    std::vector<std::uint32_t> numbers = noPageOfTheKind(written, {1, firstDataPage(written)});
    std::erase(numbers, 0u);
    expectDamagedForEach(dir, written, "groups", numbers, [](QByteArray& b, std::uint32_t page) {
        put32(b, pageAt(UserTdefPage) + TdefNextPage, page);
    });
}

void usageMapOnNoDataPage(const QString& dir)
{
    const QByteArray written = writtenGroups(dir);
    ASSERT_FALSE(written.isEmpty());
    const qsizetype mapPointer = pageAt(UserTdefPage) + TdefUsageMap;
    // The map row's own pointer: row 0 of a page that is no data page.
    expectDamagedForEach(
        dir, written, "groups", noPageOfTheKind(written, {CatalogTdefPage}),
        [&](QByteArray& b, std::uint32_t page) { put32(b, mapPointer, page << 8); });
    // A reference map names bitmap pages; a data page is none.
    const qsizetype map = rowStartOf(written, get32(written, mapPointer));
    ASSERT_EQ(written[map], 1) << "the writer's maps of user tables are reference maps";
    expectDamagedForEach(dir, written, "groups", {std::uint32_t(firstDataPage(written))},
                         [&](QByteArray& b, std::uint32_t page) { put32(b, map + 1, page); });
}

// A memo table with one value in a single long-value row and one in a chain of them.
constexpr int MemoColumns = 2;

QByteArray writtenMemos(const QString& dir)
{
    const QString path = dir + u"/memos.mdb"_s;
    std::string chained;
    for (int k = 0; k < 1000; ++k)
        chained += "群介绍"; // 6,000 bytes as UCS-2: two rows
    writeTable(path, "memos", {{"id", jet4::ColumnType::Long}, {"body", jet4::ColumnType::Memo}},
               {{"1", std::string(300, 'x')}, {"2", chained}});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void memoPointingAtNoLongValuePage(const QString& dir)
{
    const QByteArray written = writtenMemos(dir);
    ASSERT_FALSE(written.isEmpty());
    const std::vector<RowSpan> rows = rowsOf(written, UserTdefPage);
    ASSERT_EQ(rows.size(), 2u);
    const auto headerOf = [&](const RowSpan& row) {
        return row.start + get16(written, varOffsetEntry(row, MemoColumns, 0));
    };
    const qsizetype single = headerOf(rows[0]);
    const qsizetype chain = headerOf(rows[1]);
    ASSERT_EQ(std::uint8_t(written[single + 3]), 0x40) << "one long-value row";
    ASSERT_EQ(std::uint8_t(written[chain + 3]), 0x00) << "a chain of long-value rows";
    const std::vector<std::uint32_t> numbers =
        noPageOfTheKind(written, {1, CatalogTdefPage, UserTdefPage, firstDataPage(written)});
    const auto at = [](qsizetype pointerAt) {
        return [pointerAt](QByteArray& b, std::uint32_t page) { put32(b, pointerAt, page << 8); };
    };
    expectDamagedForEach(dir, written, "memos", numbers, at(single + 4));
    expectDamagedForEach(dir, written, "memos", numbers, at(chain + 4));
    // The link from the chain's first row to its second; 0 there ends the chain early instead.
    std::vector<std::uint32_t> links = numbers;
    std::erase(links, 0u);
    expectDamagedForEach(dir, written, "memos", links,
                         at(rowStartOf(written, get32(written, chain + 4))));
}

const Fault faults[] = {
    {"CatalogIdNamingNoDefinition", catalogIdNamingNoDefinition},
    {"DefinitionContinuingOnNoDefinition", definitionContinuingOnNoDefinition},
    {"UsageMapOnNoDataPage", usageMapOnNoDataPage},
    {"MemoPointingAtNoLongValuePage", memoPointingAtNoLongValuePage},
    {"BackwardOffsetsInAFixedSizeVariable", backwardOffsetsInAFixedSizeVariable},
    {"PropertyRecordOfLengthZero", propertyRecordOfLengthZero},
    {"PropertyNamesRunningPastTheBlob", propertyNamesRunningPastTheBlob},
    {"SelfChainedDefinitionOf65535Columns", selfChainedDefinitionOf65535Columns},
    {"LikeOnAMillionCharacterMemo", likeOnAMillionCharacterMemo},
};

void limitAddressSpace()
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(QUNMA_ASAN)
    // A reader that loops while allocating would otherwise take the machine's memory long
    // before the timeout; sanitizer builds reserve huge address ranges, so they go without.
    const rlim_t limit = rlim_t(4) << 30;
    rlimit current{};
    if (getrlimit(RLIMIT_AS, &current) == 0
        && (current.rlim_max == RLIM_INFINITY || current.rlim_max > limit)) {
        current.rlim_cur = limit;
        setrlimit(RLIMIT_AS, &current);
    }
#endif
}

class ReaderFault : public ::testing::TestWithParam<Fault> {
protected:
    static void SetUpTestSuite() { limitAddressSpace(); }
};

TEST_P(ReaderFault, ReadsTheSoundPartsOrReportsDamage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    GetParam().run(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Faults, ReaderFault, ::testing::ValuesIn(faults),
                         [](const auto& info) { return std::string(info.param.name); });

// The inputs long fuzz runs found, kept beside the project: each must read to the damage error,
// table by table, and through a statement as mdbquery runs it.
const QString FindingsDir = QStringLiteral(QUNMA_SHARED_DIR "/reference/fuzz-findings");

std::vector<std::string> sharedFindings()
{
    std::vector<std::string> names;
    for (const QString& name :
         QDir(FindingsDir).entryList({u"*.mdb"_s, u"*.accdb"_s}, QDir::Files, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

TEST(SharedFindings, AreThere)
{
    // Without the folder the finding rows below would silently be none: a checkout without it
    // skips loudly, and CI (CI=true) fails, as for the shared samples.
    if (!QDir(FindingsDir).exists()) {
        const std::string message =
            "the shared fuzz findings are not at " + FindingsDir.toStdString();
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << message;
        GTEST_SKIP() << message;
    }
    EXPECT_TRUE(QFile::exists(FindingsDir + u"/tabledef-page0-a.mdb"_s))
        << FindingsDir.toStdString();
    EXPECT_TRUE(QFile::exists(FindingsDir + u"/tabledef-page0-b.mdb"_s))
        << FindingsDir.toStdString();
}

class SharedFinding : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() { limitAddressSpace(); }
};

TEST_P(SharedFinding, ReadsToTheDamageError)
{
    const QString path = FindingsDir + u'/' + QString::fromStdString(GetParam());
    QStringList errors;
    auto cache = store::TableCache::open(path);
    ASSERT_TRUE(cache) << cache.error().toStdString();
    auto names = userTableNames(path);
    ASSERT_TRUE(names) << names.error().toStdString();
    for (const QString& name : *names) {
        SCOPED_TRACE(name.toStdString());
        if (auto table = (*cache)->table(name); !table)
            errors << table.error();
        store::Connection connection;
        connection.setConnectionString(jetConnectionString(path));
        store::Query query(connection);
        query.setSql(u"select * from [%1]"_s.arg(name));
        if (auto opened = query.open(); !opened)
            errors << opened.error();
    }
    ASSERT_FALSE(errors.isEmpty()) << "every table read";
    for (const QString& error : errors)
        expectDamagedError(error);
}

// Without the shared folder there are no findings to read: SharedFindings.AreThere says so.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SharedFinding);
INSTANTIATE_TEST_SUITE_P(Findings, SharedFinding, ::testing::ValuesIn(sharedFindings()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::ranges::replace_if(
                                 name, [](char c) { return !std::isalnum((unsigned char)c); }, '_');
                             return name;
                         });

} // namespace
