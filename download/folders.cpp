#include "download/folders.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path toFs(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// Deletes what it can and carries on past what it cannot, so one locked file does not keep the
// rest. A link is removed as a link: its target, inside the tree or out of it, is never entered.
// An entry that stays is noted in left unless something inside it stayed (it is then no fault of
// its own) or it is the top (a mount point, say, emptied). True when the entry is gone.
bool removeTree(const fs::path& path, DeleteLeftovers& left, bool top = false)
{
    std::error_code ec;
    bool innerLeft = false;
    if (fs::symlink_status(path, ec).type() == fs::file_type::directory) {
        // Listed first: deleting entries while reading the directory may skip others.
        std::vector<fs::path> children;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            children.push_back(it->path());
        // In name order, so the first entry left is the same on every file system.
        std::sort(children.begin(), children.end());
        for (const fs::path& child : children)
            innerLeft = !removeTree(child, left) || innerLeft;
    }
    fs::remove(path, ec);
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found)
        return true;
    if (!innerLeft && !top) {
        if (left.count++ == 0)
            left.first = QFile::decodeName(QByteArray::fromStdString(path.native()));
    }
    return false;
}

} // namespace

void EnsureDir(const QString& path)
{
    std::error_code ec;
    fs::create_directories(toFs(path), ec);
}

bool DeleteDir(const QString& path, DeleteLeftovers* left)
{
    DeleteLeftovers ignored;
    return removeTree(toFs(path), left ? *left : ignored, true);
}

QString batchFolderName(const QDateTime& time)
{
    return time.toString(QStringLiteral("MM-dd hh.mm.ss"));
}

QString createBatchFolder(const QString& root, const QDateTime& time)
{
    EnsureDir(root);
    const QDir rootDir(root);
    const QString name = batchFolderName(time);
    // mkdir either claims a name or finds it taken, so concurrent batches never share a folder.
    // The bound only guards against a root where nothing can be created.
    constexpr int kMaxSuffix = 1000;
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const QString candidate =
            rootDir.filePath(n == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(n));
        std::error_code ec;
        if (fs::create_directory(toFs(candidate), ec))
            return candidate;
        // Taken (by a folder or by a file): try the next suffix. Anything else will not improve.
        if (ec && !fs::exists(fs::symlink_status(toFs(candidate), ec)))
            break;
    }
    // Downloads into it then fail one by one, and the batch still reports its end.
    return rootDir.filePath(name);
}
