#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace store {

class Connection;
struct ResultSet;
struct TableData;

// The one query object (`qry1`), bound to a Connection. Runs one statement of the subset
//   select * from T [where COND] [order by C [asc|desc]]
// where COND is built from `C = v`, `C like v`, and/or/not and parentheses, and v is a quoted
// literal ('it''s') or a bound parameter (:name). The result is materialised on open, so the
// record count is exact. Fields are read as text; NULL reads as empty text (valueAt keeps the
// difference). One thread at a time.
class Query {
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void clearSql();
    void setSql(const QString& sql);
    // Binds :name. Values stay bound until clearSql().
    void setParameter(const QString& name, const QString& value);

    // Opens the connection first when it is closed.
    std::expected<void, QString> open();
    void close();
    bool isOpen() const;

    int recordCount() const;
    // True when there is no current record: past the last row, an empty result, or closed.
    bool isEmpty() const;
    void next();

    QStringList columnNames() const;
    // The current record's field by (case-insensitive) column name; NULL reads as "".
    // An unknown name reads as "" as well.
    QString field(const QString& name) const;
    // The current record's value by column index; nullopt for NULL.
    std::optional<QString> valueAt(int column) const;

    // The table the open result refers to (null when closed) and the result's rows as row
    // numbers of that table, in result order. The table stays valid as long as it is held,
    // whatever happens to the query or the file afterwards.
    std::shared_ptr<const TableData> snapshot() const;
    const std::vector<int>& resultRows() const;

private:
    Connection& m_connection;
    QString m_sql;
    QHash<QString, QString> m_parameters;
    std::unique_ptr<ResultSet> m_result;
    qsizetype m_position = 0;
};

} // namespace store
