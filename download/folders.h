#pragma once

#include <QDateTime>
#include <QString>

// Creates the folder and any missing parents; reports nothing (later writes into it fail).
void EnsureDir(const QString& path);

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
// suffix " (2)", " (3)"... when that name is taken. The folder is created.
QString createBatchFolder(const QString& root, const QDateTime& time);
