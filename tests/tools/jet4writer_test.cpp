/*
 * Writes tables through jet4::TableWriter, or through the mdbwrite program, and checks the files
 * with two other readers, mdb-reader and mdbtools. Good rows are built in memory, written, and
 * then handed with their column list to one comparison helper that goes through them cell by cell.
 * Bad input must be refused with a message that names the place, and must leave neither a partial
 * row nor a file behind. Tests work in temporary directories of their own and share only constants
 * and helpers.
 */
#include "tests/support/erweimafixture.h"
#include "tests/tools/readers.h"
#include "jet4/jet4writer.h"

#include <QDir>
#include <QJsonValue>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using jet4::Cell;
using jet4::ColumnSpec;
using jet4::ColumnType;
using Rows = std::vector<std::vector<Cell>>;

namespace {

// n counts copies of s, not bytes: repeat("一", 255) is 255 characters but 765 bytes of UTF-8.
std::string repeat(std::string_view s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// mdb-reader turns a Jet date into a UTC instant.
QString isoDate(const std::string& v)
{
    // "2024-02-29 23:59:59" becomes "2024-02-29T23:59:59.000Z".
    return QString::fromStdString(v).replace(' ', 'T') + ".000Z";
}

// Only failure messages are shortened; the comparisons use the full values.
QString shortened(const QString& s) { return s.size() > 60 ? s.left(60) + "…" : s; }

// Every cell must come back from both readers as written. mdbtools cannot tell NULL from ""
// and cuts values at 200,000 bytes, so the rows used here stay below that.
void expectBothReadersSee(const QString& file, const std::string& table,
                          const std::vector<ColumnSpec>& columns, const Rows& rows)
{
    const QString name = QString::fromStdString(table);
    // The count runs across both readers. Only the first ten mismatches are reported, which is
    // enough to fail the test without flooding the log when a whole table is off.
    int mismatches = 0;
    auto mismatch = [&](const char* reader, size_t r, size_t c, const QString& got,
                        const QString& want) {
        if (++mismatches <= 10)
            ADD_FAILURE() << reader << " row " << r + 1 << " column " << columns[c].name
                          << ": got '" << shortened(got).toStdString() << "', want '"
                          << shortened(want).toStdString() << "'";
    };

    const MdbReaderTable mr = readWithMdbReader(file, name);
    // An ASSERT in this helper returns from the helper only, so the calling test carries on after
    // it.
    ASSERT_TRUE(mr.error.isEmpty()) << mr.error.toStdString();
    // The list must hold exactly this table; any further name a reader reports is a failure.
    EXPECT_EQ(mr.tables, QStringList{name});
    EXPECT_EQ(mr.rowCount, qint64(rows.size()));
    // The row count is asserted, not just expected, because the loops below index both row lists
    // with the same r.
    ASSERT_EQ(mr.rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const QJsonValue got = mr.rows[r].at(qsizetype(c));
            const Cell& want = rows[r][c];
            // This is the half of the check that tells NULL from "": a NULL cell must come back as
            // JSON null, and an empty string does not pass for it.
            if (!want) {
                if (!got.isNull())
                    mismatch("mdb-reader", r, c, got.toVariant().toString(), "NULL");
                continue;
            }
            QString expected = QString::fromStdString(*want);
            QString actual = got.isNull() ? QStringLiteral("NULL") : got.toVariant().toString();
            // A Long must arrive as a JSON number. One that came as the string "5" would turn into
            // "not a number" and be reported, although its text looks right.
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
        // mdb-export rows are checked for width first, since the inner loop indexes them by
        // column.
        ASSERT_EQ(mt.rows[r].size(), qsizetype(columns.size())) << "mdb-export row " << r + 1;
        for (size_t c = 0; c < columns.size(); ++c) {
            // NULL is expected as empty text here, so this pass cannot tell the two apart and
            // relies on the mdb-reader pass above for that. Numbers and dates are compared in the
            // very text they were written with.
            const QString want = QString::fromStdString(rows[r][c].value_or(""));
            if (mt.rows[r][qsizetype(c)] != want)
                mismatch("mdb-export", r, c, mt.rows[r][qsizetype(c)], want);
        }
    }
}

// Stops at the first row the writer refuses and puts its number, counted from 1, before the
// message. In that case finish() is not called, so the writer is destroyed unfinished.
std::expected<void, std::string> writeTable(const QString& file, const std::string& table,
                                            const std::vector<ColumnSpec>& columns,
                                            const Rows& rows)
{
    auto writer = jet4::TableWriter::create(file.toStdString(), table, columns);
    if (!writer)
        return std::unexpected(writer.error());
    for (size_t i = 0; i < rows.size(); ++i)
        if (auto r = (*writer)->addRow(rows[i]); !r)
            return std::unexpected("row " + std::to_string(i + 1) + ": " + r.error());
    return (*writer)->finish();
}

// Covers the four column types, with a second, shorter text column for length checks. The
// rejection test addresses these columns by position (1 is title, 2 is short, 3 is note), so
// reordering them breaks its cases.
const std::vector<ColumnSpec> kEdgeColumns = {
    {"id", ColumnType::Long},       {"title", ColumnType::Text, 255},
    {"short", ColumnType::Text, 10}, {"note", ColumnType::Memo},
    {"when", ColumnType::DateTime},
};

// 70,002 characters with a CJK third: 140,004 UCS-2 bytes (a 35-row long-value chain),
// 116,670 UTF-8 bytes (under mdbtools' 200,000-byte cut).
const std::string kLongMemo = repeat("长ab", 23334);

} // namespace

// The rows sit on the limits of their types: the smallest and largest Long, titles of exactly 255
// characters, a short of exactly 10. Memo lengths come in neighbouring pairs, 64 and 65 Latin
// characters, then 2036 and 2037 CJK ones (4,072 and 4,074 bytes of UCS-2), so that a change of
// storage by length shows on both sides.
TEST(Jet4Writer, EdgeRowsReadBackExactlyInBothReaders)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("edge.mdb");
    const std::string yi255 = repeat("一", 255);  // U+4E00: low byte 0, must not be compressed
    const Rows rows = {
        {"1", "", "", "", "1899-12-30 00:00:00"},
        {"2", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"3", yi255, repeat("群", 10), repeat("x", 64), "2024-02-29 23:59:59"},
        {"-2147483648", "tab\there\nnew line\r\n\"quoted\" 'single' back\\slash, comma", "a\tb",
         "line1\r\nline2\t\"q\"", "1970-01-01 00:00:01"},
        // libmdb shows dates past day 1,000,000 (year 4637) as garbage, though Jet holds them.
        {"2147483647", repeat("z", 255), "café ÄÖ", repeat("y", 65), "4000-12-31 23:59:59"},
        {"0", "中文 mixed Ünïcödé ꙮ", "ab", repeat("中", 2036), "2000-01-01 12:00:00"},
        {"-1", "ÿ" + std::string(" leading/trailing "), "  ", repeat("长", 2037),
         "2038-01-19 03:14:08"},
        {"7", "memo > 1024 latin chars", std::nullopt, repeat("L", 1500), std::nullopt},
        {"8", "compressed memo in a long-value row", "", repeat("é", 1000), "1900-03-01 06:30:00"},
        {"9", "multi-page memo", "x", kLongMemo, "2023-06-15 18:45:30"},
    };
    ASSERT_TRUE(writeTable(file, "edge", kEdgeColumns, rows)) << "write failed";
    expectBothReadersSee(file, "edge", kEdgeColumns, rows);
}

