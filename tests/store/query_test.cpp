/*
 * Runs SQL text through store::Query against database files written into temporary directories,
 * and compares row ids, field text, row order and error messages with known answers. The usual
 * path is that a Connection gets a connection string for the file, a Query built on it gets the
 * SQL and its parameters, open() runs the statement, and the records are then read with field() or
 * valueAt() and stepped with next() until isEmpty(). The Erweima and FirstRows fixtures write one
 * file for the whole suite and only read it afterwards, while TypedTable writes a new file for
 * each test. The closing tests cover what a table keeps in memory and what a reader sees when the
 * file shrinks under an open query.
 */
#include "store/connection.h"
#include "store/query.h"
#include "store/tabledata.h"
#include "tests/store/storetestfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Ids in the order a query returns them, read through field().
std::vector<int> ids(store::Query& query)
{
    // Reading uses the query up: it ends past the last record, so a second call without a new
    // open() returns an empty list. Anything that needs the record position must be checked before
    // this.
    std::vector<int> out;
    for (; !query.isEmpty(); query.next())
        out.push_back(query.field(u"id"_s).toInt());
    return out;
}

// Seven records whose ids follow their place in the list, so expected results can be written as
// ids. Record 5 has only a wxqjianjie, which makes it the NULL case for the other columns. The
// file is shared, but each test gets its own connection and query, so no SQL or parameter passes
// from one test to another.
class ErweimaQuery : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by a static pointer, not a member, because googletest builds a new fixture object
        // for each test while the file has to outlive them all.
        s_dir = new QTemporaryDir;
        // id is the position in this list, from 1.
        const std::vector<ErweimaRecord> records = {
            {u"微信红包福利群"_s, u"2024-05-01 10:00"_s, u"福利"_s, u"北京"_s, u"http://i/1.jpg"_s,
             u"a.com"_s},
            {u"Happy Friends 交友"_s, u"2024-05-03 08:00"_s, u"交友"_s, u"上海"_s,
             u"http://i/2.jpg"_s, u"b.com"_s},
            {u"it's 100% 真"_s, u"2024-05-02 09:00"_s, u"it's"_s, u"广州"_s, u"http://i/3.jpg"_s,
             u"a.com"_s},
            {u"红群"_s, u"2024-05-03 08:00"_s, u"福利"_s, u"上海"_s, u"http://i/4.jpg"_s,
             u"c.com"_s},
            {u"红包群"_s, {}, {}, {}, {}, {}},
            {u"HAPPY hour"_s, u"2024-05-03 08:00"_s, u""_s, u"深圳"_s, u"http://i/6.jpg"_s,
             u"a.com"_s},
            {u"under_score"_s, u"2024-04-30 23:59"_s, u"福利"_s, u"北京"_s, u"http://i/7.jpg"_s,
             u"b.com"_s},
        };
        // The helper returns its error text, so comparing with an empty string both checks for
        // success and prints the reason when writing failed.
        ASSERT_EQ(writeErweimaDb(s_dir->filePath(u"data.mdb"_s), records), QString());
    }
    // Deleting the QTemporaryDir also removes the directory and the database inside it.
    static void TearDownTestSuite() { delete s_dir; }

    void SetUp() override
    {
        m_connection.setConnectionString(jetConnectionString(s_dir->filePath(u"data.mdb"_s)));
    }

    // Returns the ids a statement selects, in result order. A statement that fails to open is
    // recorded as a test failure here, so the empty list returned for it cannot pass for a genuine
    // empty result.
    std::vector<int> run(const QString& sql, const QHash<QString, QString>& parameters = {})
    {
        m_query.close();
        // Drops the parameters along with the text, so a value bound by an earlier case cannot
        // stand in for one this case forgot.
        m_query.clearSql();
        m_query.setSql(sql);
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            m_query.setParameter(it.key(), it.value());
        // The check is an EXPECT with an explicit return because googletest's ASSERT macros work
        // only in functions that return void.
        auto opened = m_query.open();
        EXPECT_TRUE(opened) << opened.error().toStdString();
        if (!opened)
            return {};
        // Taken before ids() moves the query to its end, then compared with the number of records
        // actually stepped through.
        const int count = m_query.recordCount();
        std::vector<int> result = ids(m_query);
        EXPECT_EQ(count, int(result.size()));
        return result;
    }

    // Returns the message of a statement that is expected to fail. A statement that opens after
    // all yields "(opened)", which equals none of the expected messages, so the mismatch names the
    // problem directly.
    QString error(const QString& sql, const QHash<QString, QString>& parameters = {})
    {
        m_query.clearSql();
        m_query.setSql(sql);
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            m_query.setParameter(it.key(), it.value());
        auto opened = m_query.open();
        EXPECT_FALSE(m_query.isOpen());
        return opened ? u"(opened)"_s : opened.error();
    }

    static inline QTemporaryDir* s_dir = nullptr;
    store::Connection m_connection;
    // Must stay declared after m_connection: members are constructed in declaration order, and
    // this one is built from the connection.
    store::Query m_query{m_connection};
};

