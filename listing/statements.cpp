#include "listing/statements.h"

#include "store/query.h"

std::expected<void, QString> openStatement(store::Query& query, const Statement& statement)
{
    query.close();
    query.clearSql();
    query.setSql(statement.sql);
    for (const auto& [name, value] : statement.parameters)
        query.setParameter(name, value);
    return query.open();
}

Statement keywordStatement(const QString& keyword)
{
    return {QStringLiteral("select * from erweima where wxqlist like :ci or wxqjianjie like :ci "
                           "or wxqcity like :ci order by wxqfabu desc"),
            {{QStringLiteral("ci"), QLatin1Char('%') + keyword + QLatin1Char('%')}}};
}

Statement categoryStatement(const QString& category)
{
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

namespace {

// A connection string value as OLE DB writes it: bare when it can be, else in double quotes, or
// in single quotes when it holds a double quote, doubling the enclosing quote inside.
QString connectionStringValue(const QString& value)
{
    const bool hasDouble = value.contains(u'"');
    const bool hasSingle = value.contains(u'\'');
    const bool plain = !hasDouble && !hasSingle && !value.contains(u';')
                       && value.trimmed().size() == value.size();
    if (plain)
        return value;
    const QChar quote = hasDouble && !hasSingle ? u'\'' : u'"';
    QString quoted = value;
    quoted.replace(quote, QString(2, quote));
    return quote + quoted + quote;
}

} // namespace

QString connectionStringFor(const QString& path)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=")
           + connectionStringValue(path) + QStringLiteral(";Persist Security Info=False");
}
