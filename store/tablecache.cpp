#include "store/tablecache.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// What tells us the file was replaced or rewritten since it was opened.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileIdentity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size
            && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileIdentity identityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

struct CheckedFile {
    FileIdentity identity;
    qint64 pageCount = 0;
    qint64 pageSize = 0;
};

QString cannotOpen(const QString& path, const QString& reason)
{
    return QStringLiteral("数据库无法打开：%1（%2）").arg(path, reason);
}

QString damaged(const QString& what)
{
    return QStringLiteral("数据库文件已损坏：%1").arg(what);
}

// libmdb reports a wrong or damaged file by printing to stderr and sometimes by reading past
// the end; checking the header, the size and the catalog page first keeps that from the user.
std::expected<CheckedFile, QString> checkFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return std::unexpected(QStringLiteral("数据库文件不存在：%1").arg(path));
        if (error == EACCES || error == EPERM)
            return std::unexpected(cannotOpen(path, QStringLiteral("没有读取权限")));
        return std::unexpected(cannotOpen(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    struct stat st{};
    unsigned char page[4096];
    const bool statOk = ::fstat(fd, &st) == 0;
    const bool isDirectory = statOk && S_ISDIR(st.st_mode);
    ssize_t got = 0;
    if (statOk && !isDirectory)
        got = ::pread(fd, page, sizeof page, 0);
    ::close(fd);
    if (isDirectory)
        return std::unexpected(cannotOpen(path, QStringLiteral("这是一个文件夹，不是数据库文件")));
    if (!statOk || got < 0)
        return std::unexpected(cannotOpen(path, QStringLiteral("无法读取文件")));

    static const unsigned char magic[4] = {0x00, 0x01, 0x00, 0x00};
    const bool isAccess = got >= 0x20 && std::memcmp(page, magic, 4) == 0
        && (std::memcmp(page + 4, "Standard Jet DB", 16) == 0
            || std::memcmp(page + 4, "Standard ACE DB", 16) == 0);
    if (!isAccess)
        return std::unexpected(cannotOpen(path, QStringLiteral("不是 Access 数据库文件")));
    const unsigned version = page[0x14];
    if (version > MDB_VER_ACCDB_2019)
        return std::unexpected(cannotOpen(path, QStringLiteral("不支持的 Access 版本")));
    const qint64 pageSize = version == MDB_VER_JET3 ? 2048 : 4096;
    // Page 2 holds the catalog's table definition; a file without it cannot list any table.
    unsigned char catalogType = 0;
    const qint64 size = st.st_size;
    if (size >= 3 * pageSize && size % pageSize == 0) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.seek(2 * pageSize))
            file.getChar(reinterpret_cast<char*>(&catalogType));
    }
    if (size < 3 * pageSize || size % pageSize != 0)
        return std::unexpected(cannotOpen(path, QStringLiteral("文件不完整，可能已被截断")));
    if (catalogType != MDB_PAGE_TABLE)
        return std::unexpected(cannotOpen(path, QStringLiteral("文件已损坏：找不到表目录")));
    return CheckedFile{identityOf(st), size / pageSize, pageSize};
}

std::uint32_t readLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

// libmdb trusts a table's usage map, which lists the table's pages: it reads a short one past
// its end, and a reference map naming a page beyond the file makes it exit the process.
bool usageMapIsSound(const MdbTableDef& table, qint64 pageCount)
{
    const unsigned char* map = table.usage_map;
    if (!map || table.map_sz < 5)
        return false;
    if (map[0] != 1)
        return true;  // an inline bitmap; libmdb stops at pages it cannot read
    for (size_t at = 1; at + 4 <= table.map_sz; at += 4) {
        if (readLe32(map + at) >= std::uint64_t(pageCount))
            return false;
    }
    return true;
}

// The catalog's own table, read as mdb_read_catalog will read it.
bool catalogIsSound(MdbHandle* mdb, qint64 pageCount)
{
    MdbCatalogEntry entry{};
    entry.mdb = mdb;
    std::strcpy(entry.object_name, "MSysObjects");
    entry.object_type = MDB_TABLE;
    entry.table_pg = 2;
    std::unique_ptr<MdbTableDef, decltype(&mdb_free_tabledef)> table(mdb_read_table(&entry),
                                                                      &mdb_free_tabledef);
    return table && usageMapIsSound(*table, pageCount);
}

SortKind sortKindOf(int columnType)
{
    switch (columnType) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
    case MDB_COMPLEX:
        return SortKind::Number;
    case MDB_DATETIME:
        return SortKind::DateTime;
    default:
        return SortKind::Text;
    }
}

