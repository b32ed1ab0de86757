#include "tests/store/filebytes.h"
#include "tests/store/storetestfiles.h"

#include <QFile>

#include <algorithm>
#include <functional>

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun mdbquery(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUNMA_MDBQUERY), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

class MdbQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = m_dir.filePath(u"data.mdb"_s);
        ASSERT_EQ(
            writeErweimaDb(
                m_db,
                {{u"a\tb"_s, u"2024-05-01"_s, u"福利"_s, u"line1\nline2\r"_s, u"C:\\img\\N"_s, {}},
                 {u"it's"_s, u"2024-05-02"_s, u"交友"_s, u""_s, u"u2"_s, u"s2"_s},
                 {u"红包"_s, u"2024-05-03"_s, u"福利"_s, u"北京"_s, u"u3"_s, u"s3"_s}}),
            QString());
    }

    QTemporaryDir m_dir;
    QString m_db;
};

TEST_F(MdbQuery, PrintsEscapedTsv)
{
    const ToolRun run =
        mdbquery({m_db, u"select * from erweima where wxqlist = :c order by wxqfabu desc"_s,
                  u"--param"_s, u"c=福利"_s});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_EQ(QString::fromUtf8(run.out),
              u"id\twxqjianjie\twxqfabu\twxqlist\twxqcity\twxqimgweb\twxqyuan\n"
              u"3\t红包\t2024-05-03\t福利\t北京\tu3\ts3\n"
              u"1\ta\\tb\t2024-05-01\t福利\tline1\\nline2\\r\tC:\\\\img\\\\N\t\\N\n"_s);
}

TEST_F(MdbQuery, ParametersAndQuotes)
{
    const ToolRun run =
        mdbquery({m_db, u"select * from erweima where wxqjianjie like :k or wxqjianjie = 'it''s'"_s,
                  u"--param"_s, u"k=%红%"_s});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(u"2\tit's\t"_s));
    EXPECT_TRUE(lines[2].startsWith(u"3\t红包\t"_s));
    EXPECT_TRUE(lines[1].endsWith(u"\t\tu2\ts2"_s)); // empty text stays empty, not \N
}

TEST_F(MdbQuery, ErrorsExitWithMessage)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        QString err;
    };
    const QString missing = m_dir.filePath(u"missing.mdb"_s);
    const std::vector<Case> cases = {
        {{missing, u"select * from erweima"_s}, 1, u"数据库文件不存在：%1\n"_s.arg(missing)},
        {{m_db, u"select * from nothere"_s}, 1, u"数据库中没有表：nothere\n"_s},
        {{m_db, u"select * from erweima where wxqlist = :c"_s},
         1,
         u"数据库查询缺少参数 :c 的值\n"_s},
        {{m_db}, 2, u"usage: mdbquery DB.mdb \"SQL\" [--param NAME=VALUE ...]\n"_s},
        {{m_db, u"select * from erweima"_s, u"--param"_s, u"novalue"_s},
         2,
         u"usage: mdbquery DB.mdb \"SQL\" [--param NAME=VALUE ...]\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ToolRun run = mdbquery(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(QString::fromUtf8(run.err), c.err);
        EXPECT_EQ(run.out, QByteArray());
    }
}

