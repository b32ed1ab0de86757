/*
 * Keeps one database file open and hands out its tables, reading each on first request and sharing
 * it afterwards. Every request takes the lock, checks whether the file has changed, and only then
 * looks among the cached tables or reads the table through the catalog. A changed file drops the
 * handle and the cached tables together, so the two belong to the same state of the file. Reader
 * errors are turned into messages for the user on the way out.
 */
#include "store/tablecache.h"

#include <QFile>

#include <new>

namespace store {

namespace {

// Both values go in with a single arg call, so a path that itself contains %2 is not expanded.
QString cannotOpen(const QString& path, const QString& reason)
{
    return QStringLiteral("数据库无法打开：%1（%2）").arg(path, reason);
}

// Damage found on opening reads as damage found later: "数据库文件已损坏：…".
QString damaged(const QString& path, const QString& what)
{
    return QStringLiteral("数据库文件已损坏：%1（%2）").arg(path, what);
}

// Sorts the reader's errors into three messages: file missing, cannot be opened, or damaged. The
// return after the switch catches a kind without a case of its own.
QString openError(const QString& path, const jet4::Error& e)
{
    using Kind = jet4::Error::Kind;
    switch (e.kind) {
    case Kind::Missing:
        return QStringLiteral("数据库文件不存在：%1").arg(path);
    case Kind::NoPermission:
        return cannotOpen(path, QStringLiteral("没有读取权限"));
    case Kind::IsDirectory:
        return cannotOpen(path, QStringLiteral("这是一个文件夹，不是数据库文件"));
    case Kind::Io:
        return cannotOpen(path, e.detail.empty() ? QStringLiteral("无法读取文件")
                                                 : QString::fromLocal8Bit(e.detail));
    case Kind::NotAccess:
        return cannotOpen(path, QStringLiteral("不是 Access 数据库文件"));
    case Kind::Unsupported:
        return cannotOpen(path, QStringLiteral("不支持的 Access 版本"));
    case Kind::Truncated:
        return cannotOpen(path, QStringLiteral("文件不完整，可能已被截断"));
    case Kind::NoCatalog:
        return damaged(path, QStringLiteral("找不到表目录"));
    case Kind::BadCatalog:
    case Kind::Damaged:
    case Kind::NoSuchTable:
        return damaged(path, QStringLiteral("表目录无法读取"));
    }
    return cannotOpen(path, QStringLiteral("无法读取文件"));
}

} // namespace

TableCache::TableCache(QString path, bool keepsColumns)
    : m_path(std::move(path)), m_keepsColumns(keepsColumns)
{}

TableCache::~TableCache() = default;

std::expected<std::unique_ptr<TableCache>, QString> TableCache::open(const QString& path,
                                                                     bool keepsColumns)
{
    // The constructor is private, which rules out make_unique. No lock is needed yet, as no other
    // thread can know this object.
    std::unique_ptr<TableCache> cache(new TableCache(path, keepsColumns));
    if (auto opened = cache->reopenIfChanged(); !opened)
        return std::unexpected(opened.error());
    return cache;
}

// Must run under m_mutex once the cache is shared, because it replaces both the handle and the
// table list.
std::expected<void, QString> TableCache::reopenIfChanged()
{
    const std::string native = QFile::encodeName(m_path).toStdString();
    if (m_database) {
        // If the identity cannot be read, for instance because the file is gone, control falls
        // through to the open below, which supplies the error message.
        const auto now = jet4::identityOf(native);
        if (now && *now == m_database->file().identity())
            return {};
    }
    // Cleared before the new open is tried. If that fails, m_database stays null, so the next call
    // tries again and no stale table is served.
    m_tables.clear();
    m_database.reset();
    auto database = jet4::Database::open(native);
    if (!database)
        return std::unexpected(openError(m_path, database.error()));
    m_database = std::move(*database);
    return {};
}

std::expected<std::shared_ptr<const TableData>, QString> TableCache::table(const QString& name,
                                                                           const QStringList& keep)
{
    // Held during the read as well, so a second thread asking for the same table waits and then
    // finds it cached.
    std::lock_guard lock(m_mutex);
    if (auto current = reopenIfChanged(); !current)
        return std::unexpected(current.error());
    for (const auto& cached : m_tables) {
        // A cached table is returned as it is; keep has no effect on it.
        if (cached->name.compare(name, Qt::CaseInsensitive) == 0)
            return cached;
    }
    const std::uint16_t codePage = m_database->file().codePage();
    for (const jet4::CatalogEntry& entry : m_database->tables()) {
        const QString entryName = decodeStoredText(entry.name, codePage);
        if (entryName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        jet4::Database::FoundColumns found;
        found.choose = [&](const std::vector<jet4::Column>& columns) {
            std::vector<int> chosen;
            // With m_keepsColumns off the loop does not run and no column is chosen.
            for (size_t c = 0; m_keepsColumns && c < columns.size(); ++c) {
                if (keep.contains(decodeStoredText(columns[c].name, codePage), Qt::CaseInsensitive))
                    chosen.push_back(int(c));
            }
            return chosen;
        };
        // The store's memory policy: a column whose cells would take more than its share of
        // the file is dropped while the rows are found; it is read when needed instead.
        const jet4::PageFile& file = m_database->file();
        const double fileBytes = double(file.pageCount()) * file.pageSize();
        const double share = TableData::KeptShareOfFile * fileBytes;
        found.keepColumn = [share](const jet4::Database::FoundColumns::Growth& growth) {
            return growth.projectedBytes <= share;
        };
        auto read = m_database->readTable(entry, &found);
        if (!read)
            return std::unexpected(tableError(read.error()));
        // Carries the name as the catalog spells it, not as the caller typed it.
        auto data = std::make_shared<const TableData>(entryName, std::move(*read), m_keepsColumns,
                                                      std::move(found));
        // Reached only after a successful read, so a failed one is tried afresh on the next
        // request.
        m_tables.push_back(data);
        return data;
    }
    return std::unexpected(QStringLiteral("数据库中没有表：%1").arg(name));
}

} // namespace store