// Jet 4 text is UTF-16LE, or, after the FF FE mark, runs of one-byte Latin-1 characters and
// two-byte characters separated by 00 bytes. Decoding it here skips libmdb's iconv and its
// bind-size buffer per value.
void appendJet4Text(QString& out, const unsigned char* p, size_t size)
{
    const qsizetype at = out.size();
    out.resize(at + qsizetype(size));  // never more characters than bytes
    char16_t* dst = reinterpret_cast<char16_t*>(out.data()) + at;
    char16_t* const begin = dst;
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool compressed = true;
        size_t i = 2;
        while (i < size) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                *dst++ = p[i++];
            } else if (i + 1 < size) {
                *dst++ = char16_t(p[i] | p[i + 1] << 8);
                i += 2;
            } else {
                break;
            }
        }
    } else {
        for (size_t i = 0; i + 1 < size; i += 2)
            *dst++ = char16_t(p[i] | p[i + 1] << 8);
    }
    out.resize(at + (dst - begin));
}

void appendDateTime(QString& out, const unsigned char* p)
{
    double days;
    std::memcpy(&days, p, sizeof days);
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return;
    // Before 1899-12-30 the whole part counts days back and the fraction is still the time.
    qint64 day = qint64(days);
    qint64 seconds = std::llround(std::fabs(days - double(day)) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    const QDate date = QDate(1899, 12, 30).addDays(day);
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02lld:%02lld:%02lld",
                                date.year(), date.month(), date.day(), seconds / 3600,
                                seconds / 60 % 60, seconds % 60);
    out.append(QLatin1StringView(text, n));
}

} // namespace

struct TableCache::Database {
    std::unique_ptr<MdbHandle, decltype(&mdb_close)> handle{nullptr, &mdb_close};
    FileIdentity identity;
    qint64 pageCount = 0;
    qint64 pageSize = 0;

    std::expected<std::shared_ptr<const TableData>, QString> read(MdbCatalogEntry* entry);

private:
    bool readMemo(const unsigned char* field, int size, std::string& raw);
    void appendText(QString& out, const unsigned char* p, size_t size);

    std::string m_converted;  // Jet 3 text through libmdb's code page conversion
    std::unordered_set<std::uint32_t> m_chainRows;  // rows of the memo chain being read
    // In a sound file every long-value row belongs to one memo, so the memo bytes of a table
    // never exceed the file; rows sharing a chain in a damaged file could otherwise read the
    // same pages again for every row.
    std::uint64_t m_memoBudget = 0;
    bool m_memoBudgetSpent = false;
};

// Memo values are followed through their long-value pages here rather than bound, because
// libmdb cuts a bound memo at its bind size; a bind size large enough for any memo would be
// allocated again for every text value of every row. The raw bytes go into one buffer that
// grows to the longest memo of the table.
bool TableCache::Database::readMemo(const unsigned char* field, int size, std::string& raw)
{
    raw.clear();
    if (size < MDB_MEMO_OVERHEAD)
        return true;
    const std::uint32_t lengthAndFlags = readLe32(field);
    const std::uint32_t length = lengthAndFlags & 0x3FFFFFFFu;
    MdbHandle* mdb = handle.get();
    if (lengthAndFlags & 0x80000000u) {
        raw.assign(reinterpret_cast<const char*>(field) + MDB_MEMO_OVERHEAD, size - MDB_MEMO_OVERHEAD);
        return true;
    }
    // No memo is longer than the file that holds it.
    if (length > std::uint64_t(pageCount) * std::uint64_t(pageSize))
        return false;
    int pageRow = int(readLe32(field + 4));
    void* page = nullptr;
    int offset = 0;
    size_t rowSize = 0;
    if (lengthAndFlags & 0x40000000u) {
        if (std::uint32_t(pageRow) >> 8 >= std::uint64_t(pageCount)
            || mdb_find_pg_row(mdb, pageRow, &page, &offset, &rowSize) != 0)
            return false;
        rowSize = std::min<size_t>(rowSize, length);
        if (rowSize > m_memoBudget) {
            m_memoBudgetSpent = true;
            return false;
        }
        m_memoBudget -= rowSize;
        raw.assign(static_cast<const char*>(page) + offset, rowSize);
        return true;
    }
    if (lengthAndFlags & 0xFF000000u)
        return false;
    // A chain of rows, each starting with the page/row of the next one. A row seen before or
    // one that adds no data means the chain is damaged and would never end.
    m_chainRows.clear();
    while (pageRow != 0 && raw.size() < length) {
        if (std::uint32_t(pageRow) >> 8 >= std::uint64_t(pageCount)
            || !m_chainRows.insert(std::uint32_t(pageRow)).second
            || mdb_find_pg_row(mdb, pageRow, &page, &offset, &rowSize) != 0 || rowSize <= 4)
            return false;
        const auto* row = static_cast<const unsigned char*>(page) + offset;
        pageRow = int(readLe32(row));
        const size_t chunk = std::min<size_t>(rowSize - 4, length - raw.size());
        if (chunk > m_memoBudget) {
            m_memoBudgetSpent = true;
            return false;
        }
        m_memoBudget -= chunk;
        raw.append(reinterpret_cast<const char*>(row) + 4, chunk);
    }
    return true;
}