// The keyword listing's statement with the keyword bound as :kw.
const QString keywordSql = u"select * from erweima where wxqlist like :kw or wxqjianjie like :kw "
                           u"or wxqcity like :kw order by wxqfabu desc"_s;

TEST_F(ErweimaQuery, KeywordSearch)
{
    // For "红_群", record 5 (红包群) has one character between the two and matches; record 4 (红群) has
    // none and record 1 (红包福利群) has three, so both drop out. With % in place of _ all three match,
    // ordered by date as 4, 1 and then 5, whose date is NULL. "[深广]" finds the cities 深圳 (6) and
    // 广州 (3).
    struct Case {
        QString keyword;
        std::vector<int> expected;
    };
    // Equal wxqfabu (2, 4, 6) keep table order; NULL wxqfabu (5) comes last when descending.
    const std::vector<Case> cases = {
        {u""_s, {2, 4, 6, 3, 1, 7, 5}},
        {u"红"_s, {4, 1, 5}},
        {u"红_群"_s, {5}}, // exactly one character between
        {u"红%群"_s, {4, 1, 5}},
        {u"红__群"_s, {}},
        {u"%"_s, {2, 4, 6, 3, 1, 7, 5}},
        {u"happy"_s, {2, 6}}, // case-insensitive
        {u"[深广]"_s, {6, 3}},
        {u"it's"_s, {3}}, // a quote in a parameter is just a character
        {u"100%真"_s, {3}},
        {u"_score"_s, {7}},
        {u"上海"_s, {2, 4}},
        {u"没有"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword.toStdString());
        // The single bound value serves all three uses of :kw. The added % on both sides turn the
        // keyword into a substring search, and an empty keyword becomes "%%", which matches any
        // text that is not NULL; record 5 still qualifies through its wxqjianjie.
        EXPECT_EQ(run(keywordSql, {{u"kw"_s, u"%"_s + c.keyword + u"%"_s}}), c.expected);
    }
}

TEST_F(ErweimaQuery, Conditions)
{
    // No case has an ORDER BY, so the ids come in table order. A comparison with NULL is neither
    // true nor false, and NOT leaves it so: record 5 is missing both from wxqlist = '福利' and from
    // its negation. In the long AND case, 福利 gives 1, 4 and 7, and the last condition removes 7
    // because its wxqyuan is b.com.
    struct Case {
        QString where;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {u"wxqlist = '福利'"_s, {1, 4, 7}},
        {u"wxqlist = 'it''s'"_s, {3}},
        {u"WXQCITY = 'BEIJING' or wxqjianjie = 'happy HOUR'"_s, {6}},
        {u"wxqlist = ''"_s, {6}},                    // empty text is not NULL
        {u"wxqlist like '%'"_s, {1, 2, 3, 4, 6, 7}}, // NULL never matches
        {u"not wxqlist = '福利'"_s, {2, 3, 6}},      // nor its negation
        {u"not (wxqlist = '福利' or wxqcity = '上海')"_s, {3, 6}},
        {u"wxqlist = '福利' and (wxqcity = '北京' or wxqcity = '上海') and not wxqyuan = 'b.com'"_s,
         {1, 4}},
        {u"wxqfabu like '%2024-05-03%'"_s, {2, 4, 6}},
        {u"id = '3'"_s, {3}},
        {u"[wxqlist] = '交友';"_s, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where.toStdString());
        EXPECT_EQ(run(u"SELECT * FROM Erweima WHERE "_s + c.where), c.expected);
    }
}