// Each case lacks something a row normally has: "numbers" has no text or memo column, "texts" has
// only those, and "empty" has no rows at all, so just its table name and a row count of 0 are
// compared.
TEST(Jet4Writer, TablesWithoutTextOrWithoutFixedColumnsReadBack)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::vector<ColumnSpec> columns;
        Rows rows;
    };
    const std::vector<Case> cases = {
        {"numbers", {{"n", ColumnType::Long}, {"d", ColumnType::DateTime}},
         {{"5", "2020-05-05 05:05:05"}, {std::nullopt, std::nullopt}, {"-5", std::nullopt}}},
        {"texts", {{"a", ColumnType::Text, 1}, {"b", ColumnType::Memo}},
         {{"x", "y"}, {std::nullopt, "z"}, {"q", std::nullopt}}},
        {"empty", {{"id", ColumnType::Long}, {"m", ColumnType::Memo}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, as the helper expects to find a single table in it.
        const QString file = dir.filePath(QString(c.name) + ".mdb");
        ASSERT_TRUE(writeTable(file, c.name, c.columns, c.rows));
        expectBothReadersSee(file, c.name, c.columns, c.rows);
    }
}

TEST(Jet4Writer, ErweimaFixtureOfThousandsOfRowsSpansManyPages)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("data.mdb");
    // The fixed seed gives the same records in every run, so a failure can be repeated.
    QRandomGenerator rnd(42);
    // Gives 0 to maxChars characters; bounded() excludes its upper limit, hence the + 1. The code
    // points run from U+4E00 to U+9DFF, so each fits in one UTF-16 unit and no surrogates arise.
    auto chinese = [&](int maxChars) {
        QString s;
        const int n = int(rnd.bounded(maxChars + 1));
        for (int i = 0; i < n; ++i)
            s += QChar(char16_t(0x4E00 + rnd.bounded(0x5000)));
        return s;
    };
    // About one value in ten becomes NULL.
    auto maybe = [&](QString s) -> std::optional<QString> {
        return rnd.bounded(10) == 0 ? std::nullopt : std::optional<QString>(std::move(s));
    };
    std::vector<ErweimaRecord> records;
    for (int i = 0; i < 4000; ++i) {
        // Braced initialisers are evaluated left to right, which keeps the draws from rnd in a
        // fixed order. Record i = 13 gets the date 2024-02-14. When i is not a multiple of 3, the
        // last field holds a null QString, which is still a value and so is written as "", not as
        // NULL.
        records.push_back({maybe(chinese(255)),
                           maybe(QStringLiteral("2024-%1-%2 10:00:00")
                                     .arg(1 + i % 12, 2, 10, QChar('0'))
                                     .arg(1 + i % 28, 2, 10, QChar('0'))),
                           maybe(chinese(8)), maybe(chinese(4)),
                           maybe("http://img.example.com/qr/" + QString::number(i) + ".jpg"),
                           maybe(i % 3 ? QString() : "来源" + chinese(20))});
    }
    ASSERT_EQ(writeErweimaDb(file, records), QString());
    // 250 pages of 4,096 bytes are 1,024,000 bytes; the next check demands that the file consists
    // of whole pages.
    EXPECT_GT(QFileInfo(file).size(), 250 * 4096) << "the table should span hundreds of pages";
    EXPECT_EQ(QFileInfo(file).size() % 4096, 0);

    // Has to agree with erweimaColumns() in order, names and types, because the comparison picks
    // its rules by column type.
    const std::vector<ColumnSpec> columns = {
        {"id", ColumnType::Long},         {"wxqjianjie", ColumnType::Text, 255},
        {"wxqfabu", ColumnType::Text, 50}, {"wxqlist", ColumnType::Text, 50},
        {"wxqcity", ColumnType::Text, 50}, {"wxqimgweb", ColumnType::Text, 255},
        {"wxqyuan", ColumnType::Text, 100}};
    Rows rows;
    auto cell = [](const std::optional<QString>& v) -> Cell {
        return v ? Cell(v->toStdString()) : std::nullopt;
    };
    for (size_t i = 0; i < records.size(); ++i) {
        const ErweimaRecord& r = records[i];
        // The id repeats the numbering of writeErweimaDb, which starts at 1.
        rows.push_back({std::to_string(i + 1), cell(r.jianjie), cell(r.fabu), cell(r.list),
                        cell(r.city), cell(r.imgweb), cell(r.yuan)});
    }
    expectBothReadersSee(file, "erweima", columns, rows);
}

