#include "store/query.h"

#include "store/connection.h"
#include "store/likematch.h"
#include "store/sqlstatement.h"
#include "store/tablecache.h"

#include <algorithm>
#include <cmath>

namespace store {

struct ResultSet {
    std::shared_ptr<const TableData> table;
    std::vector<int> rows;
    std::uint64_t generation = 0;
};

namespace {

// SQL's three-valued logic: a comparison with NULL is Unknown, and a row is kept only when the
// whole condition is True, so NOT (c = 'x') does not pick up NULL rows either.
enum class Truth { False, True, Unknown };

struct Predicate {
    ConditionNode::Kind kind = ConditionNode::Kind::Equal;
    int column = -1;
    QString value;
    std::optional<LikePattern> pattern;
    int left = -1;
    int right = -1;
};

class Filter {
public:
    Filter(const TableData& table, std::vector<Predicate> predicates, int root)
        : m_table(table), m_predicates(std::move(predicates)), m_root(root) {}

    bool accepts(int row) const { return m_root < 0 || evaluate(m_root, row) == Truth::True; }

private:
    Truth evaluate(int node, int row) const
    {
        const Predicate& p = m_predicates[node];
        switch (p.kind) {
        case ConditionNode::Kind::Equal:
        case ConditionNode::Kind::Like: {
            if (m_table.isNull(row, p.column))
                return Truth::Unknown;
            const QStringView cell = m_table.cell(row, p.column);
            const bool match = p.pattern ? p.pattern->matches(cell)
                                         : cell.compare(p.value, Qt::CaseInsensitive) == 0;
            return match ? Truth::True : Truth::False;
        }
        case ConditionNode::Kind::Not: {
            const Truth t = evaluate(p.left, row);
            return t == Truth::Unknown ? t : (t == Truth::True ? Truth::False : Truth::True);
        }
        case ConditionNode::Kind::And: {
            const Truth l = evaluate(p.left, row);
            if (l == Truth::False)
                return l;
            const Truth r = evaluate(p.right, row);
            return r == Truth::False ? r : (l == Truth::Unknown || r == Truth::Unknown ? Truth::Unknown : Truth::True);
        }
        case ConditionNode::Kind::Or: {
            const Truth l = evaluate(p.left, row);
            if (l == Truth::True)
                return l;
            const Truth r = evaluate(p.right, row);
            return r == Truth::True ? r : (l == Truth::Unknown || r == Truth::Unknown ? Truth::Unknown : Truth::False);
        }
        }
        return Truth::Unknown;
    }

