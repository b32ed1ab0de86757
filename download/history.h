#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// Where and when a QR code was first saved: the batch folder's name ("12-14 22.23.32") and the
// image's number in it (5: 5.jpg).
struct FirstSave {
    QString folder;
    int file = 0;
    QDateTime savedAt;
};

// A code a batch has just saved, with the row it came from.
struct SavedCode {
    QString code;
    FirstSave save;
    QString title;
    QString category;
    QString published;
};

// How long a batch waits for another batch that holds the history before it gives up on it.
inline constexpr std::chrono::milliseconds kHistoryBusyWait{3000};

// Why the history could not be used. damaged: the file is not a history of ours (not a
// database, a damaged one, another program's); it may be set aside and a fresh one started.
struct HistoryError {
    bool damaged = false;
    QString reason;
};

// The codes earlier batches saved, in an SQLite file of its own (Files/history.sqlite). It is in
// WAL mode with a busy timeout, and every record() is one transaction, so several batches (of
// one window or of several programs) share it, and a batch stopped or killed keeps every row it
// recorded. One object per thread; objects on other threads and in other processes may use the
// same file at once.
class History {
public:
    // Opens the history at path, creating it when it is missing. Opening never reads the codes,
    // so it takes the same time however many the file holds.
    static std::expected<std::unique_ptr<History>, HistoryError>
    open(const QString& path, std::chrono::milliseconds busyWait = kHistoryBusyWait);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // In one transaction: when an earlier batch (one of another folder) saved saved.code, counts
    // this batch as having met it again and returns that first save; else records saved as the
    // code's first save (a later call for the same code and folder finds it and counts nothing).
    std::expected<std::optional<FirstSave>, HistoryError> record(const SavedCode& saved);

    // The code's record: first save, the latest batch that met it and how many later batches
    // did. Not a transaction of its own.
    struct Entry {
        FirstSave save;
        QString lastFolder;
        QString title;
        QString category;
        QString published;
        int metAgain = 0;
    };
    std::expected<std::optional<Entry>, HistoryError> find(const QString& code);

    // Whether path still names the file this history opened: another batch may have set it
    // aside and started a fresh one there.
    bool stillAt(const QString& path) const;

private:
    explicit History(sqlite3* db) : m_db(db) {}
    std::expected<void, HistoryError> prepare();
    HistoryError lastError() const;

    sqlite3* m_db;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    sqlite3_stmt* m_find = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_meet = nullptr;
};

// Moves a damaged history at path (and its write-ahead log) aside, never deleting it, to
// "<path>.damaged-yyyyMMdd-hhmmss", with " (2)"... when that is taken: the new path, or why it
// could not be moved. Any thread.
std::expected<QString, QString> setHistoryAside(const QString& path, const QDateTime& now);

// A batch's use of the history: opened at the start, a damaged file set aside and a fresh one
// started (at the start or when a row meets the damage), and given up on at the first other
// fault (locked past the wait, read-only, a full disk), after which the batch marks its rows by
// its own codes only. What happened is one notice at the end. Runs on the batch's thread.
class BatchHistory {
public:
    explicit BatchHistory(QString path, std::chrono::milliseconds busyWait = kHistoryBusyWait);
    ~BatchHistory();

    // The code's first save by an earlier batch, or nullopt when it is new (now recorded) or the
    // history cannot be used.
    std::optional<FirstSave> meet(const SavedCode& saved);
    // "" when the history served the whole batch; else what went wrong, for the user.
    QString notice() const;

private:
    void openHistory();
    // Sets the damaged file aside and opens a fresh one; when another batch has done so
    // already, opens the fresh one.
    void startAfresh(const HistoryError& damage);
    void fail(const HistoryError& error);

    QString m_path;
    std::chrono::milliseconds m_busyWait;
    std::unique_ptr<History> m_history;
    QString m_setAside; // where the damaged file went
    QString m_failure;  // why the history was given up on
};
