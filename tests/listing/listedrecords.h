#pragma once

#include "listing/listingrecords.h"
#include "listing/statements.h"
#include "tests/support/erweimafixture.h"

#include <QString>

#include <expected>
#include <memory>
#include <vector>

// Writes records into a new Access file at path with our writer and lists them as a listing
// does: the records of the result of statement, by default every row, newest first. With
// keepsColumns false the table keeps nothing in memory, and every text is read from the file.
std::expected<std::shared_ptr<const ListingRecords>, QString>
listedRecords(const QString& path, const std::vector<ErweimaRecord>& records,
              const Statement& statement = keywordStatement(QString()), bool keepsColumns = true);

// The text of every record at subItem, by number.
QStringList textsOf(const ListingRecords& records, int subItem);
