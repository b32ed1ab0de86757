// A download history file, whatever its bytes: a batch opens it, looks codes up and records
// them, setting a damaged file aside and starting afresh. Errors are fine; crashes, sanitizer
// reports and hangs are not. When the file was whole (SQLite's integrity check finds nothing wrong)
// and the batch met no fault, the codes it recorded must be there; on a damaged file SQLite
// promises no more than that it does not crash.
//
// Input: the bytes of Files/history.sqlite before the batch.
#include "download/history.h"
#include "fuzz/scratchfolder.h"

#include <QFile>

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace {

SavedCode saved(int n)
{
    return {QStringLiteral("https://weixin.qq.com/g/FUZZ%1").arg(n),
            {QStringLiteral("12-14 10.00.00"), n, QDateTime(QDate(2026, 12, 14), QTime(10, 0))},
            QStringLiteral("标题"),
            QStringLiteral("红包福利群"),
            QStringLiteral("2026-12-14 09:00:00")};
}

// Whether SQLite finds the file at path whole, opened read-only so that nothing changes it.
bool wholeDatabase(const std::string& path)
{
    sqlite3* db = nullptr;
    bool whole = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK
            && sqlite3_step(check) == SQLITE_ROW)
            whole =
                QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return whole;
}

void writeInput(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ScratchFolder scratch("history_fuzz");
    const std::filesystem::path folder = std::filesystem::path(scratch.file("x")).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
    const QString path = QString::fromStdString(scratch.file("history.sqlite"));
    const std::string copy = scratch.file("copy.sqlite");
    writeInput(QString::fromStdString(copy), data, size);
    const bool whole = size == 0 || wholeDatabase(copy);
    writeInput(path, data, size);

    QString notice;
    {
        // No wait: nothing else holds the file.
        BatchHistory history(path, std::chrono::milliseconds(0));
        for (int n = 1; n <= 3; ++n)
            (void)history.meet(saved(n));
        notice = history.notice();
    }
    if (whole && notice.isEmpty()) {
        auto history = History::open(path);
        if (!history)
            std::abort();
        for (int n = 1; n <= 3; ++n) {
            const auto entry = (*history)->find(saved(n).code);
            if (!entry || !entry->has_value())
                std::abort();
        }
    }
    return 0;
}
