/*
 * Builds the list of test databases, pairing the rows expected on reading back with a closure that
 * writes the file. Building a fixture creates no file; that happens when its write function is
 * called with a path. Depending on the fixture, the closure goes through the table writer, the
 * erweima builder or the mdbwrite program. The closures own copies of their data, so they stay
 * usable after the builder functions return.
 */
#include "tests/tools/writerfixtures.h"

#include "tests/support/erweima.h"
#include "tests/support/erweimafixture.h"

#include <QProcess>
#include <QRandomGenerator>

#include <stdexcept>

using jet4::Cell;
using jet4::ColumnSpec;
using jet4::ColumnType;

// Repeats whole strings, not characters: "长ab" twice is six characters. A count of zero or less
// gives an empty string.
std::string repeat(std::string_view s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::vector<ColumnSpec>& edgeColumns()
{
    static const std::vector<ColumnSpec> columns = {
        {"id", ColumnType::Long},        {"title", ColumnType::Text, 255},
        {"short", ColumnType::Text, 10}, {"note", ColumnType::Memo},
        {"when", ColumnType::DateTime},
    };
    return columns;
}

// A CJK third makes it 140,004 UCS-2 bytes and 116,670 UTF-8 bytes.
const std::string& longMemo()
{
    static const std::string memo = repeat("长ab", 23334);
    return memo;
}

// Stops at the first failure and returns its message, without calling finish. An empty string
// means every row was added and finish succeeded.
std::string writeRows(const QString& file, const std::string& table,
                      const std::vector<ColumnSpec>& columns, const Rows& rows)
{
    auto writer = jet4::TableWriter::create(file.toStdString(), table, columns);
    if (!writer)
        return writer.error();
    for (size_t i = 0; i < rows.size(); ++i)
        if (auto r = (*writer)->addRow(rows[i]); !r)
            return "row " + std::to_string(i + 1) + ": " + r.error();
    if (auto done = (*writer)->finish(); !done)
        return done.error();
    return {};
}

// An exit code of -1 stands for a process that did not start, ran past 60 seconds or crashed;
// after a crash its error output is still returned.
MdbwriteRun runMdbwrite(const QString& out, const QString& table, const QByteArray& input)
{
    QProcess p;
    p.start(QStringLiteral(QUNMA_MDBWRITE), {out, table});
    p.write(input);
    // Signals end of input once the written bytes are through; a program reading to the end of its
    // input would otherwise wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

namespace {

// The name serves as both the label and the table name; a caller that wants them to differ changes
// name afterwards.
WriterFixture tableFixture(std::string name, std::vector<ColumnSpec> columns, Rows rows)
{
    WriterFixture f{name, name, std::move(columns), std::move(rows), {}};
    // The captures copy from f because the parameters have already been moved from. Capturing f by
    // reference would dangle once the fixture is returned.
    f.write = [table = f.table, columns = f.columns, rows = f.rows](const QString& file) {
        return writeRows(file, table, columns, rows);
    };
    return f;
}

// The rows follow the order of edgeColumns. They set empty strings (row 1) against NULLs (row 2),
// fill the text columns to their 255 and 10 characters, take the id to both ends of the 32-bit
// range, and use neighbouring memo lengths such as 64 and 65 or 2036 and 2037.
Rows edgeRows()
{
    const std::string yi255 = repeat("一", 255); // U+4E00: low byte 0, must not be compressed
    return {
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
        {"9", "multi-page memo", "x", longMemo(), "2023-06-15 18:45:30"},
    };
}

// Thousands of random Chinese erweima records, written through the fixture builder the other
// tests use.
WriterFixture erweimaFixture()
{
    // The fixed seed gives the same records on every run. Adding, removing or reordering a draw
    // changes all the data after it.
    QRandomGenerator rnd(42);
    auto chinese = [&](int maxChars) {
        QString s;
        const int n = int(rnd.bounded(maxChars + 1));
        // The range is U+4E00 to U+9DFF, which holds no surrogates, so each QChar is one whole
        // character and n is the text's length.
        for (int i = 0; i < n; ++i)
            s += QChar(char16_t(0x4E00 + rnd.bounded(0x5000)));
        return s;
    };
    // About one value in ten becomes NULL. The argument is made before this draw, so its own
    // random draws are used up even when the value is dropped.
    auto maybe = [&](QString s) -> std::optional<QString> {
        return rnd.bounded(10) == 0 ? std::nullopt : std::optional<QString>(std::move(s));
    };
    std::vector<ErweimaRecord> records;
    for (int i = 0; i < 4000; ++i) {
        // Braced initialisers are evaluated left to right, which keeps the sequence of draws
        // defined. Days stop at 28 so that every month is valid: i = 13 gives 2024-02-14. For i
        // not divisible by 3 the last field is an empty string, not NULL, unless maybe drops it.
        records.push_back({maybe(chinese(255)),
                           maybe(QStringLiteral("2024-%1-%2 10:00:00")
                                     .arg(1 + i % 12, 2, 10, QChar('0'))
                                     .arg(1 + i % 28, 2, 10, QChar('0'))),
                           maybe(chinese(8)), maybe(chinese(4)),
                           maybe("http://img.example.com/qr/" + QString::number(i) + ".jpg"),
                           maybe(i % 3 ? QString() : "来源" + chinese(20))});
    }
    // Tests whether the optional holds a value, not whether the text is empty, so an empty QString
    // stays an empty cell and is not turned into NULL.
    auto cell = [](const std::optional<QString>& v) -> Cell {
        return v ? Cell(v->toStdString()) : std::nullopt;
    };
    Rows rows;
    for (size_t i = 0; i < records.size(); ++i) {
        const ErweimaRecord& r = records[i];
        // Expected ids count from 1 in record order, and the cells must follow the order of
        // erweimaColumns.
        rows.push_back({std::to_string(i + 1), cell(r.jianjie), cell(r.fabu), cell(r.list),
                        cell(r.city), cell(r.imgweb), cell(r.yuan)});
    }
    WriterFixture f{"erweima", "erweima", jet4::erweimaColumns(), std::move(rows), {}};
    f.write = [records](const QString& file) {
        return writeErweimaDb(file, records).toStdString();
    };
    return f;
}

// The input and the expected rows are written by hand and must be changed together. In the C++
// source, \\t is the two-character escape that mdbwrite has to decode, while \t is a real field
// separator. In the third line \\\\N reaches the program as \\N and must read back as the text \N,
// not as NULL.
WriterFixture mdbwriteFixture()
{
    const QByteArray input = "id:long\tname:text(20)\tnote:memo\twhen:datetime\n"
                             "1\ttab\\there\tline\\nbreak\\r\\nback\\\\slash\t2024-01-02 03:04:05\n"
                             "2\t\t\\N\t\\N\r\n" // empty vs NULL, CRLF line end
                             "3\t二维码 群\t\\\\N is not null\t1999-12-31 23:59:59\n";
    WriterFixture f{"mdbwrite",
                    "t",
                    {{"id", ColumnType::Long},
                     {"name", ColumnType::Text, 20},
                     {"note", ColumnType::Memo},
                     {"when", ColumnType::DateTime}},
                    {{"1", "tab\there", "line\nbreak\r\nback\\slash", "2024-01-02 03:04:05"},
                     {"2", "", std::nullopt, std::nullopt},
                     {"3", "二维码 群", "\\N is not null", "1999-12-31 23:59:59"}},
                    {}};
    f.write = [input](const QString& file) -> std::string {
        // The table name here must match the fixture's table field.
        const MdbwriteRun r = runMdbwrite(file, QStringLiteral("t"), input);
        if (r.exitCode != 0)
            return "mdbwrite exited with " + std::to_string(r.exitCode) + ": "
                   + r.stderrText.toStdString();
        return {};
    };
    return f;
}

} // namespace

const std::vector<WriterFixture>& writerFixtures()
{
    // Built once, on the first call, and kept for the rest of the run, so references to the list
    // and its fixtures stay valid.
    static const std::vector<WriterFixture> fixtures = [] {
        std::vector<WriterFixture> all;
        all.push_back(tableFixture("edge", edgeColumns(), edgeRows()));
        all.push_back(tableFixture(
            "numbers", {{"n", ColumnType::Long}, {"d", ColumnType::DateTime}},
            {{"5", "2020-05-05 05:05:05"}, {std::nullopt, std::nullopt}, {"-5", std::nullopt}}));
        all.push_back(tableFixture("texts", {{"a", ColumnType::Text, 1}, {"b", ColumnType::Memo}},
                                   {{"x", "y"}, {std::nullopt, "z"}, {"q", std::nullopt}}));
        all.push_back(
            tableFixture("empty", {{"id", ColumnType::Long}, {"m", ColumnType::Memo}}, {}));
        all.push_back(erweimaFixture());
        // The one good row the rejection test's file ends with; rejected rows leave nothing.
        WriterFixture rejected =
            tableFixture("t", edgeColumns(), {{"1", "ok", "ok", "ok", "2024-01-01 00:00:00"}});
        // Changes the label alone: the table stays "t", both in the field and in the copy its
        // write function holds.
        rejected.name = "rejected";
        all.push_back(std::move(rejected));
        all.push_back(mdbwriteFixture());
        return all;
    }();
    return fixtures;
}

// Names match exactly. An unknown one throws, so a mistyped name cannot pass for an empty fixture.
const WriterFixture& writerFixture(const std::string& name)
{
    for (const WriterFixture& f : writerFixtures())
        if (f.name == name)
            return f;
    throw std::out_of_range("no writer fixture " + name);
}