void TableCache::Database::appendText(QString& out, const unsigned char* p, size_t size)
{
    MdbHandle* mdb = handle.get();
    if (mdb->f->jet_version != MDB_VER_JET3) {
        appendJet4Text(out, p, size);
        return;
    }
    // Jet 3 stores a code page, which libmdb's iconv setup knows.
    m_converted.resize(size * 4 + 1);
    const int n = mdb_unicode2ascii(mdb, reinterpret_cast<const char*>(p), size,
                                    m_converted.data(), m_converted.size());
    out.append(QString::fromUtf8(m_converted.data(), n));
}

std::expected<std::shared_ptr<const TableData>, QString> TableCache::Database::read(MdbCatalogEntry* entry)
{
    const QString name = QString::fromUtf8(entry->object_name);
    const auto unreadable = [&] { return QStringLiteral("数据库无法读取表：%1").arg(name); };
    if (entry->table_pg >= std::uint64_t(pageCount))
        return std::unexpected(unreadable());
    std::unique_ptr<MdbTableDef, decltype(&mdb_free_tabledef)> table(mdb_read_table(entry),
                                                                      &mdb_free_tabledef);
    if (!table || !mdb_read_columns(table.get()))
        return std::unexpected(unreadable());
    if (!usageMapIsSound(*table, pageCount))
        return std::unexpected(damaged(QStringLiteral("表 %1 的页面列表无法读取").arg(name)));
    mdb_rewind_table(table.get());

    auto data = std::make_shared<TableData>();
    data->name = name;
    const int columnCount = int(table->num_cols);
    std::vector<MdbColumn*> columns(columnCount);
    for (int c = 0; c < columnCount; ++c) {
        columns[c] = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
        data->columnNames.append(QString::fromUtf8(columns[c]->name));
        data->sortKinds.push_back(sortKindOf(columns[c]->col_type));
    }
    // The row count comes from the table definition and may be damaged; no page holds more
    // than 255 rows.
    const size_t expectedRows = std::min<std::uint64_t>(table->num_rows, std::uint64_t(pageCount) * 255);
    data->rowTexts.reserve(expectedRows);
    data->cellEnds.reserve(expectedRows * size_t(columnCount));
    m_memoBudget = 2 * std::uint64_t(pageCount) * std::uint64_t(pageSize);
    m_memoBudgetSpent = false;

    MdbHandle* mdb = handle.get();
    std::vector<MdbField> fields(columnCount);
    std::vector<const MdbField*> byColumn(columnCount);
    std::string memo;
    QString row;
    // Nothing is bound: mdb_fetch_row only finds the next live row, and the row is cracked
    // again here, which also tells NULL from empty text (a bound NULL reads as "").
    while (mdb_fetch_row(table.get())) {
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0)
            continue;
        const int cracked = mdb_crack_row(table.get(), start & 0x1FFF, size, fields.data());
        if (cracked < 0)
            continue;
        std::fill(byColumn.begin(), byColumn.end(), nullptr);
        for (int f = 0; f < std::min(cracked, columnCount); ++f) {
            if (fields[f].colnum >= 0 && fields[f].colnum < columnCount)
                byColumn[fields[f].colnum] = &fields[f];
        }
        row.resize(0);
        for (int c = 0; c < columnCount; ++c) {
            const MdbField* field = byColumn[c];
            const int type = columns[c]->col_type;
            bool isNull = !field || (field->is_null && type != MDB_BOOL);
            if (!isNull) {
                const auto* p = mdb->pg_buf + field->start;
                const int fieldSize = field->siz;
                switch (type) {
                case MDB_BOOL:
                    // A Yes/No value lives in the null bit: set means Yes.
                    row.append(field->is_null ? QStringView(u"False") : QStringView(u"True"));
                    break;
                case MDB_BYTE:
                    row.append(QString::number(p[0]));
                    break;
                case MDB_INT:
                    row.append(QString::number(std::int16_t(p[0] | p[1] << 8)));
                    break;
                case MDB_LONGINT:
                    row.append(QString::number(std::int32_t(readLe32(p))));
                    break;
                case MDB_DATETIME:
                    appendDateTime(row, p);
                    break;
                case MDB_TEXT:
                    appendText(row, p, size_t(std::max(fieldSize, 0)));
                    break;
                case MDB_MEMO:
                    if (readMemo(p, fieldSize, memo))
                        appendText(row, reinterpret_cast<const unsigned char*>(memo.data()), memo.size());
                    break;
                case MDB_OLE:
                    break;  // binary objects have no text form
                default: {
                    char* text = type == MDB_NUMERIC
                        ? mdb_numeric_to_string(mdb, field->start, columns[c]->col_scale, columns[c]->col_prec)
                        : mdb_col_to_string(mdb, mdb->pg_buf, field->start, type, fieldSize);
                    if (text) {
                        row.append(QString::fromUtf8(text));
                        g_free(text);
                    }
                    break;
                }
                }
            }
            data->cellEnds.push_back(std::uint32_t(row.size()) | (isNull ? TableData::NullBit : 0));
        }
        data->rowTexts.emplace_back(row.constData(), row.size());
        if (m_memoBudgetSpent)
            return std::unexpected(damaged(QStringLiteral("表 %1 的长文本数据互相重叠").arg(name)));
    }
    data->rowTexts.shrink_to_fit();
    data->cellEnds.shrink_to_fit();
    return data;
}

