#include "jet4/writer/jet4writer.h"
#include "tests/tools/readers.h"
#include "tests/tools/writerfixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using jet4::Cell;
using jet4::ColumnSpec;
using jet4::ColumnType;

namespace {

// mdb-reader turns a Jet date into a UTC instant.
QString isoDate(const std::string& v)
{
    return QString::fromStdString(v).replace(' ', 'T') + ".000Z";
}

QString shortened(const QString& s)
{
    return s.size() > 60 ? s.left(60) + "…" : s;
}

// Every cell must come back from both readers as written. mdbtools cannot tell NULL from ""
// and cuts values at 200,000 bytes, so the rows used here stay below that.
void expectBothReadersSee(const QString& file, const std::string& table,
                          const std::vector<ColumnSpec>& columns, const Rows& rows)
{
    const QString name = QString::fromStdString(table);
    int mismatches = 0;
    auto mismatch = [&](const char* reader, size_t r, size_t c, const QString& got,
                        const QString& want) {
        if (++mismatches <= 10)
            ADD_FAILURE() << reader << " row " << r + 1 << " column " << columns[c].name
                          << ": got '" << shortened(got).toStdString() << "', want '"
                          << shortened(want).toStdString() << "'";
    };

    const MdbReaderTable mr = readWithMdbReader(file, name);
    ASSERT_TRUE(mr.error.isEmpty()) << mr.error.toStdString();
    EXPECT_EQ(mr.tables, QStringList{name});
    EXPECT_EQ(mr.rowCount, qint64(rows.size()));
    ASSERT_EQ(mr.rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const QJsonValue got = mr.rows[r].at(qsizetype(c));
            const Cell& want = rows[r][c];
            if (!want) {
                if (!got.isNull())
                    mismatch("mdb-reader", r, c, got.toVariant().toString(), "NULL");
                continue;
            }
            QString expected = QString::fromStdString(*want);
            QString actual = got.isNull() ? QStringLiteral("NULL") : got.toVariant().toString();
            if (columns[c].type == ColumnType::Long)
                actual = got.isDouble() ? QString::number(got.toInteger()) : "not a number";
            else if (columns[c].type == ColumnType::DateTime)
                expected = isoDate(*want);
            if (actual != expected)
                mismatch("mdb-reader", r, c, actual, expected);
        }
    }

    const MdbToolsTable mt = readWithMdbTools(file, name);
    ASSERT_TRUE(mt.error.isEmpty()) << mt.error.toStdString();
    EXPECT_EQ(mt.tables, QStringList{name});
    EXPECT_EQ(mt.rowCount, qint64(rows.size()));
    ASSERT_EQ(mt.rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(mt.rows[r].size(), qsizetype(columns.size())) << "mdb-export row " << r + 1;
        for (size_t c = 0; c < columns.size(); ++c) {
            const QString want = QString::fromStdString(rows[r][c].value_or(""));
            if (mt.rows[r][qsizetype(c)] != want)
                mismatch("mdb-export", r, c, mt.rows[r][qsizetype(c)], want);
        }
    }
}

// Writes a fixture's file and checks it against both readers.
void expectFixtureReadsBack(const WriterFixture& f, const QString& file)
{
    ASSERT_EQ(f.write(file), "");
    expectBothReadersSee(file, f.table, f.columns, f.rows);
}

} // namespace

TEST(Jet4Writer, EdgeRowsReadBackExactlyInBothReaders)
{
    QTemporaryDir dir;
    expectFixtureReadsBack(writerFixture("edge"), dir.filePath("edge.mdb"));
}

TEST(Jet4Writer, TablesWithoutTextOrWithoutFixedColumnsReadBack)
{
    QTemporaryDir dir;
    for (const char* name : {"numbers", "texts", "empty"}) {
        SCOPED_TRACE(name);
        expectFixtureReadsBack(writerFixture(name), dir.filePath(QString(name) + ".mdb"));
    }
}

TEST(Jet4Writer, ErweimaFixtureOfThousandsOfRowsSpansManyPages)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("data.mdb");
    const WriterFixture& f = writerFixture("erweima");
    ASSERT_EQ(f.rows.size(), 4000u);
    ASSERT_EQ(f.write(file), "");
    EXPECT_GT(QFileInfo(file).size(), 250 * 4096) << "the table should span hundreds of pages";
    EXPECT_EQ(QFileInfo(file).size() % 4096, 0);
    expectBothReadersSee(file, f.table, f.columns, f.rows);
}

TEST(Jet4Writer, RejectsCellsTheFormatCannotHoldAndKeepsGoing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("t.mdb");
    const WriterFixture& rejected = writerFixture("rejected");
    const std::vector<ColumnSpec>& columns = rejected.columns;
    auto writer = jet4::TableWriter::create(file.toStdString(), rejected.table, columns);
    ASSERT_TRUE(writer) << writer.error();
    const Rows& good = rejected.rows;
    ASSERT_TRUE((*writer)->addRow(good[0]));

    struct Case {
        size_t column;
        std::string value;
        std::string message; // a fragment the message must contain
    };
    const std::vector<Case> cases = {
        {1, "group 😀", "U+1F600"},
        {1, "\xEF\xBB\xBFtitle", "U+FEFF"},
        {1, std::string("a\0b", 3), "U+0000"},
        {1, repeat("一", 256), "256 characters; the column holds at most 255"},
        {2, "12345678901", "at most 10"},
        {2, "\xC3(", "not valid UTF-8"},
        {2, "\xED\xA0\x80", "not valid UTF-8"}, // an encoded surrogate
        {2, "\xC0\xAF", "not valid UTF-8"},     // overlong
        {3, repeat("x", 8388608), "at most 8388607"},
        {0, "12x", "not a whole number"},
        {0, "2147483648", "not a whole number"},
        {0, "", "not a whole number"},
        {4, "2024-02-30 00:00:00", "yyyy-mm-dd hh:mm:ss"},
        {4, "2024-01-01", "yyyy-mm-dd hh:mm:ss"},
        {4, "2024-01-01 24:00:00", "yyyy-mm-dd hh:mm:ss"},
    };
    for (const Case& c : cases) {
        std::vector<Cell> row = good[0];
        row[c.column] = c.value;
        auto r = (*writer)->addRow(row);
        ASSERT_FALSE(r) << "accepted '" << c.value.substr(0, 40) << "'";
        const std::string label =
            "column " + std::to_string(c.column + 1) + " (" + columns[c.column].name + ")";
        EXPECT_NE(r.error().find(label), std::string::npos) << r.error();
        EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
    }
    EXPECT_FALSE((*writer)->addRow({"1", "too few cells"}));

    // A rejected row leaves nothing behind: the file holds exactly the good row.
    ASSERT_TRUE((*writer)->finish());
    expectBothReadersSee(file, rejected.table, columns, good);
    EXPECT_FALSE((*writer)->addRow(good[0])) << "rows after finish() must be refused";
}