// One writer takes a good row, then a series of bad ones, and must still finish. Each bad row is
// the good one with a single cell replaced, so the cell under test is the only possible reason for
// the refusal.
TEST(Jet4Writer, RejectsCellsTheFormatCannotHoldAndKeepsGoing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("t.mdb");
    auto writer = jet4::TableWriter::create(file.toStdString(), "t", kEdgeColumns);
    ASSERT_TRUE(writer) << writer.error();
    const Rows good = {{"1", "ok", "ok", "ok", "2024-01-01 00:00:00"}};
    ASSERT_TRUE((*writer)->addRow(good[0]));

    struct Case {
        size_t column;
        std::string value;
        std::string message;  // a fragment the message must contain
    };
    // Several values are just one past a limit: 256 characters for 255, 11 for 10, 8388608 for
    // 8388607, and 2147483648 for a Long. The value with an inner zero byte is given its length,
    // as the literal would otherwise end at that byte.
    const std::vector<Case> cases = {
        {1, "group 😀", "U+1F600"},
        {1, "\xEF\xBB\xBFtitle", "U+FEFF"},
        {1, std::string("a\0b", 3), "U+0000"},
        {1, repeat("一", 256), "256 characters; the column holds at most 255"},
        {2, "12345678901", "at most 10"},
        {2, "\xC3(", "not valid UTF-8"},
        {2, "\xED\xA0\x80", "not valid UTF-8"},  // an encoded surrogate
        {2, "\xC0\xAF", "not valid UTF-8"},      // overlong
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
        // Messages count columns from 1, the cases from 0: column 1 must be reported as "column 2
        // (title)".
        const std::string label =
            "column " + std::to_string(c.column + 1) + " (" + kEdgeColumns[c.column].name + ")";
        EXPECT_NE(r.error().find(label), std::string::npos) << r.error();
        EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
    }
    // Two cells for five columns: the row's width is checked as well as its values.
    EXPECT_FALSE((*writer)->addRow({"1", "too few cells"}));

    // A rejected row leaves nothing behind: the file holds exactly the good row.
    ASSERT_TRUE((*writer)->finish());
    expectBothReadersSee(file, "t", kEdgeColumns, good);
    EXPECT_FALSE((*writer)->addRow(good[0])) << "rows after finish() must be refused";
}

