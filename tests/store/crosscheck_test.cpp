// The store against the two reference readers, cell by cell: libmdb through mdb-export and the
// npm package mdb-reader. Run on every file the writer tests make and on real Access-made files
// (Jet3, Jet4 and ACE) kept beside the project, never in it. Where both readers are wrong or
// empty (calculated columns, Date/Time Extended), the store is held to the values Access stored.

#include "store/tablecache.h"
#include "tests/store/storetestfiles.h"
#include "tests/tools/readers.h"
#include "tests/tools/writerfixtures.h"

#include <QDateTime>
#include <QDir>
#include <QJsonValue>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <random>

namespace {

using namespace Qt::StringLiterals;

QString shortened(const QString& s)
{
    return s.size() > 60 ? s.left(60) + u"…"_s : s;
}

// libmdb prints a Yes/No value as 1/0, the store as True/False.
QString fromMdbExport(const QString& type, const QString& exported)
{
    if (type == u"boolean")
        return exported == u"1" ? u"True"_s : exported == u"0" ? u"False"_s : exported;
    return exported;
}

// Whether the store's text for a non-NULL cell is mdb-reader's JSON value. mdb-reader hands out
// JavaScript values, so numbers, booleans and dates are compared as values, not as text.
bool sameAsMdbReader(const QString& type, const QString& text, const QJsonValue& value)
{
    if (type == u"boolean")
        return value.isBool() && text == (value.toBool() ? u"True" : u"False");
    if (type == u"byte" || type == u"integer" || type == u"long")
        return value.isDouble() && text == QString::number(value.toInteger());
    if (type == u"double" || type == u"float") {
        bool ok = false;
        const double stored = text.toDouble(&ok);
        if (!ok || !value.isDouble())
            return false;
        // mdb-reader widens a Single to double; libmdb prints it to single precision.
        if (type == u"float")
            return float(stored) == float(value.toDouble());
        return stored == value.toDouble();
    }
    if (type == u"datetime") {
        // mdb-reader makes a UTC instant with milliseconds; the store rounds to the second.
        const QDateTime instant = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (!instant.isValid())
            return false;
        const qint64 seconds = qint64(std::floor((instant.toMSecsSinceEpoch() + 500) / 1000.0));
        return text
               == QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
                      .toString(u"yyyy-MM-dd HH:mm:ss"_s);
    }
    return value.isString() && text == value.toString(); // binary values as upper-case hex
}

// The store's text of a cell whose value Access's own records give, where the reference
// readers cannot read it; nullopt elsewhere. A null QString stands for NULL.
using AccessValues =
    std::function<std::optional<QString>(const store::TableData&, int row, int column)>;

int columnOf(const store::TableData& table, const QString& name)
{
    return int(table.columnNames.indexOf(name));
}

// V2010-calcfields.accdb: the calculated columns of Table1 by ID, as Jackcess' tests expect them
// (what Access stored), written in the store's notation: numbers as C prints them, so 1.27413E-10
// is 1.27413e-10 and Jackcess' 0E-8 (zero to 8 places) is 0.00000000.
std::optional<QString> calculatedValue(const store::TableData& table, int row, int column)
{
    static const QStringList columns = {u"LastFirst"_s,  u"LastFirstLen"_s, u"MonthlySalary"_s,
                                        u"IsRich"_s,     u"AllNames"_s,     u"WeeklySalary"_s,
                                        u"SalaryTest"_s, u"BoolTest"_s,     u"DecimalTest"_s,
                                        u"FloatTest"_s,  u"BigNumTest"_s};
    static const std::map<QString, QStringList> byId = {
        {u"1"_s,
         {u"Wayne, Bruce"_s, u"12"_s, u"83333.3333"_s, u"True"_s, u"Wayne, Bruce=Wayne, Bruce"_s,
          u"19230.7692307692"_s, u"1000000.0000"_s, u"True"_s, u"50.325000"_s, u"2583.2092"_s,
          u"56505085819.424791296572280180"_s}},
        {u"2"_s,
         {u"Simpson, Bart"_s, u"13"_s, u"-0.0833"_s, u"False"_s, u"Simpson, Bart=Simpson, Bart"_s,
          u"-0.0192307692307692"_s, u"-1.0000"_s, u"True"_s, u"-36.222200"_s, u"0.0035889593"_s,
          u"-0.0784734499180612994241100748"_s}},
        {u"3"_s,
         {u"Doe, John"_s, u"9"_s, u"0.0000"_s, u"False"_s, u"Doe, John=Doe, John"_s, u"0"_s,
          u"0.0000"_s, u"True"_s, u"0.012300"_s, u"0"_s, u"0.00000000"_s}},
        {u"4"_s,
         {u"User, Test"_s, u"10"_s, u"8.3333"_s, u"False"_s, u"User, Test=User, Test"_s,
          u"1.92307692307692"_s, u"100.0000"_s, u"True"_s, u"102030405060.654321"_s,
          u"1.27413e-10"_s, u"0.0000002787019289824216980830"_s}},
    };
    const qsizetype at = columns.indexOf(table.columnNames[column]);
    if (at < 0)
        return std::nullopt;
    const auto values = byId.find(table.text(row, columnOf(table, u"ID"_s)));
    if (values == byId.end())
        return u"(no value of Access for this ID)"_s;
    return values->second[at];
}

// The store's "yyyy-mm-dd hh:mm:ss[.fffffff]" as Access shows it: "6/14/2021 12:45:00.0000000 PM",
// or the date alone at midnight.
QString asAccessShows(const QString& stored)
{
    const QDate date = QDate::fromString(stored.left(10), u"yyyy-MM-dd"_s);
    const QTime time = QTime::fromString(stored.mid(11, 8), u"HH:mm:ss"_s);
    if (!date.isValid() || !time.isValid())
        return u"(not a date and time: "_s + stored + u")"_s;
    const QString fraction = stored.size() > 19 ? stored.mid(20) : u"0000000"_s;
    QString shown = u"%1/%2/%3"_s.arg(date.month()).arg(date.day()).arg(date.year());
    if (time == QTime(0, 0) && fraction == u"0000000")
        return shown;
    return shown
           + u" %1:%2:%3.%4 %5"_s.arg((time.hour() + 11) % 12 + 1)
                 .arg(time.minute(), 2, 10, QChar(u'0'))
                 .arg(time.second(), 2, 10, QChar(u'0'))
                 .arg(fraction, time.hour() < 12 ? u"AM"_s : u"PM"_s);
}

// V2019-extdates.accdb: DateExtStr holds what Access shows for DateExt (empty where DateExt is).
// DateNormal was entered as the same moments to the second; both reference readers misread the
// ones before 1899-12-30. DateNormalCalc is calculated as [DateNormal] (its Expression property).
std::optional<QString> extendedDateValue(const store::TableData& table, int row, int column)
{
    const QString& name = table.columnNames[column];
    if (name == u"DateNormal") {
        const int extended = columnOf(table, u"DateExt"_s);
        return table.isNull(row, extended) ? QString() : table.text(row, extended).left(19);
    }
    if (name == u"DateNormalCalc") {
        const int normal = columnOf(table, u"DateNormal"_s);
        return table.isNull(row, normal) ? QString() : table.text(row, normal);
    }
    if (name != u"DateExt")
        return std::nullopt;
    const int shown = columnOf(table, u"DateExtStr"_s);
    if (table.isNull(row, shown))
        return QString();
    // Compared as Access shows it: the store's text is right when it shows as DateExtStr.
    return table.isNull(row, column) ? u"(NULL)"_s
           : asAccessShows(table.text(row, column)) == table.text(row, shown)
               ? table.text(row, column)
               : u"(shown as "_s + table.text(row, shown) + u")"_s;
}

// Every way the store reads cells gives the same cells: one at a time (from the file), the
// whole table a block at a time, rows in a scattered order, and the columns kept in memory.
void expectReadsAgree(const store::TableData& table)
{
    const int rows = table.rowCount();
    std::vector<int> columns(size_t(table.columnCount()));
    std::iota(columns.begin(), columns.end(), 0);
    std::vector<std::optional<QString>> single; // row by row, nullopt for NULL
    for (int r = 0; r < rows; ++r)
        for (int c : columns)
            single.push_back(table.isNull(r, c) ? std::nullopt : std::optional(table.text(r, c)));
    ASSERT_EQ(table.damage(), QString());
    std::vector<int> scattered(static_cast<size_t>(rows));
    std::iota(scattered.begin(), scattered.end(), 0);
    std::shuffle(scattered.begin(), scattered.end(), std::mt19937(7));
    const auto whole = table.readRange(0, rows, columns);
    ASSERT_TRUE(whole) << whole.error().toStdString();
    const auto picked = table.readRows(scattered, columns);
    ASSERT_TRUE(picked) << picked.error().toStdString();
    const auto cell = [](const store::CellRows& cells, size_t i, int c) -> std::optional<QString> {
        if (cells.isNull(i, c))
            return std::nullopt;
        QString text;
        cells.appendText(i, c, text);
        return text;
    };
    int mismatches = 0;
    for (int r = 0; r < rows; ++r)
        for (int c : columns)
            if (cell(*whole, size_t(r), c) != single[size_t(r) * columns.size() + size_t(c)]
                && ++mismatches <= 5)
                ADD_FAILURE() << "block read, row " << r << " column " << c;
    for (size_t i = 0; i < scattered.size(); ++i)
        for (int c : columns)
            if (cell(*picked, i, c) != single[size_t(scattered[i]) * columns.size() + size_t(c)]
                && ++mismatches <= 5)
                ADD_FAILURE() << "scattered read, row " << scattered[i] << " column " << c;
    ASSERT_TRUE(table.keep(columns));
    for (int r = 0; r < rows; ++r)
        for (int c : columns) {
            const auto kept = table.isNull(r, c) ? std::nullopt : std::optional(table.text(r, c));
            if (kept != single[size_t(r) * columns.size() + size_t(c)] && ++mismatches <= 5)
                ADD_FAILURE() << "kept column, row " << r << " column " << c;
        }
    EXPECT_EQ(mismatches, 0);
}

// Compares one table in all three readers; tableNames is our reader's list of the file's tables.
// Cells accessValues knows are compared with it instead.
void crossCheckTable(store::TableCache& cache, const QString& file, const QString& name,
                     const QStringList& tableNames, const AccessValues& accessValues)
{
    SCOPED_TRACE(name.toStdString());
    auto read = cache.table(name);
    ASSERT_TRUE(read) << read.error().toStdString();
    const store::TableData& ours = **read;
    const MdbToolsTable mt = readWithMdbTools(file, name);
    ASSERT_TRUE(mt.error.isEmpty()) << mt.error.toStdString();
    const MdbReaderTable mr = readWithMdbReader(file, name);
    ASSERT_TRUE(mr.error.isEmpty()) << mr.error.toStdString();

    EXPECT_EQ(tableNames, mt.tables) << "mdb-tables";
    EXPECT_EQ(tableNames, mr.tables) << "mdb-reader";
    ASSERT_EQ(ours.columnNames, mt.columns) << "mdb-export";
    ASSERT_EQ(ours.columnNames, mr.columns) << "mdb-reader";
    ASSERT_EQ(size_t(ours.rowCount()), mt.rows.size()) << "mdb-export";
    ASSERT_EQ(size_t(ours.rowCount()), mr.rows.size()) << "mdb-reader";

    int mismatches = 0;
    auto mismatch = [&](const char* reader, int r, int c, const QString& theirs) {
        if (++mismatches <= 10)
            ADD_FAILURE()
                << reader << " row " << r + 1 << " column " << ours.columnNames[c].toStdString()
                << " (" << mr.columnTypes[c].toStdString() << "): store '"
                << (ours.isNull(r, c) ? u"NULL"_s : shortened(ours.text(r, c))).toStdString()
                << "', " << reader << " '" << shortened(theirs).toStdString() << "'";
    };
    for (int r = 0; r < ours.rowCount(); ++r) {
        ASSERT_EQ(mt.rows[r].size(), ours.columnCount()) << "mdb-export row " << r + 1;
        ASSERT_EQ(mr.rows[r].size(), ours.columnCount()) << "mdb-reader row " << r + 1;
        for (int c = 0; c < ours.columnCount(); ++c) {
            const QString& type = mr.columnTypes[c];
            const QString text = ours.text(r, c);
            if (const auto access = accessValues ? accessValues(ours, r, c) : std::nullopt) {
                if (access->isNull() != ours.isNull(r, c) || (!access->isNull() && text != *access))
                    mismatch("Access", r, c, access->isNull() ? u"NULL"_s : *access);
                continue;
            }
            // libmdb's export prints NULL and "" alike, so only the text is compared there.
            if (text != fromMdbExport(type, mt.rows[r][c]))
                mismatch("mdb-export", r, c, mt.rows[r][c]);
            const QJsonValue value = mr.rows[r].at(c);
            if (value.isNull() != ours.isNull(r, c)
                || (!value.isNull() && !sameAsMdbReader(type, text, value)))
                mismatch("mdb-reader", r, c,
                         value.isNull() ? u"NULL"_s : value.toVariant().toString());
        }
    }
}

void crossCheckFile(const QString& file, const AccessValues& accessValues = {})
{
    auto cache = store::TableCache::open(file);
    ASSERT_TRUE(cache) << cache.error().toStdString();
    auto names = userTableNames(file);
    ASSERT_TRUE(names) << names.error().toStdString();
    ASSERT_FALSE(names->isEmpty());
    for (const QString& name : *names)
        crossCheckTable(**cache, file, name, *names, accessValues);
    // On a cache of its own, so no column is kept before the first reading.
    auto fresh = store::TableCache::open(file);
    ASSERT_TRUE(fresh) << fresh.error().toStdString();
    for (const QString& name : *names) {
        SCOPED_TRACE(name.toStdString());
        auto table = (*fresh)->table(name);
        ASSERT_TRUE(table) << table.error().toStdString();
        expectReadsAgree(**table);
    }
}

class WriterFileCrossCheck : public ::testing::TestWithParam<std::string> {};

TEST_P(WriterFileCrossCheck, ReadsAsBothReferenceReadersDo)
{
    const WriterFixture& f = writerFixture(GetParam());
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromStdString(f.name) + u".mdb"_s);
    ASSERT_EQ(f.write(file), "");
    crossCheckFile(file);
}

