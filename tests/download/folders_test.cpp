/*
 * Runs the folder functions against real temporary directories and checks what is left on disk as
 * well as what they return. Fixed times go in, so the expected names are plain strings: one name
 * from a time, then numbered variants when createBatchFolder finds it taken. The error cases build
 * an obstacle first, then compare the whole message and the obstacle's content. The deletion case
 * sets links beside real files to see where removal stops.
 */
#include "download/folders.h"
#include "tests/download/testserver.h"
#include "tests/support/fulldisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace {

// Local time, with the milliseconds at zero.
QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TEST(BatchFolderName, MonthDayAnd24HourTimeTwoDigitsEach)
{
    // The year never shows: 2027 gives "01-02". The hours cover a padded 09, 23 for late evening,
    // 00 for midnight and 12 for half past noon.
    const struct {
        QDateTime time;
        const char* name;
    } cases[] = {
        {at(2026, 12, 14, 9, 5, 7), "12-14 09.05.07"},
        {at(2027, 1, 2, 23, 59, 59), "01-02 23.59.59"},
        {at(2026, 6, 30, 0, 0, 0), "06-30 00.00.00"},
        {at(2026, 3, 1, 12, 30, 0), "03-01 12.30.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batchFolderName(c.time), QString::fromLatin1(c.name));
}

TEST(CreateBatchFolder, CreatesMissingParentsAndNeverReusesAName)
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("a/b/Files"));
    // One time serves all three calls, so each wants the same name and has to step past those
    // already taken.
    const QDateTime time = at(2026, 12, 14, 9, 5, 7);

    const QString first = createBatchFolder(root, time).value();
    const QString second = createBatchFolder(root, time).value();
    // A file holding the next name counts as taken as well.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/12-14 09.05.07 (3)"), "x"));
    // The plain name and (2) are folders by now and (3) is a file, so the count goes on to (4).
    const QString third = createBatchFolder(root, time).value();

    EXPECT_EQ(first, root + QStringLiteral("/12-14 09.05.07"));
    EXPECT_EQ(second, root + QStringLiteral("/12-14 09.05.07 (2)"));
    EXPECT_EQ(third, root + QStringLiteral("/12-14 09.05.07 (4)"));
    for (const QString& folder : {first, second, third})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
}

TEST(EnsureDir, CreatesParentsAndAcceptsAFolderThere)
{
    QTemporaryDir tmp;
    const QString nested = tmp.filePath(QStringLiteral("x/y/z"));
    EXPECT_TRUE(EnsureDir(nested).has_value());
    EXPECT_TRUE(QFileInfo(nested).isDir());
    // The folder exists from the call above, and that counts as success.
    EXPECT_TRUE(EnsureDir(nested).has_value());
    EXPECT_TRUE(QFileInfo(nested).isDir());
}

// A folder that cannot be made is named with the system's reason, by EnsureDir and by the
// batch folder alike, and whatever stood in the way keeps its bytes. Each case fails for root
// too: permissions do not stop root.
TEST(FolderErrors, NameTheFolderAndTheReason)
{
    QTemporaryDir tmp;
    const QString blocker = tmp.filePath(QStringLiteral("Files"));
    ASSERT_TRUE(writeFile(blocker, "not a folder"));
    const QDateTime time = at(2026, 12, 14, 9, 5, 7);
    // The root on the full disk exists already, so the failure comes one level down and the
    // message names the batch folder. Its name must match the time above.
    const QString batchUnderFull = tmp.filePath(QStringLiteral("full/12-14 09.05.07"));
    const struct {
        const char* name;
        QString root;
        QString named; // the folder the box names
        const char* reason;
    } cases[] = {
        {"a file in the way", blocker, blocker, "File exists"},
        {"a path under a file", blocker + QStringLiteral("/sub"), blocker + QStringLiteral("/sub"),
         "Not a directory"},
        {"a disk with no room for a folder", tmp.filePath(QStringLiteral("full")), batchUnderFull,
         "No space left on device"},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so the disk is gone before the temporary directory is
        // removed.
        std::optional<FullDisk> disk;
        if (c.named == batchUnderFull) {
            // The mount point has to exist before the disk is set up on it.
            ASSERT_TRUE(QDir().mkpath(c.root));
            disk.emplace(c.root, 64 * 1024, 16);
            if (!disk->mounted()) {
                std::cout << "skipped: " << disk->error().toStdString() << "\n";
                continue;
            }
            ASSERT_TRUE(disk->fill(true));
        }
        // Both values go into one arg() call, so a percent sign and digit in the path would not be
        // taken for a placeholder.
        const QString expected =
            QStringLiteral("无法创建下载目录“%1”：%2").arg(c.named, QString::fromLatin1(c.reason));
        const auto batch = createBatchFolder(c.root, time);
        ASSERT_FALSE(batch.has_value()) << c.name;
        EXPECT_EQ(batch.error(), expected) << c.name;
        // On the full disk the root itself is there and EnsureDir would succeed, so it is asked
        // only where the root cannot be made.
        if (c.named == c.root) {
            const auto made = EnsureDir(c.root);
            ASSERT_FALSE(made.has_value()) << c.name;
            EXPECT_EQ(made.error(), expected) << c.name;
        }
        EXPECT_EQ(readFile(blocker), "not a folder") << c.name;
    }
}

TEST(DeleteDir, RemovesTheTreeButNotWhatLinksPointTo)
{
    QTemporaryDir tmp;
    // Stands beside the tree, not in it, so a file missing here afterwards means a link was
    // followed.
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    EnsureDir(outside + QStringLiteral("/deep"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/deep/keep.txt"), "keep"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/keep.jpg"), "keep"));

    const QString tree = tmp.filePath(QStringLiteral("Files"));
    EnsureDir(tree + QStringLiteral("/12-14 09.05.07/sub"));
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/12-14 09.05.07/1.jpg"), "1"));
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/12-14 09.05.07/sub/2.jpg"), "2"));
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/list.html"), "page"));
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/dirlink")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.jpg"),
                            tree + QStringLiteral("/12-14 09.05.07/filelink")));
    // The target never existed. QFileInfo::exists() is false for such a link, so a removal that
    // checked it first would skip the link and leave the folder not empty.
    ASSERT_TRUE(
        QFile::link(tmp.filePath(QStringLiteral("gone")), tree + QStringLiteral("/dangling")));

    EXPECT_TRUE(DeleteDir(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(readFile(outside + QStringLiteral("/deep/keep.txt")), "keep");
    EXPECT_EQ(readFile(outside + QStringLiteral("/keep.jpg")), "keep");

    // The folder given may itself be a link: the link goes, its target stays.
    const QString rootLink = tmp.filePath(QStringLiteral("rootlink"));
    ASSERT_TRUE(QFile::link(outside, rootLink));
    EXPECT_TRUE(DeleteDir(rootLink));
    // Asks about the link itself, where exists() would answer for its target.
    EXPECT_FALSE(QFileInfo(rootLink).isSymLink());
    EXPECT_EQ(readFile(outside + QStringLiteral("/deep/keep.txt")), "keep");

    // Nothing at the path counts as deleted.
    EXPECT_TRUE(DeleteDir(tmp.filePath(QStringLiteral("never-was"))));
}

} // namespace
