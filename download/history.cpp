#include "download/history.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace {

// "QUNM": tells our history from any other SQLite file put in its place.
constexpr int kApplicationId = 0x51554E4D;
constexpr int kSchemaVersion = 1;
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// One row per code; last_folder is the latest batch that met it, so a batch counts once.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS codes(
    code TEXT PRIMARY KEY NOT NULL,
    folder TEXT NOT NULL,
    file INTEGER NOT NULL,
    title TEXT NOT NULL,
    category TEXT NOT NULL,
    published TEXT NOT NULL,
    saved_at TEXT NOT NULL,
    met_again INTEGER NOT NULL DEFAULT 0,
    last_folder TEXT NOT NULL
) WITHOUT ROWID;
)sql";

bool isDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

HistoryError errorOf(sqlite3* db, int code)
{
    return {isDamage(code),
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code))};
}

// The one integer a pragma or count query gives.
std::expected<qint64, int> queryInt(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return std::unexpected(rc);
    rc = sqlite3_step(statement);
    const qint64 value = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return std::unexpected(rc);
    return value;
}

void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// Resets a statement when the call that used it is over, whatever its outcome.
struct Reset {
    sqlite3_stmt* statement;
    ~Reset()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

// The table's CREATE statement as SQLite keeps it in sqlite_master.
std::expected<QByteArray, int> schemaOf(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'codes'", -1,
                                &statement, nullptr);
    if (rc != SQLITE_OK)
        return std::unexpected(rc);
    rc = sqlite3_step(statement);
    QByteArray sql;
    if (rc == SQLITE_ROW)
        sql = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                         sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return std::unexpected(rc);
    return sql;
}

// What a history of ours keeps there: the statement, run once on a database in memory.
const QByteArray& expectedSchema()
{
    static const QByteArray schema = [] {
        sqlite3* db = nullptr;
        QByteArray sql;
        if (sqlite3_open(":memory:", &db) == SQLITE_OK
            && sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK)
            sql = schemaOf(db).value_or(QByteArray());
        sqlite3_close(db);
        return sql;
    }();
    return schema;
}

// Creates the table in a new file, or checks that a file holding tables is a history of ours.
// Only reads a file that holds tables: one that is not ours is set aside as it was.
std::expected<void, HistoryError> ensureSchema(sqlite3* db)
{
    const auto tables = queryInt(db, "SELECT count(*) FROM sqlite_master");
    const auto application = queryInt(db, "PRAGMA application_id");
    const auto version = queryInt(db, "PRAGMA user_version");
    for (const auto& value : {tables, application, version}) {
        if (!value)
            return std::unexpected(errorOf(db, value.error()));
    }
    if (*tables == 0) {
        // IF NOT EXISTS: another batch may be creating the same file at the same moment.
        const QByteArray create = QByteArray("BEGIN IMMEDIATE;") + kSchema
                                  + "PRAGMA application_id=" + QByteArray::number(kApplicationId)
                                  + ";PRAGMA user_version=" + QByteArray::number(kSchemaVersion)
                                  + ";COMMIT;";
        if (const int rc = sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
            rc != SQLITE_OK) {
            HistoryError error = errorOf(db, rc);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return std::unexpected(error);
        }
        return {};
    }
    const HistoryError notOurs{true, QStringLiteral("不是本程序的下载记录")};
    if (*application != kApplicationId)
        return std::unexpected(notOurs);
    if (*version != kSchemaVersion)
        return std::unexpected(
            HistoryError{false, QStringLiteral("记录格式版本 %1 不受支持").arg(*version)});
    // Our id over other tables, indexes or a changed table (another key collation, say) is not
    // a history of ours either.
    const auto others = queryInt(db, "SELECT count(*) FROM sqlite_master WHERE NOT "
                                     "(type = 'table' AND name = 'codes')");
    if (!others)
        return std::unexpected(errorOf(db, others.error()));
    const auto table = schemaOf(db);
    if (!table)
        return std::unexpected(errorOf(db, table.error()));
    if (*others != 0 || *table != expectedSchema())
        return std::unexpected(notOurs);
    return {};
}

std::filesystem::path toFs(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Whether the file at path, when there is one, starts as an SQLite file does. Checked before
// SQLite opens it: closing a connection to a file that is not a database may delete the log
// beside it, which belongs to the file that is set aside.
bool looksLikeDatabase(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return true; // missing or new: SQLite says what is wrong, or makes it
    return file.read(16) == QByteArrayView("SQLite format 3\0", 16);
}

} // namespace

