// libFuzzer target for the store's Access reader. The input is a database file: it is opened,
// every user table is read and every cell touched, one at a time and a block at a time (which
// must agree), and one statement runs through Query on the first table. Errors are fine; crashes,
// sanitizer reports, hangs and runaway memory are not.

#include "fuzz/memoryfile.h"
#include "jet4/reader.h"
#include "store/connection.h"
#include "store/query.h"
#include "store/tablecache.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace {

// Keeps the compiler from dropping reads whose results are otherwise unused.
volatile std::size_t g_sink = 0;

void touchEveryCell(const store::TableData& table)
{
    std::size_t sum = std::size_t(table.columnCount()) + table.columnNames.join(QString()).size();
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            const QString cell = table.text(r, c);
            sum += table.isNull(r, c) + std::size_t(cell.size())
                   + (cell.isEmpty() ? 0 : cell.front().unicode());
            if (const auto view = table.textView(r, c))
                sum += std::visit([](auto v) { return std::size_t(v.size()); }, *view);
        }
    }
    g_sink = g_sink + sum;
}

// The cells read a block at a time, in table order and backwards, must be the cells read one
// at a time, and keeping the columns must not change them.
void compareReads(const store::TableData& table)
{
    std::vector<int> columns(size_t(table.columnCount()));
    for (int c = 0; c < table.columnCount(); ++c)
        columns[size_t(c)] = c;
    const auto range = table.readRange(0, table.rowCount(), columns);
    if (!range)
        return;
    std::vector<int> backwards(size_t(table.rowCount()));
    for (int r = 0; r < table.rowCount(); ++r)
        backwards[size_t(r)] = table.rowCount() - 1 - r;
    const auto rows = table.readRows(backwards, columns);
    const bool kept = bool(table.keep(columns));
    QString a, b, c;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int k = 0; k < table.columnCount(); ++k) {
            a.resize(0);
            range->appendText(size_t(r), k, a);
            c.resize(0);
            table.appendText(r, k, c);
            if (rows) {
                b.resize(0);
                rows->appendText(size_t(table.rowCount() - 1 - r), k, b);
                if (a != b
                    || range->isNull(size_t(r), k)
                           != rows->isNull(size_t(table.rowCount() - 1 - r), k))
                    __builtin_trap();
            }
            if (kept && table.damage().isEmpty()
                && (a != c || range->isNull(size_t(r), k) != table.isNull(r, k)))
                __builtin_trap();
        }
    }
}

QString bracketed(const QString& name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

void runStatement(const QString& path, const QString& table, const QString& column)
{
    // Access names cannot hold ']', so such a name cannot be quoted; the reader was still run.
    if (table.contains(QLatin1Char(']')) || column.contains(QLatin1Char(']')))
        return;
    store::Connection connection;
    connection.setConnectionString(
        QStringLiteral(
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False")
            .arg(path));
    store::Query query(connection);
    query.setSql(QStringLiteral("select * from %1 where %2 like '%a%' order by %2 desc")
                     .arg(bracketed(table), bracketed(column)));
    if (!query.open())
        return;
    const QStringList columns = query.columnNames();
    std::size_t sum = 0;
    for (; !query.isEmpty(); query.next()) {
        for (int c = 0; c < columns.size(); ++c)
            sum += query.valueAt(c).value_or(QString()).size() + query.field(columns[c]).size();
    }
    g_sink = g_sink + sum;
}

// The file's user tables, in catalog order, as the reader lists them.
QStringList userTables(const QString& path)
{
    QStringList names;
    auto database = jet4::Database::open(QFile::encodeName(path).toStdString());
    if (!database)
        return names;
    for (const jet4::CatalogEntry& entry : (*database)->tables()) {
        if (!entry.isSystem)
            names << store::decodeStoredText(entry.name, (*database)->file().codePage());
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file("reader_fuzz.mdb", data, size);
    const QString path = file.path();
    if (file.valid()) {
        if (auto cache = store::TableCache::open(path)) {
            const QStringList names = userTables(path);
            for (const QString& name : names) {
                if (auto table = (*cache)->table(name)) {
                    touchEveryCell(**table);
                    compareReads(**table);
                }
            }
            if (!names.isEmpty()) {
                if (auto first = (*cache)->table(names.front());
                    first && (*first)->columnCount() > 0)
                    runStatement(path, names.front(), (*first)->columnNames.front());
            }
        }
    }
    return 0;
}
