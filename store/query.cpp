#include "store/query.h"

#include "base/halves.h"
#include "store/connection.h"
#include "store/likematch.h"
#include "store/sqlstatement.h"
#include "store/tablecache.h"

#include <algorithm>
#include <cmath>
#include <variant>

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
    int slot = -1;         // the column's place among the tested ones
    bool nullOnly = false; // a pattern that matches every value: only NULL fails it
    QString value;
    std::optional<LikePattern> pattern;
    int left = -1;
    int right = -1;
};

// Tests rows whose tested columns were read into a CellRows, row i of it at a time.
class Filter {
public:
    Filter(const TableData& table, const std::vector<Predicate>& predicates, int root)
        : m_table(table), m_predicates(predicates), m_root(root)
    {}

    bool accepts(const CellRows& cells, size_t i) const
    {
        m_cells = &cells;
        return m_root < 0 || evaluate(m_root, i) == Truth::True;
    }

private:
    Truth evaluate(int node, size_t row) const
    {
        const Predicate& p = m_predicates[node];
        switch (p.kind) {
        case ConditionNode::Kind::Equal:
        case ConditionNode::Kind::Like: {
            if (p.nullOnly)
                return m_table.isNull(m_cells->tableRow(row), p.column) ? Truth::Unknown
                                                                        : Truth::True;
            if (m_cells->isNull(row, p.slot))
                return Truth::Unknown;
            const auto test = [&](auto text) {
                return p.pattern ? p.pattern->matches(text)
                                 : text.compare(p.value, Qt::CaseInsensitive) == 0;
            };
            bool match = false;
            if (const auto view = m_cells->textView(row, p.slot)) {
                match = std::visit(test, *view);
            } else {
                m_cell.resize(0);
                m_cells->appendText(row, p.slot, m_cell);
                match = test(QStringView(m_cell));
            }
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
            return r == Truth::False ? r
                                     : (l == Truth::Unknown || r == Truth::Unknown ? Truth::Unknown
                                                                                   : Truth::True);
        }
        case ConditionNode::Kind::Or: {
            const Truth l = evaluate(p.left, row);
            if (l == Truth::True)
                return l;
            const Truth r = evaluate(p.right, row);
            return r == Truth::True ? r
                                    : (l == Truth::Unknown || r == Truth::Unknown ? Truth::Unknown
                                                                                  : Truth::False);
        }
        }
        return Truth::Unknown;
    }

    const TableData& m_table;
    std::vector<Predicate> m_predicates;
    int m_root;
    mutable const CellRows* m_cells = nullptr;
    mutable QString m_cell; // one buffer for every cell tested
};

// How many of the order's first rows a first listing tests before the rest is sorted: more than
// a window shows.
constexpr size_t kFirstRows = 512;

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

using Parameters = QHash<QString, QString>;

// What a statement asks of its table, worked out before any row is read: the condition bound to
// the table's columns and the values given, the columns read to test it, and the order.
struct Plan {
    std::shared_ptr<const TableData> table;
    std::vector<Predicate> predicates;
    int root = -1;
    std::vector<int> tested; // the columns the condition reads, by Predicate::slot
    int orderColumn = -1;    // -1: table order
    bool descending = false;
};

// The columns the statement tests and orders by, read while the table's rows are found. A LIKE
// of only "%" needs no cells (see Predicate::nullOnly).
QStringList columnsToReadFirst(const SelectStatement& statement, const Parameters& parameters)
{
    QStringList used;
    for (const ConditionNode& node : statement.nodes) {
        if (node.kind != ConditionNode::Kind::Equal && node.kind != ConditionNode::Kind::Like)
            continue;
        const QString value =
            node.isParameter ? parameters.value(node.value.toCaseFolded()) : node.value;
        if (node.kind != ConditionNode::Kind::Like || !LikePattern(value).matchesEverything())
            used.append(node.column);
    }
    if (!statement.orderColumn.isEmpty())
        used.append(statement.orderColumn);
    return used;
}