TEST_F(ErweimaQuery, OrderBy)
{
    // Ascending order puts the NULL date of record 5 first and then record 7, the only one from
    // April. ASC and no direction at all must give the same list.
    EXPECT_EQ(run(u"select * from erweima order by wxqfabu"_s),
              (std::vector<int>{5, 7, 1, 3, 2, 4, 6}));
    EXPECT_EQ(run(u"select * from erweima order by wxqfabu asc"_s),
              (std::vector<int>{5, 7, 1, 3, 2, 4, 6}));
    // This is not the ascending list reversed: records 2, 4 and 6 share a date and stay in table
    // order in both directions, where a plain reversal would give 6, 4, 2.
    EXPECT_EQ(run(u"select * from erweima order by wxqfabu desc"_s),
              (std::vector<int>{2, 4, 6, 3, 1, 7, 5}));
    // Text orders case-insensitively: "Happy Friends" < "HAPPY hour" < "it's" < "under_score".
    EXPECT_EQ(run(u"select * from erweima where wxqjianjie like '%h%' or wxqjianjie like 'u%' "
                  u"or wxqjianjie like 'i%' order by WXQJIANJIE"_s),
              (std::vector<int>{2, 6, 3, 7}));
}

TEST_F(ErweimaQuery, ReadingRecords)
{
    // Only records 4 and 5 begin with 红; record 1 contains it further in. Descending id puts
    // record 5, the one with the NULLs, first.
    m_query.setSql(u"select * from erweima where wxqjianjie like '红%' order by id desc"_s);
    ASSERT_TRUE(m_query.open());
    // This order also fixes the indexes passed to valueAt() below: 0 is id, 1 is wxqjianjie and 3
    // is wxqlist.
    EXPECT_EQ(m_query.columnNames(),
              (QStringList{u"id"_s, u"wxqjianjie"_s, u"wxqfabu"_s, u"wxqlist"_s, u"wxqcity"_s,
                           u"wxqimgweb"_s, u"wxqyuan"_s}));
    ASSERT_EQ(m_query.recordCount(), 2);
    ASSERT_FALSE(m_query.isEmpty());

    // Record 5: NULL reads as "" by name, and stays NULL by index.
    EXPECT_EQ(m_query.field(u"WxqJianJie"_s), u"红包群"_s);
    EXPECT_EQ(m_query.field(u"wxqlist"_s), QString());
    EXPECT_EQ(m_query.valueAt(3), std::nullopt);
    EXPECT_EQ(m_query.valueAt(1), std::optional(u"红包群"_s));
    // An unknown column name reads as empty text, just as a NULL does, so field() alone does not
    // reveal a misspelt name.
    EXPECT_EQ(m_query.field(u"nosuchfield"_s), QString());

    m_query.next();
    EXPECT_EQ(m_query.field(u"wxqimgweb"_s), u"http://i/4.jpg"_s);
    EXPECT_EQ(m_query.valueAt(0), std::optional(u"4"_s));
    // Steps past the second and last record. From here isEmpty() means that no current record is
    // left, not that the statement found nothing.
    m_query.next();
    EXPECT_TRUE(m_query.isEmpty());
    EXPECT_EQ(m_query.field(u"wxqjianjie"_s), QString());
    EXPECT_EQ(m_query.valueAt(1), std::nullopt);
    m_query.next(); // stepping past the end is harmless
    EXPECT_TRUE(m_query.isEmpty());

    m_query.close();
    EXPECT_FALSE(m_query.isOpen());
    EXPECT_TRUE(m_query.isEmpty());
    EXPECT_EQ(m_query.recordCount(), 0);
}

