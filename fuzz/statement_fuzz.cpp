// The statement parser and the query behind it, as mdbquery and the window use them: the
// statement is parsed, its parameters bound, and it runs on a small erweima table written once
// at start. Errors are fine; crashes, sanitizer reports and hangs are not, and an opened result
// must have as many rows as it says.
//
// Input: the statement on the first line, then one "name=value" parameter a line.
#include "fuzz/scratchfolder.h"
#include "jet4/writer/jet4writer.h"
#include "store/connection.h"
#include "store/query.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

store::Connection* g_connection = nullptr;
// Keeps the compiler from dropping reads whose results are otherwise unused.
volatile std::size_t g_sink = 0;

// Columns of each kind the store sorts and compares differently, NULLs among the values.
bool writeTable(const std::string& path)
{
    auto writer = jet4::TableWriter::create(path, "erweima",
                                            {{"id", jet4::ColumnType::Long},
                                             {"wxqjianjie", jet4::ColumnType::Text, 255},
                                             {"wxqfabu", jet4::ColumnType::DateTime},
                                             {"wxqlist", jet4::ColumnType::Text, 50},
                                             {"body", jet4::ColumnType::Memo}});
    if (!writer)
        return false;
    const std::vector<std::vector<jet4::Cell>> rows = {
        {"1", "宝妈福利群 每天红包", "2024-05-01 10:00:00", "宝妈群", "长文本"},
        {"2", "abc", "2024-05-02 11:30:00", std::nullopt, std::string(3000, 'x')},
        {"3", "100%_真[群]", std::nullopt, "宝妈群", std::nullopt},
        {"-4", "", "1899-12-30 00:00:00", "", ""},
    };
    for (const auto& row : rows) {
        if (!(*writer)->addRow(row))
            return false;
    }
    return bool((*writer)->finish());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const ScratchFolder folder("statement_fuzz");
    const std::string path = folder.file("data.mdb");
    if (!writeTable(path))
        std::abort();
    g_connection = new store::Connection;
    g_connection->setConnectionString(
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1")
            .arg(QString::fromStdString(path)));
    if (!g_connection->open())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArray> lines =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    store::Query query(*g_connection);
    query.setSql(QString::fromUtf8(lines.front()));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype equals = lines[i].indexOf('=');
        if (equals > 0)
            query.setParameter(QString::fromUtf8(lines[i].left(equals)),
                               QString::fromUtf8(lines[i].mid(equals + 1)));
    }
    if (!query.open())
        return 0;
    const QStringList columns = query.columnNames();
    int rows = 0;
    std::size_t sum = 0;
    for (; !query.isEmpty(); query.next()) {
        ++rows;
        for (int c = 0; c < columns.size(); ++c)
            sum += query.valueAt(c).value_or(QString()).size() + query.field(columns[c]).size();
    }
    g_sink = g_sink + sum;
    if (rows != query.recordCount()) {
        std::fprintf(stderr, "the result says %d rows and gives %d\n", query.recordCount(), rows);
        std::abort();
    }
    return 0;
}
