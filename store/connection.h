#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>

namespace store {

class TableCache;

// What the store takes from a connection string.
struct ConnectionSettings {
    QString provider;
    QString dataSource;
};

// Parses "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;..." as Connection::open does:
// key=value pairs separated by ';', keys ignoring case and surrounding blanks, a value quoted
// with " or ' to hold a ';' (the quote doubled inside), other keys ignored. The error is the
// readable message open() gives.
std::expected<ConnectionSettings, QString> parseConnectionString(const QString& text);

// The connection string for the Access file at path:
// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False", the path
// quoted as OLE DB quotes a value where it holds ';', a quote or blanks at either end.
QString connectionStringFor(const QString& path);

// The one database connection (`con1`). It understands the Jet 4.0 OLE DB connection string,
// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False", and opens
// the Access file it names with our reader. Not thread-safe: one thread at a time (the window's
// listings take turns). Errors are readable Chinese messages starting with "数据库".
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectionString(const QString& connectionString);
    const QString& connectionString() const { return m_connectionString; }

    std::expected<void, QString> open();
    void close();
    bool isOpen() const;

    // Whether the tables keep the small columns statements test and order by, so that later
    // statements find them in memory (the default), or read everything from the file each
    // time, for a caller that runs one statement. Takes effect on the next open.
    void setKeepsColumns(bool keeps) { m_keepsColumns = keeps; }

    // The file path taken from "Data Source" once the string has been parsed; empty before.
    QString dataSource() const { return m_dataSource; }

    // Used by Query: the opened database. Null while closed.
    TableCache* tables() const { return m_tables.get(); }

    // Changes on every close, so a Query opened before it knows it was closed with it.
    std::uint64_t generation() const { return m_generation; }

private:
    QString m_connectionString;
    QString m_dataSource;
    std::unique_ptr<TableCache> m_tables;
    bool m_keepsColumns = true;
    std::atomic<std::uint64_t> m_generation = 0;
};

} // namespace store
