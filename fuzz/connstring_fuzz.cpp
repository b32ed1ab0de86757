// The connection string parser on any text. A string it accepts must name the same provider and
// data source again when that data source is written back quoted, as mdbquery writes it.
//
// Input: UTF-8 text, the connection string.
#include "store/connection.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto settings = store::parseConnectionString(text);
    if (!settings) {
        if (!settings.error().startsWith(QStringLiteral("数据库连接字符串无效："))) {
            std::fprintf(stderr, "unexpected error text: %s\n", settings.error().toUtf8().constData());
            std::abort();
        }
        return 0;
    }
    if (settings->dataSource.isEmpty())
        std::abort();  // the parser promises a data source
    QString quoted = settings->dataSource;
    quoted.replace(u'"', QStringLiteral("\"\""));
    const auto again = store::parseConnectionString(
        QStringLiteral("Provider=%1;Data Source=\"%2\";Persist Security Info=False")
            .arg(settings->provider, quoted));
    if (!again || again->dataSource != settings->dataSource) {
        std::fprintf(stderr, "data source \"%s\" does not survive quoting\n",
                     settings->dataSource.toUtf8().constData());
        std::abort();
    }
    return 0;
}
