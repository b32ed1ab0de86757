/*
 * Opens small databases through store::Connection and checks how a store::Query follows the
 * connection it was given. Failures come back as message text, and the tests reduce a success to
 * an empty QString, so both can be compared in the same way. Each test gets its own data.mdb with
 * a single row, which some tests also copy, cut short or replace.
 */
#include "store/connection.h"
#include "store/query.h"
#include "tests/store/storetestfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("data.mdb"));
        // The helper returns its error text, empty on success. Of this row, 群一 is read back later
        // as wxqjianjie, and 福利 is what the wxqlist filter matches.
        ASSERT_EQ(writeErweimaDb(
                      m_db, {{u"群一"_s, u"2024-01-02"_s, u"福利"_s, u"北京"_s, u"u1"_s, u"s1"_s}}),
                  QString());
    }

    // Uses a new connection for each call, so no case inherits state from the one before.
    static QString openError(const QString& connectionString)
    {
        store::Connection connection;
        connection.setConnectionString(connectionString);
        auto opened = connection.open();
        // isOpen must agree with the result both ways: open after success, closed after failure.
        EXPECT_EQ(connection.isOpen(), opened.has_value());
        return opened ? QString() : opened.error();
    }

    // The local QFile is closed on return, so the bytes are written out before the caller opens
    // the path.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QByteArray goodBytes() const
    {
        QFile file(m_db);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir m_dir;
    QString m_db;
};

