#pragma once

#include <QByteArray>
#include <QString>

// A small tmpfs mounted on a folder for the life of this object, to meet a full disk for real.
// Needs root (CI runs the tests as root); error() says why it could not be mounted, and a test
// skips then.
class FullDisk {
public:
    // Mounts sizeBytes of tmpfs with at most inodes entries (0: the default) on folder, which
    // must exist; what was in it is hidden while the tmpfs is there.
    FullDisk(const QString& folder, qint64 sizeBytes, int inodes = 0);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Fills the space left with a file, and the entries left with empty files when inodesToo:
    // after it, writing a byte fails with ENOSPC (and so does making a folder, with inodesToo).
    bool fill(bool inodesToo = false);

private:
    QByteArray m_folder;
    QString m_error;
};

// The bytes of the file at path, or a null array when it cannot be read.
QByteArray fileBytes(const QString& path);
// The names in folder (files, folders, hidden ones too), sorted.
QStringList entriesIn(const QString& folder);
