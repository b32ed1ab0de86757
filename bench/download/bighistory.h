#pragma once

#include "download/history.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>

// Fills a new history at path with codes "https://weixin.qq.com/g/BENCH<i>", i < count, saved by
// batches of 200 in earlier days, in one transaction. False when it could not.
inline bool writeBigHistory(const QString& path, int count)
{
    QFile::remove(path);
    if (!History::open(path))
        return false; // the schema, as the program makes it
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok
         && sqlite3_prepare_v2(db,
                               "INSERT INTO codes(code, folder, file, title, category, published, "
                               "saved_at, last_folder) VALUES(?1, ?2, ?3, '红包福利群第几号', "
                               "'红包福利群', '2026-12-01 10:00:00', '2026-12-01 10:00:00', ?2)",
                               -1, &insert, nullptr)
                == SQLITE_OK;
    for (int i = 0; ok && i < count; ++i) {
        const QByteArray code = "https://weixin.qq.com/g/BENCH" + QByteArray::number(i);
        const QByteArray folder = "12-01 10.00." + QByteArray::number(i / 200 % 60);
        sqlite3_bind_text(insert, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, folder.constData(), int(folder.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, i % 200 + 1);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}
