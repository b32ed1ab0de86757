/*
 * Builds the listing's select statements and opens them on a query. The builders only return text
 * and parameters; openStatement is the step that touches the store.
 */
#include "listing/statements.h"

#include "store/query.h"

std::expected<void, QString> openStatement(store::Query& query, const Statement& statement,
                                           const store::Query::FirstRows& firstRows)
{
    // The query may still hold an earlier statement, so it is closed and its text cleared before
    // the new text and values go in.
    query.close();
    query.clearSql();
    query.setSql(statement.sql);
    for (const auto& [name, value] : statement.parameters)
        query.setParameter(name, value);
    return query.open(firstRows);
}

Statement keywordStatement(const QString& keyword)
{
    // :ci stands in three places but is bound once: keyword "abc" gives "%abc%" for all of them.
    return {QStringLiteral("select * from erweima where wxqlist like :ci or wxqjianjie like :ci "
                           "or wxqcity like :ci order by wxqfabu desc"),
            {{QStringLiteral("ci"), QLatin1Char('%') + keyword + QLatin1Char('%')}}};
}

Statement categoryStatement(const QString& category)
{
    // Compared with =, so % in a category is an ordinary character here.
    return {QStringLiteral("select * from erweima where wxqlist = :fenlei order by wxqfabu desc"),
            {{QStringLiteral("fenlei"), category}}};
}

Statement todayStatement(const QString& today)
{
    // today is made by the program itself ("yyyy-mm-dd"), so it may stand in the text.
    return {QStringLiteral("select * from erweima where wxqfabu like '%") + today
                + QStringLiteral("%' order by wxqfabu desc"),
            {}};
}
