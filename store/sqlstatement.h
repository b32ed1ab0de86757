#pragma once

#include <QString>

#include <expected>
#include <vector>

namespace store {

// One node of a WHERE condition. Comparisons are leaves; And/Or have left and right, Not has
// left only. Children are indices into SelectStatement::nodes.
struct ConditionNode {
    enum class Kind { Equal, Like, And, Or, Not };
    Kind kind = Kind::Equal;
    QString column; // Equal, Like
    int columnPosition = 0;
    bool isParameter = false;
    QString value; // the literal's text, or the parameter's name without ':'
    int valuePosition = 0;
    int left = -1;
    int right = -1;
};

// select * from T [where COND] [order by C [asc|desc]]. Positions are 1-based characters of
// the statement, for error messages.
struct SelectStatement {
    QString table;
    int tablePosition = 0;
    std::vector<ConditionNode> nodes;
    int root = -1;       // -1: no WHERE
    QString orderColumn; // empty: no ORDER BY
    int orderPosition = 0;
    bool descending = false;
};

// Parses the statement; the error is a readable message naming the character position.
std::expected<SelectStatement, QString> parseSelect(const QString& sql);

} // namespace store