// A result without records is still an open query. isOpen() is what separates it from a failed
// open, since isEmpty() is true for a closed query too.
TEST_F(ErweimaQuery, EmptyResult)
{
    m_query.setSql(u"select * from erweima where wxqlist = '没有'"_s);
    ASSERT_TRUE(m_query.open());
    EXPECT_TRUE(m_query.isOpen());
    EXPECT_TRUE(m_query.isEmpty());
    EXPECT_EQ(m_query.recordCount(), 0);
}

TEST_F(ErweimaQuery, ParametersStayUntilCleared)
{
    m_query.setSql(u"select * from erweima where wxqcity = :City"_s);
    // The leading colon is optional and the case of the name does not matter: ":city" supplies
    // :City here, and "city" below replaces that same value. Were they separate parameters, the
    // second statement could look for 北京 in wxqyuan and find nothing.
    m_query.setParameter(u":city"_s, u"北京"_s);
    ASSERT_TRUE(m_query.open());
    EXPECT_EQ(ids(m_query), (std::vector<int>{1, 7}));
    m_query.setSql(u"select * from erweima where wxqyuan = :city"_s);
    m_query.setParameter(u"city"_s, u"c.com"_s);
    ASSERT_TRUE(m_query.open());
    EXPECT_EQ(ids(m_query), (std::vector<int>{4}));
    // clearSql() forgets the bound values as well, so the same statement that just worked now
    // fails for want of :city.
    m_query.clearSql();
    m_query.setSql(u"select * from erweima where wxqyuan = :city"_s);
    EXPECT_FALSE(m_query.open());
}

