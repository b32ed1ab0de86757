#pragma once

#include "store/query.h"

#include <QString>

#include <expected>
#include <utility>
#include <vector>

// A statement for the record store with its bound parameters.
struct Statement {
    QString sql;
    std::vector<std::pair<QString, QString>> parameters;
};

// Closes query and opens statement on it with its parameters bound; the store's error if not.
// firstRows: see store::Query::open.
std::expected<void, QString> openStatement(store::Query& query, const Statement& statement,
                                           const store::Query::FirstRows& firstRows = {});

// Rows whose category, title or city contains keyword (LIKE "%keyword%", so % and _ keep their
// LIKE meaning), newest first.
Statement keywordStatement(const QString& keyword);

// Rows of one category, newest first. The category is bound, never pasted into the text.
Statement categoryStatement(const QString& category);

// Rows whose publish time contains today ("yyyy-mm-dd"), newest first.
Statement todayStatement(const QString& today);