std::expected<std::unique_ptr<History>, HistoryError>
History::open(const QString& path, std::chrono::milliseconds busyWait)
{
    if (!looksLikeDatabase(path))
        return std::unexpected(
            HistoryError{true, QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB))});
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned at once, so every way out below closes it.
    std::unique_ptr<History> history(new History(db));
    if (rc != SQLITE_OK)
        return std::unexpected(errorOf(db, rc));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, int(busyWait.count()));
    // A file put in the history's place runs none of its own code: no triggers or views, no
    // functions from its schema, and no writes to SQLite's own tables.
    for (const auto& [option, value] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                                        {SQLITE_DBCONFIG_ENABLE_VIEW, 0}}) {
        if (const int crc = sqlite3_db_config(db, option, value, nullptr); crc != SQLITE_OK)
            return std::unexpected(errorOf(db, crc));
    }
    // A file SQLite could open only for reading would fail at the first row; said at once.
    if (sqlite3_db_readonly(db, "main") == 1)
        return std::unexpected(
            HistoryError{false, QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY))});
    if (auto schema = ensureSchema(db); !schema)
        return std::unexpected(schema.error());
    // WAL: readers never wait for a writer, and a commit needs no sync of its own (NORMAL): a
    // killed program keeps every committed row; only a power cut may lose the last few.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        if (const int prc = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr); prc != SQLITE_OK)
            return std::unexpected(errorOf(db, prc));
    }
    if (auto prepared = history->prepare(); !prepared)
        return std::unexpected(prepared.error());
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) == 0) {
        history->m_device = std::uint64_t(file.st_dev);
        history->m_inode = std::uint64_t(file.st_ino);
    }
    return history;
}

bool History::stillAt(const QString& path) const
{
    struct stat file {};
    return ::stat(QFile::encodeName(path).constData(), &file) == 0
           && std::uint64_t(file.st_dev) == m_device && std::uint64_t(file.st_ino) == m_inode;
}

History::~History()
{
    for (sqlite3_stmt* statement : {m_find, m_insert, m_meet})
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

HistoryError History::lastError() const
{
    return errorOf(m_db, sqlite3_extended_errcode(m_db));
}

std::expected<void, HistoryError> History::prepare()
{
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&m_find, "SELECT folder, file, saved_at, last_folder, title, category, published, "
                  "met_again FROM codes WHERE code = ?1"},
        {&m_insert, "INSERT INTO codes(code, folder, file, title, category, published, saved_at, "
                    "last_folder) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?2)"},
        {&m_meet, "UPDATE codes SET met_again = met_again + 1, last_folder = ?2 WHERE code = ?1"},
    };
    for (const auto& [statement, sql] : statements) {
        if (const int rc =
                sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
            rc != SQLITE_OK) {
            HistoryError error = errorOf(m_db, rc);
            // Our application id over tables not ours: the file is not a history either.
            error.damaged = error.damaged || (rc & 0xff) == SQLITE_ERROR;
            return std::unexpected(error);
        }
    }
    return {};
}

std::expected<std::optional<History::Entry>, HistoryError> History::find(const QString& code)
{
    const Reset reset{m_find};
    bindText(m_find, 1, code);
    const int rc = sqlite3_step(m_find);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        return std::unexpected(lastError());
    Entry entry;
    entry.save.folder = columnText(m_find, 0);
    entry.save.file = sqlite3_column_int(m_find, 1);
    entry.save.savedAt = QDateTime::fromString(columnText(m_find, 2), kTimeFormat);
    entry.lastFolder = columnText(m_find, 3);
    entry.title = columnText(m_find, 4);
    entry.category = columnText(m_find, 5);
    entry.published = columnText(m_find, 6);
    entry.metAgain = sqlite3_column_int(m_find, 7);
    return entry;
}