TableCache::TableCache(QString path) : m_path(std::move(path)) {}

TableCache::~TableCache() = default;

std::expected<std::unique_ptr<TableCache>, QString> TableCache::open(const QString& path)
{
    std::unique_ptr<TableCache> cache(new TableCache(path));
    if (auto opened = cache->reopenIfChanged(); !opened)
        return std::unexpected(opened.error());
    return cache;
}

std::expected<void, QString> TableCache::reopenIfChanged()
{
    if (m_database) {
        struct stat st{};
        const QByteArray native = QFile::encodeName(m_path);
        if (::stat(native.constData(), &st) == 0 && identityOf(st) == m_database->identity)
            return {};
    }
    m_tables.clear();
    m_database.reset();

    auto checked = checkFile(m_path);
    if (!checked)
        return std::unexpected(checked.error());
    auto database = std::make_unique<Database>();
    database->identity = checked->identity;
    database->pageCount = checked->pageCount;
    database->pageSize = checked->pageSize;
    database->handle.reset(mdb_open(QFile::encodeName(m_path).constData(), MDB_NOFLAGS));
    if (!database->handle)
        return std::unexpected(cannotOpen(m_path, QStringLiteral("无法读取文件")));
    if (!catalogIsSound(database->handle.get(), database->pageCount)
        || !mdb_read_catalog(database->handle.get(), MDB_TABLE))
        return std::unexpected(cannotOpen(m_path, QStringLiteral("文件已损坏：表目录无法读取")));
    m_database = std::move(database);
    return {};
}

std::expected<std::shared_ptr<const TableData>, QString> TableCache::table(const QString& name)
{
    std::lock_guard lock(m_mutex);
    if (auto current = reopenIfChanged(); !current)
        return std::unexpected(current.error());
    for (const auto& cached : m_tables) {
        if (cached->name.compare(name, Qt::CaseInsensitive) == 0)
            return cached;
    }
    MdbHandle* mdb = m_database->handle.get();
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE
            || QString::fromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        std::expected<std::shared_ptr<const TableData>, QString> data;
        try {
            data = m_database->read(entry);
        } catch (const std::bad_alloc&) {
            // Counts and lengths in a damaged file can ask for more than any sound file needs.
            data = std::unexpected(damaged(QStringLiteral("表 %1 的数据大小不合理").arg(name)));
        } catch (const std::length_error&) {
            data = std::unexpected(damaged(QStringLiteral("表 %1 的数据大小不合理").arg(name)));
        }
        if (data)
            m_tables.push_back(*data);
        return data;
    }
    return std::unexpected(QStringLiteral("数据库中没有表：%1").arg(name));
}

std::expected<QStringList, QString> TableCache::tableNames()
{
    std::lock_guard lock(m_mutex);
    if (auto current = reopenIfChanged(); !current)
        return std::unexpected(current.error());
    QStringList names;
    MdbHandle* mdb = m_database->handle.get();
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names.append(QString::fromUtf8(entry->object_name));
    }
    return names;
}

} // namespace store
