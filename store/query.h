#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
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

    // The first rows of an ordered result, in result order, with the table they are rows of.
    using FirstRows = std::function<void(const std::shared_ptr<const TableData>& table,
                                         const std::vector<int>& rows)>;

    // Opens the connection first when it is closed. When the table's order by the statement's
    // column is not known yet, working it out takes most of the time: firstRows, if given, then
    // gets the result's first rows (up to a screenful or so) as soon as they are known, on the
    // calling thread, before open returns. The result's rows then begin with exactly those.
    std::expected<void, QString> open(const FirstRows& firstRows = {});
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
    // The message of the first field() or valueAt() since open() whose cell could not be read
    // (the file changed or is damaged; that read gave "" or nullopt), or "".
    QString readError() const { return m_readError; }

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
    mutable QString m_readError;
    void noteReadError(const QString& message) const;
};

} // namespace store