// Binary, OLE and unknown values print as their bytes in hex, as mdb-export -b hex prints OLE
// values (it prints this binary column and the unknown one empty).
// The file is one our writer made, with its columns' types changed in the definition afterwards:
// the values stay the bytes of "一二" as the writer stored them (UTF-16LE, 00 4E 8C 4E).
TEST(MdbQueryBinary, PrintsBytesAsHex)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"binary.mdb"_s);
    writeTable(path, "t",
               {{"bin", jet4::ColumnType::Text, 10},
                {"ole", jet4::ColumnType::Memo},
                {"odd", jet4::ColumnType::Text, 10}},
               {{"一二", "一二", "一二"}, {std::nullopt, std::nullopt, ""}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Column number: its new type. 0xF0 is no type of the file, though the reader has a use of its
    // own for the code.
    const std::map<int, char> retyped = {{0, 0x09}, {1, 0x0B}, {2, char(0xF0)}};
    int changed = 0;
    for (qsizetype page = 3 * PageSize; page < bytes.size(); page += PageSize) {
        if (bytes[page] != 0x02)
            continue; // not a table definition (page 2, the catalog's, is skipped above)
        for (int c = 0; c < get16(bytes, page + 45); ++c) {
            const qsizetype block = page + 63 + 25 * c;
            bytes[block] = retyped.at(get16(bytes, block + 5));
            ++changed;
        }
    }
    ASSERT_EQ(changed, 3);
    file.seek(0);
    file.write(bytes);
    file.close();

    const ToolRun run = mdbquery({path, u"select * from t"_s});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out),
              u"bin\tole\todd\n004E8C4E\t004E8C4E\t004E8C4E\n\\N\t\\N\t\n"_s);

    QProcess exported;
    exported.start(u"mdb-export"_s, {u"-b"_s, u"hex"_s, u"-Q"_s, u"-d"_s, u"\t"_s, path, u"t"_s});
    ASSERT_TRUE(exported.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(exported.readAllStandardOutput()).split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1].section(u'\t', 1, 1), u"004E8C4E"_s);
}

} // namespace

// Text kept as one byte a character and text kept as UTF-16 come out as the UTF-8 the text is.
TEST(MdbQueryText, WritesEveryStoredFormAsUtf8)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(u"text.mdb"_s);
    const QString latin1 = u"café ñ ÿ"_s;
    const QString wide = u"群 € ĀŁ ab"_s; // our writer keeps to the BMP
    ASSERT_EQ(writeErweimaDb(db, {{wide, u"2024-05-01"_s, u"福利"_s, latin1, u"x\ty\\"_s, u""_s}}),
              QString());
    const ToolRun run = mdbquery({db, u"select * from erweima"_s});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QByteArray> lines = run.out.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], "1\t" + wide.toUtf8() + "\t2024-05-01\t" + u"福利"_s.toUtf8() + "\t"
                            + latin1.toUtf8() + "\tx\\ty\\\\\t");
}

// Rows whose order is nothing like the file's come out in the statement's order whole, however
// the table is cut into blocks and each block into reads; rows in table order too.
TEST(MdbQueryOrder, ManyRowsComeOutInTheStatementsOrder)
{
    using jet4::ColumnType;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.mdb"_s);
    constexpr int kRows = 2 * 131072 + 1; // two of mdbquery's blocks and one of a single row
    std::vector<std::vector<jet4::Cell>> rows;
    std::vector<std::pair<int, int>> byN; // n, row
    for (int i = 0; i < kRows; ++i) {
        const int n = int((std::int64_t(i) * 7919) % kRows); // every n once, scattered
        rows.push_back({std::to_string(n), std::string("r").append(std::to_string(i))});
        byN.emplace_back(n, i);
    }
    writeTable(path, "Big", {{"n", ColumnType::Long}, {"name", ColumnType::Text, 20}}, rows);
    std::sort(byN.begin(), byN.end(), std::greater<>());
    QByteArray expected = "n\tname\n";
    for (const auto& [n, i] : byN)
        expected += QByteArray::number(n) + "\tr" + QByteArray::number(i) + '\n';
    const ToolRun run = mdbquery({path, u"select * from Big order by n desc"_s});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.out.size(), expected.size());
    EXPECT_TRUE(run.out == expected);

    // Without an order the rows come in table order, block after block.
    QByteArray inTableOrder = "n\tname\n";
    for (int i = 0; i < kRows; ++i)
        inTableOrder +=
            QByteArray(rows[size_t(i)][0]->c_str()) + "\tr" + QByteArray::number(i) + '\n';
    const ToolRun plain = mdbquery({path, u"select * from Big"_s});
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    ASSERT_EQ(plain.out.size(), inTableOrder.size());
    EXPECT_TRUE(plain.out == inTableOrder);
}