TEST(Jet4Writer, RejectsBadTableDefinitionsWithoutCreatingFiles)
{
    QTemporaryDir dir;
    struct Case {
        std::string table;
        std::vector<ColumnSpec> columns;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"t", {}, "at least one column"},
        {"t", {{"a", ColumnType::Text, 0}}, "column 1 (a): text length 0"},
        {"t",
         {{"a", ColumnType::Long}, {"b", ColumnType::Text, 256}},
         "column 2 (b): text length 256"},
        {"t", {{"Name", ColumnType::Long}, {"name", ColumnType::Memo}}, "repeats column 1"},
        {"t", {{"", ColumnType::Long}}, "column 1: name '' is empty"},
        {"t", {{"a.b", ColumnType::Long}}, "column 1: name 'a.b' contains"},
        {"t", {{"x😀", ColumnType::Long}}, "U+1F600"},
        {"MSysThings", {{"a", ColumnType::Long}}, "MSys"},
        {"", {{"a", ColumnType::Long}}, "table name '' is empty"},
        {"t", std::vector<ColumnSpec>(256, ColumnSpec{"c"}), "at most 255 columns"},
    };
    for (const Case& c : cases) {
        auto writer =
            jet4::TableWriter::create(dir.filePath("t.mdb").toStdString(), c.table, c.columns);
        ASSERT_FALSE(writer) << c.message;
        EXPECT_NE(writer.error().find(c.message), std::string::npos) << writer.error();
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(Jet4Writer, LeavesNoFileWhenFinishIsNeverCalled)
{
    QTemporaryDir dir;
    {
        auto writer =
            jet4::TableWriter::create(dir.filePath("t.mdb").toStdString(), "t", edgeColumns());
        ASSERT_TRUE(writer);
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(
                (*writer)->addRow({std::to_string(i), "row", "x", longMemo(), std::nullopt}));
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(Mdbwrite, WritesEscapedCellsNullsAndAllTypes)
{
    QTemporaryDir dir;
    expectFixtureReadsBack(writerFixture("mdbwrite"), dir.filePath("out.mdb"));
}

TEST(Mdbwrite, BadInputExitsWithOneMessageAndNoFile)
{
    struct Case {
        QByteArray input;
        QString where;  // the line and column the message must name
        QString reason; // a fragment of the reason
    };
    const QByteArray header = "id:long\tname:text(3)\twhen:datetime\n";
    const std::vector<Case> cases = {
        {"", "line 1", "empty"},
        {"id:long\tname\n", "line 1, column 2", "name:type"},
        {"id:long\tname:int\n", "line 1, column 2 (name)", "unknown type 'int'"},
        {"id:long\tname:text(256)\n", "line 1, column 2 (name)", "text length 256"},
        {"id:long\tname:text(x)\n", "line 1, column 2 (name)", "unknown type"},
        {"id:long\tid:memo\n", "line 1, column 2 (id)", "repeats"},
        {header + "1\tabc\t\\N\n2\tabcd\t\\N\n", "line 3, column 2 (name)", "at most 3"},
        {header + "1\tabc\n", "line 2, column 3 (when)", "missing"},
        {header + "1\tabc\t\\N\textra\n", "line 2, column 4", "extra cell"},
        {header + "1\ta\\xb\t\\N\n", "line 2, column 2 (name)", "bad escape '\\x'"},
        {header + "1\tab\\\t\\N\n", "line 2, column 2 (name)", "bad escape"},
        {header + "one\tabc\t\\N\n", "line 2, column 1 (id)", "not a whole number"},
        {header + "1\tabc\t2024-13-01 00:00:00\n", "line 2, column 3 (when)", "yyyy-mm-dd"},
        {header + "1\t😀\t\\N\n", "line 2, column 2 (name)", "U+1F600"},
        {header + "1\t\xEF\xBB\xBFx\t\\N\n", "line 2, column 2 (name)", "U+FEFF"},
        {header + "1\t\xFF\t\\N\n", "line 2, column 2 (name)", "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.left(80).toStdString());
        QTemporaryDir dir;
        const MdbwriteRun r = runMdbwrite(dir.filePath("out.mdb"), "t", c.input);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.stderrText.count('\n'), 1) << r.stderrText.toStdString();
        EXPECT_TRUE(r.stderrText.contains(c.where)) << r.stderrText.toStdString();
        EXPECT_TRUE(r.stderrText.contains(c.reason)) << r.stderrText.toStdString();
        EXPECT_TRUE(
            QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << "output left behind";
    }
}