TEST_F(ErweimaQuery, Errors)
{
    // Positions count characters from 1. Input that ends too early is reported one past its last
    // character: the statement with the unclosed bracket has 42 characters and the error names 43.
    // An unclosed string is reported at its opening quote, character 39, not at the end of the
    // text.
    struct Case {
        QString sql;
        QString error;
    };
    const std::vector<Case> cases = {
        {u"select * from qunliao"_s, u"数据库中没有表：qunliao"_s},
        {u"select * from erweima where title = 'x'"_s, u"数据库表 erweima 中没有列：title"_s},
        {u"select * from erweima order by title"_s, u"数据库表 erweima 中没有列：title"_s},
        {u"select * from erweima where wxqlist = :kw"_s, u"数据库查询缺少参数 :kw 的值"_s},
        {u""_s, u"数据库查询语法错误（第 1 个字符）：应为 SELECT"_s},
        {u"delete from erweima"_s, u"数据库查询语法错误（第 1 个字符）：应为 SELECT"_s},
        {u"select id from erweima"_s, u"数据库查询语法错误（第 8 个字符）：只支持 select *"_s},
        {u"select * erweima"_s, u"数据库查询语法错误（第 10 个字符）：应为 FROM"_s},
        {u"select * from where"_s, u"数据库查询语法错误（第 15 个字符）：应为表名"_s},
        {u"select * from erweima where wxqlist = 'x"_s,
         u"数据库查询语法错误（第 39 个字符）：字符串缺少结束的单引号"_s},
        {u"select * from erweima where wxqlist = x"_s,
         u"数据库查询语法错误（第 39 个字符）：应为带引号的值或 :参数"_s},
        {u"select * from erweima where wxqlist <> 'x'"_s,
         u"数据库查询语法错误（第 37 个字符）：无法识别的字符“<”"_s},
        {u"select * from erweima where (wxqlist = 'x'"_s,
         u"数据库查询语法错误（第 43 个字符）：缺少右括号"_s},
        {u"select * from erweima where wxqlist = 'x' and"_s,
         u"数据库查询语法错误（第 46 个字符）：应为列名"_s},
        {u"select * from erweima order wxqfabu"_s,
         u"数据库查询语法错误（第 29 个字符）：应为 BY"_s},
        {u"select * from erweima order by wxqfabu down"_s,
         u"数据库查询语法错误（第 40 个字符）：多余的内容“down”"_s},
        {u"select * from erweima where wxqlist = :"_s,
         u"数据库查询语法错误（第 39 个字符）：冒号后缺少参数名"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        EXPECT_EQ(error(c.sql), c.error);
    }
    // A failed open leaves the query usable.
    EXPECT_EQ(run(u"select * from erweima where wxqlist = '交友'"_s), (std::vector<int>{2}));
}

// Parsing and evaluating recurse per level, so a machine-made statement nested tens of
// thousands deep must be refused rather than overflow the stack; ordinary depths still work.
TEST_F(ErweimaQuery, NestingDepth)
{
    const QString head = u"select * from erweima where "_s;
    const QString leaf = u"wxqlist = '福利'"_s;
    const int huge = 100000;
    // The last two statements have no brackets, yet they are refused as well: a long chain of OR
    // or AND counts towards the depth just as NOT and brackets do.
    const QStringList tooDeep = {
        head + u"not "_s.repeated(huge) + leaf,
        head + u"("_s.repeated(huge) + leaf + u")"_s.repeated(huge),
        head + leaf + u" or wxqlist = 'x'"_s.repeated(huge),
        head + leaf + u" and wxqcity like '%'"_s.repeated(huge),
    };
    for (const QString& sql : tooDeep) {
        SCOPED_TRACE(sql.left(60).toStdString());
        const QString message = error(sql);
        // Only the start of the message and the word for nesting are compared, so the depth limit
        // and the reported position can change without breaking this test.
        EXPECT_TRUE(message.startsWith(u"数据库查询语法错误"_s)) << message.toStdString();
        EXPECT_TRUE(message.contains(u"嵌套"_s)) << message.toStdString();
    }
    const int deep = 100; // even: the nots cancel out
    EXPECT_EQ(run(head + u"not "_s.repeated(deep) + leaf), (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(run(head + u"("_s.repeated(deep) + leaf + u")"_s.repeated(deep)),
              (std::vector<int>{1, 4, 7}));
    // The hundred comparisons with 'x' match nothing. Record 2 can come only from the very last
    // condition, which proves that the chain is evaluated to its end.
    EXPECT_EQ(run(head + leaf + u" or wxqlist = 'x'"_s.repeated(deep) + u" or wxqlist = '交友'"_s),
              (std::vector<int>{1, 2, 4, 7}));
}

// Any table of any file: long, date/time and memo columns.
class TypedTable : public ::testing::Test {
protected:
    // Writes five rows that between them hold NULLs, an empty memo, a negative number, two equal
    // numbers and memos of very different lengths. The table is named Groups while the statements
    // say groups, so table names must match without regard to case.
    void SetUp() override
    {
        using jet4::ColumnType;
        m_path = m_dir.filePath(u"typed.mdb"_s);
        // The text starts with 70,000 ASCII characters and turns Chinese only in its last 9,000,
        // so neither its encoding nor its content can be judged from the beginning alone.
        m_longMemo = std::string(70000, 'x');
        for (int i = 0; i < 3000; ++i)
            m_longMemo += "群介绍"; // 79,000 characters, some outside Latin-1
        // Every cell is given as text whatever the type of its column. std::nullopt stands for
        // NULL and "" for an empty value, and the two must stay distinct when read back.
        const std::vector<std::vector<jet4::Cell>> rows = {
            {"10", "2024-03-01 08:05:09", "短的", "甲"},
            {"-1", "1999-12-31 23:59:59", m_longMemo, "乙"},
            {"2", std::nullopt, std::nullopt, "丙"},
            {std::nullopt, "2024-03-01 08:05:10", "", "丁"},
            {"2", "1900-01-01 00:00:00", std::string(5000, 'm'), "戊"},
        };
        writeTable(m_path, "Groups",
                   {{"n", ColumnType::Long},
                    {"seen", ColumnType::DateTime},
                    {"note", ColumnType::Memo},
                    {"name", ColumnType::Text, 10}},
                   rows);
        m_connection.setConnectionString(jetConnectionString(m_path));
    }

    // Reads one column of the whole result in order, leaving the query at its end. Each call
    // replaces the SQL and opens again without closing first.
    QStringList column(const QString& sql, const QString& name)
    {
        m_query.setSql(sql);
        auto opened = m_query.open();
        EXPECT_TRUE(opened) << opened.error().toStdString();
        QStringList out;
        for (; !m_query.isEmpty(); m_query.next())
            out << m_query.field(name);
        return out;
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::string m_longMemo;
    store::Connection m_connection;
    store::Query m_query{m_connection};
};

TEST_F(TypedTable, ValuesReadAsText)
{
    m_query.setSql(u"select * from groups"_s);
    ASSERT_TRUE(m_query.open());
    ASSERT_EQ(m_query.recordCount(), 5);
    EXPECT_EQ(m_query.field(u"n"_s), u"10"_s);
    EXPECT_EQ(m_query.field(u"seen"_s), u"2024-03-01 08:05:09"_s);
    EXPECT_EQ(m_query.field(u"note"_s), u"短的"_s);
    m_query.next();
    EXPECT_EQ(m_query.field(u"n"_s), u"-1"_s);
    EXPECT_EQ(m_query.field(u"seen"_s), u"1999-12-31 23:59:59"_s);
    EXPECT_EQ(m_query.field(u"note"_s), QString::fromStdString(m_longMemo)); // whole, not cut
    EXPECT_EQ(m_query.field(u"name"_s), u"乙"_s); // the row after a long memo is intact
    // The third row, with NULL in both seen and note: valueAt() reports them as missing, while
    // field() turns the same NULL into empty text.
    m_query.next();
    EXPECT_EQ(m_query.valueAt(1), std::nullopt);
    EXPECT_EQ(m_query.valueAt(2), std::nullopt);
    EXPECT_EQ(m_query.field(u"note"_s), QString());
    m_query.next();
    EXPECT_EQ(m_query.valueAt(0), std::nullopt);
    EXPECT_EQ(m_query.valueAt(2), std::optional(QString())); // empty memo is not NULL
    m_query.next();
    EXPECT_EQ(m_query.field(u"seen"_s), u"1900-01-01 00:00:00"_s);
    EXPECT_EQ(m_query.field(u"note"_s), QString(5000, u'm'));
}

// Compared as text, "10" would come before "2"; compared as numbers the order is NULL, -1, 2, 2,
// 10. Rows 丙 and 戊 share the value 2 and keep their table order in both directions.
TEST_F(TypedTable, OrderByTypeAndLikeOnMemo)
{
    // Numbers numerically (NULL first), dates chronologically, ties in table order.
    EXPECT_EQ(column(u"select * from groups order by n"_s, u"name"_s),
              (QStringList{u"丁"_s, u"乙"_s, u"丙"_s, u"戊"_s, u"甲"_s}));
    EXPECT_EQ(column(u"select * from groups order by n desc"_s, u"name"_s),
              (QStringList{u"甲"_s, u"丙"_s, u"戊"_s, u"乙"_s, u"丁"_s}));
    // The two newest dates, 08:05:10 and 08:05:09, differ by one second, so an order that ignored
    // seconds would leave 甲 before 丁. The NULL date comes last when descending.
    EXPECT_EQ(column(u"select * from groups order by seen desc"_s, u"name"_s),
              (QStringList{u"丁"_s, u"甲"_s, u"乙"_s, u"戊"_s, u"丙"_s}));
    // A match near the end of the long memo is found.
    EXPECT_EQ(column(u"select * from groups where note like '%群介绍'"_s, u"name"_s),
              (QStringList{u"乙"_s}));
    // LIKE works on the text form of a date, the same text that field() returns, so a prefix
    // selects a whole day.
    EXPECT_EQ(column(u"select * from groups where seen like '2024-03-01%'"_s, u"name"_s),
              (QStringList{u"甲"_s, u"丁"_s}));
    EXPECT_EQ(column(u"select * from groups where n = '2'"_s, u"name"_s),
              (QStringList{u"丙"_s, u"戊"_s}));
}

} // namespace

// A first ordered statement hands over its first rows before the order is complete: they must
// be exactly the first rows of the result it then gives, whatever the filter throws out, with
// ties in table order, NULLs first, in either direction and for long and numeric values too.
class FirstRows : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        std::vector<ErweimaRecord> records;
        // The day and hour repeat every 168 records, so each date is shared by about 18 rows and
        // the order depends heavily on how ties are settled. Every 41st date and every 7th city is
        // NULL, and the long suffix on every fifth name makes the row lengths uneven.
        for (int i = 0; i < 3000; ++i) {
            records.push_back({
                u"群%1 号"_s.arg(i % 97)
                    + (i % 5 == 0 ? u"一个很长很长很长很长很长很长的名字"_s : QString()),
                i % 41 == 0
                    ? std::nullopt
                    : std::optional(QString::asprintf("2024-05-%02d %02d:00", 1 + i % 28, i % 24)),
                i % 3 == 0   ? u"福利"_s
                : i % 3 == 1 ? u"交友"_s
                             : QString(),
                i % 7 == 0 ? std::nullopt : std::optional(u"城%1"_s.arg(i % 11)),
                u"http://i/%1.jpg"_s.arg(i),
                u"a.com"_s,
            });
        }
        const QString written = writeErweimaDb(s_dir->filePath(u"data.mdb"_s), records);
        ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    }
    static void TearDownTestSuite() { delete s_dir; }
    static inline QTemporaryDir* s_dir = nullptr;
};

// Opens the same statement twice on one connection. The first open must hand over some leading
// rows exactly once, and the second must reach the same result without doing so.
TEST_P(FirstRows, AreTheFirstRowsOfTheResult)
{
    store::Connection connection; // a fresh one: the order is not known yet
    connection.setConnectionString(jetConnectionString(s_dir->filePath(u"data.mdb"_s)));
    store::Query query(connection);
    query.setSql(QString::fromUtf8(GetParam()));
    // Bound for every statement, though only one of them uses :kw; a parameter the SQL never
    // mentions is no error.
    query.setParameter(u"kw"_s, u"%1%"_s);
    std::vector<int> first;
    int calls = 0;
    const auto opened = query.open(
        [&](const std::shared_ptr<const store::TableData>& table, const std::vector<int>& rows) {
            ++calls;
            // A failed ASSERT leaves only this callback, not the test. The list then stays empty,
            // and the check for an empty list below stops the test.
            ASSERT_TRUE(table);
            first = rows;
        });
    ASSERT_TRUE(opened) << opened.error().toStdString();
    EXPECT_EQ(calls, 1);
    // Holds row numbers in result order, the same kind of values the callback received, so the two
    // lists can be compared directly.
    const std::vector<int> all = query.resultRows();
    ASSERT_FALSE(first.empty());
    ASSERT_LT(first.size(), all.size()); // a strict prefix: the order's top held rows the filter
                                         // dropped or the result is long
    EXPECT_EQ(first, std::vector<int>(all.begin(), all.begin() + std::ptrdiff_t(first.size())));

    // With the order known, the statement is quick and hands nothing over early.
    calls = 0;
    ASSERT_TRUE(query.open([&](const auto&, const auto&) { ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(query.resultRows(), all);
}

// The statement ordered by city shows why the top of the order is not enough by itself: about 430
// rows with a NULL city sort first, and the filter drops them all, because NOT applied to a
// comparison with NULL does not make it true. The first rows handed over must therefore come from
// further down.
INSTANTIATE_TEST_SUITE_P(
    Statements, FirstRows,
    ::testing::Values(
        "select * from erweima where wxqlist = '福利' order by wxqfabu desc",
        "select * from erweima where wxqjianjie like :kw or wxqcity like :kw order by wxqfabu asc",
        "select * from erweima where wxqlist like '%' order by wxqfabu desc",
        "select * from erweima order by wxqjianjie desc",
        "select * from erweima where not wxqcity = '城3' order by wxqcity asc",
        "select * from erweima where wxqlist = '交友' order by id desc"));

// A column a first statement tests is read while the rows are found and kept only while its
// cells stay within their share of the file, as keep() decides for a later statement: a table
// of long notes must not keep them, however few its rows.
TEST(KeptColumns, AFirstStatementKeepsNoColumnLargerThanItsShare)
{
    using jet4::ColumnType;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"notes.mdb"_s);
    // A thousand notes of a little over 20,000 characters each, about 20 million in total, with
    // the row number at the end making each one different. The size lies in the cells and not in
    // the number of rows.
    std::vector<std::vector<jet4::Cell>> rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back({std::to_string(i), std::string(20000, 'x') + std::to_string(i)});
    writeTable(path, "Notes", {{"n", ColumnType::Long}, {"note", ColumnType::Memo}}, rows);
    store::Connection connection;
    connection.setConnectionString(jetConnectionString(path));
    store::Query query(connection);
    // No note contains a y, so each has to be searched to its end before it can be ruled out. The
    // whole column is read although the result is empty.
    query.setSql(u"SELECT * FROM Notes WHERE note LIKE '%y%'"_s);
    auto opened = query.open();
    ASSERT_TRUE(opened) << opened.error().toStdString();
    const auto table = query.snapshot();
    ASSERT_TRUE(table);
    const double fileBytes = double(QFileInfo(path).size());
    // Column 1 is note. Its flag alone would not show memory held in some other way, so the total
    // of the table is checked against the same share of the file size.
    EXPECT_FALSE(table->isKept(1));
    EXPECT_LE(double(table->memoryBytes()), store::TableData::KeptShareOfFile * fileBytes)
        << table->memoryBytes() << " bytes held for a file of " << fileBytes;
}

// A field that can no longer be read (the file was cut short after the statement) reads as ""
// and says so in readError(), rather than passing for an empty value.
TEST(ReadError, AFieldOfACutFileSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"data.mdb"_s);
    std::vector<ErweimaRecord> records;
    for (int i = 0; i < 500; ++i)
        records.push_back({u"群%1"_s.arg(i), u"2024-05-01 10:00"_s, u"福利"_s, u"北京"_s,
                           u"http://i/%1.jpg"_s.arg(i), u"a.com"_s});
    const QString written = writeErweimaDb(path, records);
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    store::Connection connection;
    connection.setConnectionString(jetConnectionString(path));
    store::Query query(connection);
    query.setSql(u"select * from erweima where wxqlist = '福利'"_s);
    ASSERT_TRUE(query.open());
    // Read once while the file is whole, to show that the later failure comes from the cut and
    // that readError() starts out empty.
    EXPECT_EQ(query.field(u"wxqjianjie"_s), u"群0"_s);
    EXPECT_EQ(query.readError(), QString());
    // Cuts the file in half under the open query. The same field of the same record now fails, so
    // field() goes back to the file and does not answer from the earlier read.
    ASSERT_TRUE(QFile(path).resize(QFileInfo(path).size() / 2));
    EXPECT_EQ(query.field(u"wxqjianjie"_s), QString());
    EXPECT_TRUE(query.readError().startsWith(u"数据库文件已损坏："_s))
        << query.readError().toStdString();
    // By index the failure looks exactly like a NULL, so a caller that must tell them apart has to
    // ask readError().
    EXPECT_EQ(query.valueAt(1), std::nullopt);
    // Opening again starts afresh, and finds the file cut.
    EXPECT_FALSE(query.open());
    // The failure to open is reported by the result of open() itself. readError() speaks only of
    // field reads, and the new open() has cleared the earlier message.
    EXPECT_EQ(query.readError(), QString());
}