// Each node of the condition, its comparisons bound to their column and value.
std::expected<std::vector<Predicate>, QString> bindCondition(const SelectStatement& statement,
                                                             const TableData& table,
                                                             const Parameters& parameters)
{
    std::vector<Predicate> predicates;
    predicates.reserve(statement.nodes.size());
    for (const ConditionNode& node : statement.nodes) {
        Predicate p;
        p.kind = node.kind;
        p.left = node.left;
        p.right = node.right;
        if (node.kind == ConditionNode::Kind::Equal || node.kind == ConditionNode::Kind::Like) {
            p.column = findColumn(table, node.column);
            if (p.column < 0)
                return std::unexpected(unknownColumn(table, node.column));
            if (node.isParameter) {
                const auto bound = parameters.constFind(node.value.toCaseFolded());
                if (bound == parameters.constEnd())
                    return std::unexpected(
                        QStringLiteral("数据库查询缺少参数 :%1 的值").arg(node.value));
                p.value = *bound;
            } else {
                p.value = node.value;
            }
            if (node.kind == ConditionNode::Kind::Like)
                p.pattern.emplace(p.value);
        }
        predicates.push_back(std::move(p));
    }
    return predicates;
}

// The columns the comparisons read, each once; every comparison gets its column's slot there.
std::vector<int> testedColumns(std::vector<Predicate>& predicates, const TableData& table)
{
    std::vector<int> tested;
    for (Predicate& p : predicates) {
        // "%" and "%%" (the empty keyword) need no cell: the table knows which are NULL.
        p.nullOnly = p.pattern && p.pattern->matchesEverything()
                     && !table.source->columns[size_t(p.column)].calculated;
        if (p.column < 0 || p.nullOnly)
            continue;
        const auto at = std::find(tested.begin(), tested.end(), p.column);
        p.slot = int(at - tested.begin());
        if (at == tested.end())
            tested.push_back(p.column);
    }
    return tested;
}

// Parses and binds the statement and decides which columns the table keeps for it.
std::expected<Plan, QString> planStatement(const QString& sql, const Parameters& parameters,
                                           TableCache& tables)
{
    auto statement = parseSelect(sql);
    if (!statement)
        return std::unexpected(statement.error());
    Plan plan;
    auto table = tables.table(statement->table, columnsToReadFirst(*statement, parameters));
    if (!table)
        return std::unexpected(table.error());
    plan.table = std::move(*table);
    const TableData& data = *plan.table;
    auto predicates = bindCondition(*statement, data, parameters);
    if (!predicates)
        return std::unexpected(predicates.error());
    plan.predicates = std::move(*predicates);
    plan.root = statement->root;
    if (!statement->orderColumn.isEmpty()) {
        plan.orderColumn = findColumn(data, statement->orderColumn);
        if (plan.orderColumn < 0)
            return std::unexpected(unknownColumn(data, statement->orderColumn));
    }
    plan.descending = statement->descending;
    plan.tested = testedColumns(plan.predicates, data);

    // The order's column and the tested ones are kept with the table where they are small, so
    // a later statement tests them in memory; the others are read from the file block by block.
    std::vector<int> toKeep = plan.tested;
    if (plan.orderColumn >= 0)
        toKeep.push_back(plan.orderColumn);
    if (auto kept = data.keep(toKeep); !kept)
        return std::unexpected(kept.error());
    return plan;
}

// Which rows pass the condition, by table row: tested in table order by two threads over the two
// halves of the table.
std::expected<std::vector<std::uint8_t>, QString> testRows(const Plan& plan)
{
    const TableData& data = *plan.table;
    std::vector<std::uint8_t> passes(size_t(data.rowCount()));
    std::expected<void, QString> outcome[2];
    const auto test = [&](int begin, int end, std::expected<void, QString>& failed) {
        const Filter filter(data, plan.predicates, plan.root);
        if (plan.root < 0) {
            std::fill(passes.begin() + begin, passes.begin() + end, 1);
            return;
        }
        constexpr int kBlockRows = 16384;
        for (int first = begin; first < end; first += kBlockRows) {
            const int count = std::min(kBlockRows, end - first);
            const auto cells = data.readRange(first, count, plan.tested);
            if (!cells) {
                failed = std::unexpected(cells.error());
                return;
            }
            for (int i = 0; i < count; ++i)
                passes[size_t(first + i)] = filter.accepts(*cells, size_t(i));
        }
    };
    base::inTwoHalves(size_t(data.rowCount()), 100000, [&](int i, size_t begin, size_t end) {
        test(int(begin), int(end), outcome[i]);
    });
    for (const auto& o : outcome) {
        if (!o)
            return std::unexpected(o.error());
    }
    return passes;
}

