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

QString folderError(const QString& path, const std::error_code& ec)
{
    return QStringLiteral("无法创建下载目录“%1”：%2")
        .arg(QDir::toNativeSeparators(path), QString::fromStdString(ec.message()));
}

} // namespace

std::expected<void, QString> EnsureDir(const QString& path)
{
    const fs::path folder = toFs(path);
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::error_code statEc;
    const auto type = fs::status(folder, statEc).type();
    if (!ec && type == fs::file_type::directory)
        return {};
    // libstdc++ says "Not a directory" for a file that holds the name itself; mkdir's own
    // word for it is clearer, and "Not a directory" stays for a file among the parents.
    if (type != fs::file_type::not_found && type != fs::file_type::directory)
        ec = std::make_error_code(std::errc::file_exists);
    else if (!ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    return std::unexpected(folderError(path, ec));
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

std::expected<QString, QString> createBatchFolder(const QString& root, const QDateTime& time)
{
    if (auto made = EnsureDir(root); !made)
        return std::unexpected(made.error());
    const QDir rootDir(root);
    const QString name = batchFolderName(time);
    // mkdir either claims a name or finds it taken, so concurrent batches never share a folder.
    // The bound only guards against a root where nothing can be created.
    constexpr int kMaxSuffix = 1000;
    std::error_code ec;
    QString candidate;
    for (int n = 1; n <= kMaxSuffix; ++n) {
        candidate = rootDir.filePath(n == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(n));
        if (fs::create_directory(toFs(candidate), ec))
            return candidate;
        // Taken (by a folder or by a file): try the next suffix. Anything else will not improve.
        std::error_code statEc;
        if (ec && !fs::exists(fs::symlink_status(toFs(candidate), statEc)))
            break;
    }
    if (!ec)
        ec = std::make_error_code(std::errc::file_exists);
    return std::unexpected(folderError(candidate, ec));
}