std::expected<std::optional<FirstSave>, HistoryError> History::record(const SavedCode& saved)
{
    // IMMEDIATE: the write lock is taken (or waited for) before the look-up, so two batches
    // never both find a code missing and both claim it.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(lastError());
    const auto outcome = [&]() -> std::expected<std::optional<FirstSave>, HistoryError> {
        const auto found = find(saved.code);
        if (!found)
            return std::unexpected(found.error());
        // A code this very batch saved first is its own, not an earlier batch's.
        if (*found && (*found)->save.folder == saved.save.folder)
            return std::nullopt;
        if (*found && (*found)->lastFolder == saved.save.folder)
            return (*found)->save; // this batch has been counted already
        sqlite3_stmt* change = *found ? m_meet : m_insert;
        const Reset reset{change};
        bindText(change, 1, saved.code);
        bindText(change, 2, saved.save.folder);
        if (!*found) {
            sqlite3_bind_int(change, 3, saved.save.file);
            bindText(change, 4, saved.title);
            bindText(change, 5, saved.category);
            bindText(change, 6, saved.published);
            bindText(change, 7, saved.save.savedAt.toString(kTimeFormat));
        }
        if (sqlite3_step(change) != SQLITE_DONE)
            return std::unexpected(lastError());
        return *found ? std::optional((*found)->save) : std::nullopt;
    }();
    if (!outcome) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return outcome;
    }
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const HistoryError error = lastError();
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::unexpected(error);
    }
    return outcome;
}

std::expected<QString, QString> setHistoryAside(const QString& path, const QDateTime& now)
{
    const QString base =
        path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = base;
    for (int n = 2; QFile::exists(aside) || QFile::exists(aside + QStringLiteral("-wal")); ++n)
        aside = QStringLiteral("%1 (%2)").arg(base).arg(n);
    std::error_code ec;
    std::filesystem::rename(toFs(path), toFs(aside), ec);
    if (ec)
        return std::unexpected(QString::fromStdString(ec.message()));
    // The log and its index belong to the damaged file: left in place, they would be read
    // into the fresh one.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFile::exists(companion))
            std::filesystem::rename(toFs(companion), toFs(aside + QLatin1String(suffix)), ec);
    }
    return aside;
}

BatchHistory::BatchHistory(QString path, std::chrono::milliseconds busyWait)
    : m_path(std::move(path)), m_busyWait(busyWait)
{
    openHistory();
}

BatchHistory::~BatchHistory() = default;

void BatchHistory::openHistory()
{
    auto opened = History::open(m_path, m_busyWait);
    if (opened)
        m_history = std::move(*opened);
    else if (opened.error().damaged)
        startAfresh(opened.error());
    else
        fail(opened.error());
}

void BatchHistory::startAfresh(const HistoryError& damage)
{
    const bool replaced = m_history && !m_history->stillAt(m_path);
    m_history.reset();
    if (replaced) {
        openHistory(); // another batch set the damaged file aside; its fresh one is there
        return;
    }
    // Once a batch: a file that is damaged again at once is not set aside twice.
    if (!m_setAside.isEmpty()) {
        fail(damage);
        return;
    }
    const auto aside = setHistoryAside(m_path, QDateTime::currentDateTime());
    if (!aside) {
        fail({false, damage.reason + QStringLiteral("，且无法改名：") + aside.error()});
        return;
    }
    m_setAside = *aside;
    openHistory();
}

void BatchHistory::fail(const HistoryError& error)
{
    m_history.reset();
    if (m_failure.isEmpty())
        m_failure = error.reason;
}

std::optional<FirstSave> BatchHistory::meet(const SavedCode& saved)
{
    // Rows go to the file at the history's path, not to one another batch has set aside.
    if (m_history && !m_history->stillAt(m_path)) {
        m_history.reset();
        openHistory();
    }
    if (!m_history)
        return std::nullopt;
    auto met = m_history->record(saved);
    if (!met && met.error().damaged && m_setAside.isEmpty()) {
        // Damage found under the rows: the file goes aside and the row is recorded afresh.
        startAfresh(met.error());
        if (!m_history)
            return std::nullopt;
        met = m_history->record(saved);
    }
    if (!met) {
        fail(met.error());
        return std::nullopt;
    }
    return *met;
}

QString BatchHistory::notice() const
{
    QStringList parts;
    if (!m_setAside.isEmpty())
        parts << QStringLiteral("下载记录“%1”已损坏，已改名为“%2”保留，并重新开始记录")
                     .arg(QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(m_setAside));
    if (!m_failure.isEmpty())
        parts << QStringLiteral("下载记录“%1”无法使用：%2；本批的状态只与本批比较")
                     .arg(QDir::toNativeSeparators(m_path), m_failure);
    return parts.join(QLatin1Char('\n'));
}