// Hands firstRows the first rows of the order that pass the condition, as soon as they are
// known.
SortedOrder::FirstRows earlyRows(const Plan& plan, const Query::FirstRows& firstRows)
{
    SortedOrder::FirstRows first;
    first.descending = plan.descending;
    first.count = kFirstRows;
    first.take = [&plan, &firstRows](std::vector<int> top) {
        const TableData& data = *plan.table;
        std::vector<int> passing;
        const auto cells = data.readRows(top, plan.tested);
        if (!cells)
            return; // the whole statement meets the same failure and says so
        const Filter filter(data, plan.predicates, plan.root);
        for (size_t i = 0; i < top.size(); ++i) {
            if (filter.accepts(*cells, i))
                passing.push_back(top[i]);
        }
        if (!passing.empty())
            firstRows(plan.table, passing);
    };
    return first;
}

// The result's rows: those passing the condition, in the statement's order.
std::expected<std::vector<int>, QString> runPlan(const Plan& plan,
                                                 const Query::FirstRows& firstRows)
{
    const TableData& data = *plan.table;
    const SortedOrder* order = nullptr;
    if (plan.orderColumn >= 0) {
        const SortedOrder::FirstRows first = earlyRows(plan, firstRows);
        auto sorted = data.sortedOrder(plan.orderColumn, firstRows ? &first : nullptr);
        if (!sorted)
            return std::unexpected(sorted.error());
        order = *sorted;
    }
    const auto passes = testRows(plan);
    if (!passes)
        return std::unexpected(passes.error());
    std::vector<int> rows;
    const auto pick = [&](int row) {
        if ((*passes)[size_t(row)])
            rows.push_back(row);
    };
    if (order) {
        // The table's order by that column is worked out once and kept with the table, so a
        // statement only filters it.
        order->forEach(plan.descending, pick);
    } else {
        for (int row = 0; row < data.rowCount(); ++row)
            pick(row);
    }
    return rows;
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

std::expected<void, QString> Query::open(const FirstRows& firstRows)
{
    close();
    if (!m_connection.isOpen()) {
        if (auto opened = m_connection.open(); !opened)
            return opened;
    }
    auto plan = planStatement(m_sql, m_parameters, *m_connection.tables());
    if (!plan)
        return std::unexpected(plan.error());
    auto rows = runPlan(*plan, firstRows);
    if (!rows)
        return std::unexpected(rows.error());
    auto result = std::make_unique<ResultSet>();
    result->table = std::move(plan->table);
    result->rows = std::move(*rows);
    result->generation = m_connection.generation();
    m_result = std::move(result);
    m_position = 0;
    return {};
}

void Query::close()
{
    m_result.reset();
    m_position = 0;
    m_readError.clear();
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
    QString out;
    if (auto read = m_result->table->readText(m_result->rows[m_position], column, out); !read) {
        noteReadError(read.error());
        return {};
    }
    return out;
}

std::optional<QString> Query::valueAt(int column) const
{
    if (isEmpty() || column < 0 || column >= m_result->table->columnCount())
        return std::nullopt;
    const int rows[] = {m_result->rows[m_position]};
    const int columns[] = {column};
    const auto cells = m_result->table->readRows(rows, columns);
    if (!cells) {
        noteReadError(cells.error());
        return std::nullopt;
    }
    if (cells->isNull(0, 0))
        return std::nullopt;
    QString out;
    cells->appendText(0, 0, out);
    return out;
}

void Query::noteReadError(const QString& message) const
{
    if (m_readError.isEmpty())
        m_readError = message;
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
