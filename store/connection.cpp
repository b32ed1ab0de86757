/*
 * Reads and writes OLE DB connection strings and opens the database file that one names. Setting a
 * string just stores it; it is parsed when the connection is opened, so its errors appear there.
 * The connection counts as open exactly while it holds a table cache, and each close drops the
 * cache and raises the generation, even if nothing was open.
 */
#include "store/connection.h"

#include "store/tablecache.h"

#include <QDir>

namespace store {

namespace {

QString badString(const QString& reason)
{
    return QStringLiteral("数据库连接字符串无效：%1").arg(reason);
}

} // namespace

std::expected<ConnectionSettings, QString> parseConnectionString(const QString& text)
{
    ConnectionSettings settings;
    bool haveProvider = false;
    bool haveSource = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype equals = text.indexOf(u'=', i);
        const qsizetype semicolon = text.indexOf(u';', i);
        // No '=' comes before the next ';' or the end. Blank items, as after a trailing ';', are
        // skipped, and other text is an error.
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            const QString item = text.mid(i, (semicolon < 0 ? n : semicolon) - i).trimmed();
            if (!item.isEmpty())
                return std::unexpected(
                    badString(QStringLiteral("“%1”不是“名称=值”的形式").arg(item)));
            i = semicolon < 0 ? n : semicolon + 1;
            continue;
        }
        // simplified() also shrinks blanks inside the key, so Data Source matches when several
        // spaces part its words.
        const QString key = text.mid(i, equals - i).simplified();
        if (key.isEmpty())
            return std::unexpected(
                badString(QStringLiteral("第 %1 个字符处缺少名称").arg(equals + 1)));
        i = equals + 1;
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    // A doubled quote stands for one quote character and does not end the value:
                    // 'a''b' reads as a'b.
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                return std::unexpected(badString(QStringLiteral("%1 的值缺少结束引号").arg(key)));
            while (i < n && text[i].isSpace())
                ++i;
            if (i < n && text[i] != u';')
                return std::unexpected(badString(QStringLiteral("%1 的引号后有多余内容").arg(key)));
        } else {
            const qsizetype end = text.indexOf(u';', i);
            value = text.mid(i, (end < 0 ? n : end) - i).trimmed();
            i = end < 0 ? n : end;
        }
        // At the end of the text this makes i equal to n + 1, which is why the loop tests i < n.
        ++i; // past ';'
        if (key.compare(u"Provider", Qt::CaseInsensitive) == 0) {
            // When a key is repeated, the last value wins.
            settings.provider = value;
            haveProvider = true;
        } else if (key.compare(u"Data Source", Qt::CaseInsensitive) == 0) {
            settings.dataSource = value;
            haveSource = true;
        }
    }
    if (!haveProvider)
        return std::unexpected(badString(QStringLiteral("缺少 Provider")));
    if (settings.provider.compare(u"Microsoft.Jet.OLEDB.4.0", Qt::CaseInsensitive) != 0)
        return std::unexpected(
            badString(QStringLiteral("不支持的提供程序“%1”，应为 Microsoft.Jet.OLEDB.4.0")
                          .arg(settings.provider)));
    if (!haveSource || settings.dataSource.isEmpty())
        return std::unexpected(badString(QStringLiteral("缺少 Data Source（数据库文件路径）")));
    return settings;
}

namespace {

// A connection string value as OLE DB writes it: bare when it can be, else in double quotes, or
// in single quotes when it holds a double quote, doubling the enclosing quote inside.
QString connectionStringValue(const QString& value)
{
    const bool hasDouble = value.contains(u'"');
    const bool hasSingle = value.contains(u'\'');
    // The size comparison finds blanks at either end, which the parser would trim from a bare
    // value.
    const bool plain =
        !hasDouble && !hasSingle && !value.contains(u';') && value.trimmed().size() == value.size();
    if (plain)
        return value;
    // Single quotes are used just when the value holds double quotes alone, so nothing needs
    // doubling then. With both kinds, a"b'c is written "a""b'c".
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

Connection::Connection() = default;

// Defined here, where TableCache is a complete type, because the unique_ptr member must be able to
// delete it.
Connection::~Connection() = default;

void Connection::setConnectionString(const QString& connectionString)
{
    // Closes first, so tables of the old file are never served under the new string.
    close();
    m_connectionString = connectionString;
    m_dataSource.clear();
}

std::expected<void, QString> Connection::open()
{
    // Opening again while open succeeds at once, without parsing the string or reopening the file.
    if (m_tables)
        return {};
    auto settings = parseConnectionString(m_connectionString);
    if (!settings)
        return std::unexpected(settings.error());
    // Set before the file is opened, so dataSource() names the path even if opening it fails.
    m_dataSource = settings->dataSource;
    // A relative Data Source names a file in the current directory, as the Jet provider has it.
    auto tables = TableCache::open(QDir::current().absoluteFilePath(m_dataSource), m_keepsColumns);
    if (!tables)
        return std::unexpected(tables.error());
    // Stored last, so a failed attempt leaves the connection closed and open() can be called
    // again.
    m_tables = std::move(*tables);
    return {};
}

void Connection::close()
{
    m_tables.reset();
    ++m_generation;
}

bool Connection::isOpen() const
{
    return m_tables != nullptr;
}

} // namespace store
