#pragma once

#include <QDateTime>
#include <QString>

#include <expected>

// Creates the folder and any missing parents; a folder already there is no error. The error is
// "无法创建下载目录“<path>”：<reason>", with the system's reason (a file in the way, no
// permission, a full disk). Any thread.
std::expected<void, QString> EnsureDir(const QString& path);

// What DeleteDir could not delete: the first entry met that stayed (a file, or a folder that
// stayed though everything in it went) and how many stayed.
struct DeleteLeftovers {
    QString first;
    int count = 0;
};

// Deletes the folder and everything in it, permanently and silently. Links inside are removed,
// never followed. True when nothing is left; what stayed is counted in left, when given. Runs on
// the calling thread.
bool DeleteDir(const QString& path, DeleteLeftovers* left = nullptr);

// "mm-dd hh.mm.ss" for the batch started at time.
QString batchFolderName(const QDateTime& time);

// A batch folder under root for time that no earlier batch uses: "mm-dd hh.mm.ss", or with a
// suffix " (2)", " (3)"... when that name is taken. The folder is created, root with it; the
// error names the folder that could not be made, in EnsureDir's words. Any thread.
std::expected<QString, QString> createBatchFolder(const QString& root, const QDateTime& time);