// create() itself must refuse these definitions, before any row is added.
TEST(Jet4Writer, RejectsBadTableDefinitionsWithoutCreatingFiles)
{
    QTemporaryDir dir;
    struct Case {
        std::string table;
        std::vector<ColumnSpec> columns;
        std::string message;
    };
    // Text lengths 0 and 256 lie just outside the accepted 1 to 255. "Name" and "name" count as
    // the same column, so names are compared without regard to case. The 256 columns of the last
    // case are all called c, yet the message must be about their number.
    const std::vector<Case> cases = {
        {"t", {}, "at least one column"},
        {"t", {{"a", ColumnType::Text, 0}}, "column 1 (a): text length 0"},
        {"t", {{"a", ColumnType::Long}, {"b", ColumnType::Text, 256}}, "column 2 (b): text length 256"},
        {"t", {{"Name", ColumnType::Long}, {"name", ColumnType::Memo}}, "repeats column 1"},
        {"t", {{"", ColumnType::Long}}, "column 1: name '' is empty"},
        {"t", {{"a.b", ColumnType::Long}}, "column 1: name 'a.b' contains"},
        {"t", {{"x😀", ColumnType::Long}}, "U+1F600"},
        {"MSysThings", {{"a", ColumnType::Long}}, "MSys"},
        {"", {{"a", ColumnType::Long}}, "table name '' is empty"},
        {"t", std::vector<ColumnSpec>(256, ColumnSpec{"c"}), "at most 255 columns"},
    };
    for (const Case& c : cases) {
        auto writer = jet4::TableWriter::create(dir.filePath("t.mdb").toStdString(), c.table,
                                                c.columns);
        ASSERT_FALSE(writer) << c.message;
        EXPECT_NE(writer.error().find(c.message), std::string::npos) << writer.error();
    }
    // Checked once after all cases; hidden entries are included so that a leftover temporary file
    // would show too.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(Jet4Writer, LeavesNoFileWhenFinishIsNeverCalled)
{
    QTemporaryDir dir;
    {
        // The inner scope destroys the writer before the directory is checked. The 50 long memos
        // come to about 7 MB of UCS-2, so the writer is dropped with far more than one page of
        // data behind it.
        auto writer = jet4::TableWriter::create(dir.filePath("t.mdb").toStdString(), "t",
                                                kEdgeColumns);
        ASSERT_TRUE(writer);
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE((*writer)->addRow({std::to_string(i), "row", "x", kLongMemo, std::nullopt}));
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

namespace {

// An exit code of -1 stands for a run that did not end normally: not started, timed out or
// crashed.
struct MdbwriteRun {
    int exitCode = -1;
    QString stderrText;
};

MdbwriteRun runMdbwrite(const QString& out, const QString& table, const QByteArray& input)
{
    QProcess p;
    p.start(QStringLiteral(QUNMA_MDBWRITE), {out, table});
    p.write(input);
    // Closing the channel gives the program its end of input once the written bytes are delivered;
    // a program reading to the end would otherwise wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(Mdbwrite, WritesEscapedCellsNullsAndAllTypes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("out.mdb");
    // The literals are escaped twice. A plain \t separates cells, while \\t reaches the program as
    // backslash and t and stands for a tab inside a cell. In row 3, \\\\N arrives as two
    // backslashes and N, which is the text \N and not NULL.
    const QByteArray input =
        "id:long\tname:text(20)\tnote:memo\twhen:datetime\n"
        "1\ttab\\there\tline\\nbreak\\r\\nback\\\\slash\t2024-01-02 03:04:05\n"
        "2\t\t\\N\t\\N\r\n"                       // empty vs NULL, CRLF line end
        "3\t二维码 群\t\\\\N is not null\t1999-12-31 23:59:59\n";
    const MdbwriteRun r = runMdbwrite(file, "t", input);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const std::vector<ColumnSpec> columns = {{"id", ColumnType::Long},
                                             {"name", ColumnType::Text, 20},
                                             {"note", ColumnType::Memo},
                                             {"when", ColumnType::DateTime}};
    expectBothReadersSee(file, "t", columns,
                         {{"1", "tab\there", "line\nbreak\r\nback\\slash", "2024-01-02 03:04:05"},
                          {"2", "", std::nullopt, std::nullopt},
                          {"3", "二维码 群", "\\N is not null", "1999-12-31 23:59:59"}});
}

// Every refusal must end with exit code 1, one line on stderr naming the place, and an empty
// output directory.
TEST(Mdbwrite, BadInputExitsWithOneMessageAndNoFile)
{
    struct Case {
        QByteArray input;
        QString where;   // the line and column the message must name
        QString reason;  // a fragment of the reason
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
        // A fresh directory for each case keeps one case's leftovers from failing the next.
        QTemporaryDir dir;
        const MdbwriteRun r = runMdbwrite(dir.filePath("out.mdb"), "t", c.input);
        EXPECT_EQ(r.exitCode, 1);
        // Exactly one newline means one message on one line.
        EXPECT_EQ(r.stderrText.count('\n'), 1) << r.stderrText.toStdString();
        EXPECT_TRUE(r.stderrText.contains(c.where)) << r.stderrText.toStdString();
        EXPECT_TRUE(r.stderrText.contains(c.reason)) << r.stderrText.toStdString();
        EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << "output left behind";
    }
}
