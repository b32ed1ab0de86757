// The connection string parser on any text. The data source of a string it accepts must come
// back whole from the connection string the program writes for it.
//
// Input: UTF-8 text, the connection string.
#include "store/connection.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto settings = store::parseConnectionString(text);
    if (!settings) {
        if (!settings.error().startsWith(QStringLiteral("数据库连接字符串无效："))) {
            std::fprintf(stderr, "unexpected error text: %s\n",
                         settings.error().toUtf8().constData());
            std::abort();
        }
        return 0;
    }
    if (settings->dataSource.isEmpty())
        std::abort(); // the parser promises a data source
    // The program's own string for that path must give the path back whole.
    const auto again =
        store::parseConnectionString(store::connectionStringFor(settings->dataSource));
    if (!again || again->dataSource != settings->dataSource) {
        std::fprintf(stderr, "data source \"%s\" does not survive quoting\n",
                     settings->dataSource.toUtf8().constData());
        std::abort();
    }
    return 0;
}