std::vector<std::string> writerFixtureNames()
{
    std::vector<std::string> names;
    for (const WriterFixture& f : writerFixtures())
        names.push_back(f.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(WriterTests, WriterFileCrossCheck,
                         ::testing::ValuesIn(writerFixtureNames()),
                         [](const auto& info) { return info.param; });

// The shared samples are read where they are; a checkout without them skips these tests
// loudly, and CI (CI=true) fails instead, so they can never pass by not running.
class SampleCrossCheck : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleCrossCheck, ReadsAsBothReferenceReadersDo)
{
    const QDir samples(QStringLiteral(QUNMA_SHARED_DIR "/reference/access-samples"));
    if (!samples.exists()) {
        const std::string message =
            "the shared Access samples are not at " + samples.path().toStdString();
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << message;
        GTEST_SKIP() << message;
    }
    const QString name = QString::fromLatin1(GetParam());
    const QString file = samples.filePath(name);
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    crossCheckFile(file, name == u"V2010-calcfields.accdb" ? AccessValues(calculatedValue)
                         : name == u"V2019-extdates.accdb" ? AccessValues(extendedDateValue)
                                                           : AccessValues());
}

INSTANTIATE_TEST_SUITE_P(AccessSamples, SampleCrossCheck,
                         ::testing::Values("V1997-test.mdb", "V2000-test.mdb", "V2003-test.mdb",
                                           "V2007-test.accdb", "V2010-test.accdb",
                                           "V2016-longtext.accdb", "V2016-withdeletedcol.accdb",
                                           "V2010-calcfields.accdb", "V2019-extdates.accdb"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 c = std::isalnum((unsigned char)c) ? c : '_';
                             return name;
                         });

} // namespace
