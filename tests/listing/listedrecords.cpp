#include "tests/listing/listedrecords.h"

#include "store/connection.h"
#include "store/query.h"

std::expected<std::shared_ptr<const ListingRecords>, QString>
listedRecords(const QString& path, const std::vector<ErweimaRecord>& records,
              const Statement& statement, bool keepsColumns)
{
    if (const QString written = writeErweimaDb(path, records); !written.isEmpty())
        return std::unexpected(written);
    // The records keep the table they were read from; the query may go.
    store::Connection connection;
    connection.setConnectionString(store::connectionStringFor(path));
    connection.setKeepsColumns(keepsColumns);
    store::Query query(connection);
    if (auto opened = openStatement(query, statement); !opened)
        return std::unexpected(opened.error());
    return ListingRecords::make(query.snapshot(), query.resultRows());
}

QStringList textsOf(const ListingRecords& records, int subItem)
{
    QStringList texts;
    for (int n = 0; n < records.count(); ++n)
        texts << records.text(n, subItem);
    return texts;
}