TEST_F(ConnectionTest, ConnectionStrings)
{
    struct Case {
        QString connectionString;
        QString errorPart; // empty: opens
    };
    const QString path = m_db;
    // The first three open: letter case and blanks around the separators do not matter, and
    // further entries such as User ID do no harm. An empty Data Source is reported like an absent
    // one. The empty string lacks both entries, and the message names Provider.
    const std::vector<Case> cases = {
        {jetConnectionString(path), {}},
        {u"provider = microsoft.jet.oledb.4.0 ; DATA SOURCE = %1 ;"_s.arg(path), {}},
        {u"Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=\"%1\";Persist Security Info=False"_s
             .arg(path),
         {}},
        {u"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1"_s.arg(path),
         u"不支持的提供程序“Microsoft.ACE.OLEDB.12.0”"_s},
        {u"Data Source=%1"_s.arg(path), u"缺少 Provider"_s},
        {u"Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False"_s, u"缺少 Data Source"_s},
        {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=;"_s, u"缺少 Data Source"_s},
        {u"Provider=Microsoft.Jet.OLEDB.4.0;%1"_s.arg(path), u"不是“名称=值”的形式"_s},
        {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1"_s.arg(path), u"缺少结束引号"_s},
        {{}, u"缺少 Provider"_s},
    };
    for (const Case& c : cases) {
        // Adds the connection string to any failure message, since all cases share the same
        // checks.
        SCOPED_TRACE(c.connectionString.toStdString());
        const QString error = openError(c.connectionString);
        if (c.errorPart.isEmpty()) {
            EXPECT_EQ(error, QString());
        } else {
            EXPECT_TRUE(error.startsWith(u"数据库连接字符串无效："_s)) << error.toStdString();
            EXPECT_TRUE(error.contains(c.errorPart)) << error.toStdString();
        }
    }
}

TEST_F(ConnectionTest, DataSourceWithSemicolonNeedsQuotes)
{
    // Semicolons separate the entries; within quotes, the one in a;b.mdb stays part of the path.
    const QString path = m_dir.filePath(u"a;b.mdb"_s);
    ASSERT_TRUE(QFile::copy(m_db, path));
    EXPECT_EQ(openError(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\""_s.arg(path)),
              QString());
}

TEST_F(ConnectionTest, RelativeDataSourceIsInCurrentDirectory)
{
    // The current directory belongs to the whole process, so it is put back before the result is
    // checked.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const QString error = openError(jetConnectionString(u"data.mdb"_s));
    QDir::setCurrent(saved);
    EXPECT_EQ(error, QString());
}

// A wrong file is named in a Chinese message, nothing reaches stderr, and the same path opens
// once a real database is put there.
TEST_F(ConnectionTest, BadFilesGiveClearErrorsAndLaterOpen)
{
    const QByteArray good = goodBytes();
    // Guarantees that offset 2 * 4096 = 8192, changed below, lies inside the file.
    ASSERT_GE(good.size(), 3 * 4096);
    QByteArray random(64 * 1024, '\0');
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (char& b : random)
        b = char(rng.bounded(256));
    QByteArray noCatalog = good;
    noCatalog[2 * 4096] = 0x01;

    struct Case {
        QString name;
        // A missing file and one of zero length are different cases with different messages, hence
        // optional rather than an empty array.
        std::optional<QByteArray> bytes; // nullopt: no file at all
        QString error;                   // with %1 for the path
    };
    // text.mdb contains the words "Standard Jet DB" and must still be refused. The two shortened
    // copies count as incomplete, not as foreign files. nocatalog.mdb has its full length and
    // differs from the good file in one byte, so it is reported as damaged.
    const std::vector<Case> cases = {
        {u"missing.mdb"_s, std::nullopt, u"数据库文件不存在：%1"_s},
        {u"empty.mdb"_s, QByteArray(), u"数据库无法打开：%1（不是 Access 数据库文件）"_s},
        {u"random.mdb"_s, random, u"数据库无法打开：%1（不是 Access 数据库文件）"_s},
        {u"text.mdb"_s, "Standard Jet DB? no, just a text file\n"_ba.repeated(50),
         u"数据库无法打开：%1（不是 Access 数据库文件）"_s},
        {u"truncated.mdb"_s, good.left(good.size() - 1000),
         u"数据库无法打开：%1（文件不完整，可能已被截断）"_s},
        {u"header-only.mdb"_s, good.left(4096),
         u"数据库无法打开：%1（文件不完整，可能已被截断）"_s},
        {u"nocatalog.mdb"_s, noCatalog, u"数据库文件已损坏：%1（找不到表目录）"_s},
    };

    // Whatever is already buffered goes to the real stderr, not into the capture. Redirecting
    // descriptor 2 itself also catches output that libraries write without going through Qt.
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    const QString errPath = m_dir.filePath(u"stderr.txt"_s);
    const int errFile =
        ::open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errFile, 0);
    ::dup2(errFile, 2);

    // Outcomes are only gathered in the loop and compared after stderr is restored. Each case adds
    // two pairs: its error message, then an empty text for the retry with a good file.
    std::vector<std::pair<QString, QString>> results;
    for (const Case& c : cases) {
        const QString path = c.bytes ? writeFile(c.name, *c.bytes) : m_dir.filePath(c.name);
        store::Connection connection;
        connection.setConnectionString(jetConnectionString(path));
        auto opened = connection.open();
        results.emplace_back(c.error.arg(path), opened ? QString() : opened.error());
        // A connection that claims to be open gets a mark appended, which no expected text
        // contains, so the comparison fails.
        results.back().second += connection.isOpen() ? u" [open]"_s : QString();

        // The connection is usable once the file is fixed.
        QFile::remove(path);
        // QFile::copy does not overwrite, so the bad file has to be removed first; for missing.mdb
        // there is nothing to remove.
        ASSERT_TRUE(QFile::copy(m_db, path));
        // The same connection object is opened again without being configured anew.
        results.emplace_back(QString(), connection.open() ? QString() : u"still failing"_s);
    }

    // Flushed before the descriptor is restored, so that buffered output still lands in the
    // capture file.
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ::close(errFile);
    for (const auto& [expected, actual] : results)
        EXPECT_EQ(actual, expected);
    QFile err(errPath);
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    EXPECT_EQ(err.readAll(), QByteArray());
}

TEST_F(ConnectionTest, DirectoryIsNotADatabase)
{
    const QString error = openError(jetConnectionString(m_dir.path()));
    // Only the beginning is compared; the reason that follows the path is left open.
    EXPECT_TRUE(error.startsWith(u"数据库无法打开：%1"_s.arg(m_dir.path()))) << error.toStdString();
}

TEST_F(ConnectionTest, QueryOpensClosedConnectionAndCloseEndsQuery)
{
    store::Connection connection;
    connection.setConnectionString(jetConnectionString(m_db));
    store::Query query(connection);
    query.setSql(u"select * from erweima"_s);
    // Nobody has opened the connection at this point: the query does it.
    ASSERT_TRUE(query.open());
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(query.field(u"wxqjianjie"_s), u"群一"_s);

    connection.close();
    // The query must not go on serving 群一 from memory: after the close it is empty and its fields
    // read as empty strings. It keeps its SQL, so it can be opened again below without another
    // setSql.
    EXPECT_FALSE(query.isOpen());
    EXPECT_TRUE(query.isEmpty());
    EXPECT_EQ(query.field(u"wxqjianjie"_s), QString());

    ASSERT_TRUE(query.open());
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(query.recordCount(), 1);
}

// The window opens the connection; listings run the query on their own threads, in turn.
TEST_F(ConnectionTest, QueriesRunOnWorkerThreadsInTurn)
{
    store::Connection connection;
    connection.setConnectionString(jetConnectionString(m_db));
    ASSERT_TRUE(connection.open());
    store::Query query(connection);
    QStringList seen;
    // Each worker is joined before the next one starts. Query and connection thus move from thread
    // to thread without being used by two at once, and seen needs no lock.
    for (int i = 0; i < 3; ++i) {
        std::thread worker([&] {
            query.close();
            query.clearSql();
            query.setSql(u"select * from erweima where wxqlist like :kw"_s);
            query.setParameter(u"kw"_s, u"%福%"_s);
            if (query.open() && !query.isEmpty())
                seen << query.field(u"wxqjianjie"_s);
            // Round 1 closes the connection after reading its row, so round 2 succeeds only if
            // query.open() opens it again. Three entries in seen prove that it does.
            if (i == 1)
                connection.close(); // a worker's error path; the next one reopens
        });
        worker.join();
    }
    EXPECT_EQ(seen, (QStringList{u"群一"_s, u"群一"_s, u"群一"_s}));
}

TEST_F(ConnectionTest, ReplacedFileIsReadAgain)
{
    store::Connection connection;
    connection.setConnectionString(jetConnectionString(m_db));
    store::Query query(connection);
    query.setSql(u"select * from erweima"_s);
    ASSERT_TRUE(query.open());
    ASSERT_EQ(query.recordCount(), 1);

    // Same path, new content: the writer renames a new file over the old one.
    ASSERT_EQ(
        writeErweimaDb(m_db, {{u"新一"_s, {}, {}, {}, {}, {}}, {u"新二"_s, {}, {}, {}, {}, {}}}),
        QString());
    // Opened again without a close in between, the query must go back to the file: the count rises
    // from 1 to 2.
    ASSERT_TRUE(query.open());
    EXPECT_EQ(query.recordCount(), 2);
    EXPECT_EQ(query.field(u"wxqjianjie"_s), u"新一"_s);

    QFile::remove(m_db);
    // With the file gone, the open has to fail rather than return the two rows read before.
    auto failed = query.open();
    // Stops the test here on an unexpected success, because error() may only be read when there is
    // one.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), u"数据库文件不存在：%1"_s.arg(m_db));
}

} // namespace