    const TableData& m_table;
    std::vector<Predicate> m_predicates;
    int m_root;
};

int findColumn(const TableData& table, QStringView name)
{
    // Callers nearly always spell the name as the table does; that test is the cheap one.
    for (int c = 0; c < table.columnCount(); ++c) {
        if (table.columnNames[c] == name)
            return c;
    }
    for (int c = 0; c < table.columnCount(); ++c) {
        if (table.columnNames[c].compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

QString unknownColumn(const TableData& table, const QString& column)
{
    return QStringLiteral("数据库表 %1 中没有列：%2").arg(table.name, column);
}

void sortRows(const TableData& table, int column, bool descending, std::vector<int>& rows)
{
    // NULL sorts before every value; descending turns the whole order round but keeps rows
    // with equal keys in table order.
    const auto stableSort = [&](auto less) {
        if (descending)
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return less(b, a); });
        else
            std::stable_sort(rows.begin(), rows.end(), less);
    };
    const SortKind kind = table.sortKinds[column];
    if (kind == SortKind::Number) {
        std::vector<double> keys(table.rowCount(), -HUGE_VAL);
        for (int row : rows) {
            if (!table.isNull(row, column))
                keys[row] = table.cell(row, column).toDouble();
        }
        stableSort([&](int a, int b) {
            const bool nullA = table.isNull(a, column);
            const bool nullB = table.isNull(b, column);
            if (nullA || nullB)
                return nullA && !nullB;
            return keys[a] < keys[b];
        });
        return;
    }
    if (kind == SortKind::DateTime) {
        stableSort([&](int a, int b) {
            const bool nullA = table.isNull(a, column);
            const bool nullB = table.isNull(b, column);
            if (nullA || nullB)
                return nullA && !nullB;
            return table.cell(a, column).compare(table.cell(b, column)) < 0;
        });
        return;
    }
    // Folding each key once is much cheaper than folding both sides of every comparison.
    std::vector<QString> folded(table.rowCount());
    for (int row : rows)
        folded[row] = table.cell(row, column).toString().toCaseFolded();
    stableSort([&](int a, int b) {
        const bool nullA = table.isNull(a, column);
        const bool nullB = table.isNull(b, column);
        if (nullA || nullB)
            return nullA && !nullB;
        return QStringView(folded[a]).compare(QStringView(folded[b])) < 0;
    });
}

} // namespace

Query::Query(Connection& connection) : m_connection(connection) {}

Query::~Query() = default;

void Query::clearSql()
{
    m_sql.clear();
    m_parameters.clear();
}

void Query::setSql(const QString& sql)
{
    m_sql = sql;
}

void Query::setParameter(const QString& name, const QString& value)
{
    QString key = name.startsWith(u':') ? name.mid(1) : name;
    m_parameters.insert(key.toCaseFolded(), value);
}

std::expected<void, QString> Query::open()
{
    close();
    if (!m_connection.isOpen()) {
        if (auto opened = m_connection.open(); !opened)
            return opened;
    }
    auto statement = parseSelect(m_sql);
    if (!statement)
        return std::unexpected(statement.error());
    auto table = m_connection.tables()->table(statement->table);
    if (!table)
        return std::unexpected(table.error());
    const TableData& data = **table;

    std::vector<Predicate> predicates;
    predicates.reserve(statement->nodes.size());
    for (const ConditionNode& node : statement->nodes) {
        Predicate p;
        p.kind = node.kind;
        p.left = node.left;
        p.right = node.right;
        if (node.kind == ConditionNode::Kind::Equal || node.kind == ConditionNode::Kind::Like) {
            p.column = findColumn(data, node.column);
            if (p.column < 0)
                return std::unexpected(unknownColumn(data, node.column));
            if (node.isParameter) {
                const auto bound = m_parameters.constFind(node.value.toCaseFolded());
                if (bound == m_parameters.constEnd())
                    return std::unexpected(QStringLiteral("数据库查询缺少参数 :%1 的值").arg(node.value));
                p.value = *bound;
            } else {
                p.value = node.value;
            }
            if (node.kind == ConditionNode::Kind::Like)
                p.pattern.emplace(p.value);
        }
        predicates.push_back(std::move(p));
    }
    int orderColumn = -1;
    if (!statement->orderColumn.isEmpty()) {
        orderColumn = findColumn(data, statement->orderColumn);
        if (orderColumn < 0)
            return std::unexpected(unknownColumn(data, statement->orderColumn));
    }

    auto result = std::make_unique<ResultSet>();
    const Filter filter(data, std::move(predicates), statement->root);
    for (int row = 0; row < data.rowCount(); ++row) {
        if (filter.accepts(row))
            result->rows.push_back(row);
    }
    if (orderColumn >= 0)
        sortRows(data, orderColumn, statement->descending, result->rows);
    result->table = std::move(*table);
    result->generation = m_connection.generation();
    m_result = std::move(result);
    m_position = 0;
    return {};
}

void Query::close()
{
    m_result.reset();
    m_position = 0;
}

bool Query::isOpen() const
{
    // Closing the connection closes its queries, as ADO does.
    return m_result && m_result->generation == m_connection.generation();
}

int Query::recordCount() const
{
    return isOpen() ? int(m_result->rows.size()) : 0;
}

bool Query::isEmpty() const
{
    return !isOpen() || m_position >= qsizetype(m_result->rows.size());
}

void Query::next()
{
    if (!isEmpty())
        ++m_position;
}

QStringList Query::columnNames() const
{
    return isOpen() ? m_result->table->columnNames : QStringList();
}

QString Query::field(const QString& name) const
{
    if (isEmpty())
        return {};
    const int column = findColumn(*m_result->table, name);
    if (column < 0)
        return {};
    return m_result->table->cell(m_result->rows[m_position], column).toString();
}

std::optional<QString> Query::valueAt(int column) const
{
    if (isEmpty() || column < 0 || column >= m_result->table->columnCount())
        return std::nullopt;
    const int row = m_result->rows[m_position];
    if (m_result->table->isNull(row, column))
        return std::nullopt;
    return m_result->table->cell(row, column).toString();
}

std::shared_ptr<const TableData> Query::snapshot() const
{
    return isOpen() ? m_result->table : nullptr;
}

const std::vector<int>& Query::resultRows() const
{
    static const std::vector<int> none;
    return isOpen() ? m_result->rows : none;
}

} // namespace store
