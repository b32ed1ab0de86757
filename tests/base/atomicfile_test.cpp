#include "base/atomicfile.h"
#include "base/gbktext.h"
#include "tests/support/fulldisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

using Writer = std::function<std::expected<void, QString>(const QString& path)>;

struct WriterCase {
    const char* name;
    Writer write;
};

// Every way base writes a file: the page lines, whole bytes, and a file written in pieces. A
// small page matters: a buffered writer meets the full disk only in its last flush.
const WriterCase kWriters[] = {
    {"writeGbkLines, a small page",
     [](const QString& path) {
         return base::writeGbkLines(path, {QStringLiteral("<html>"), QStringLiteral("新的一行")});
     }},
    {"writeGbkLines",
     [](const QString& path) {
         return base::writeGbkLines(path, QStringList(2000, QStringLiteral("新的一行")));
     }},
    {"writeFileAtomically",
     [](const QString& path) { return base::writeFileAtomically(path, QByteArray(9000, 'n')); }},
    {"AtomicFile in pieces",
     [](const QString& path) -> std::expected<void, QString> {
         base::AtomicFile file(path);
         if (auto opened = file.open(); !opened)
             return opened;
         for (int i = 0; i < 100; ++i) {
             if (auto written = file.write(QByteArray(1000, 'p')); !written)
                 return written;
         }
         return file.commit();
     }},
};

// On a full disk the old file keeps every byte, nothing is left beside it, and the error
// names the file with the system's reason.
TEST(GbkTextAtomicWrite, FullDiskKeepsTheOldFile)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const WriterCase& c : kWriters) {
        FullDisk disk(folder, 64 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.error().toStdString();
        const QString path = folder + "/page.html";
        const QByteArray old = QByteArray("<html>complete old page</html>\r\n").repeated(200);
        ASSERT_TRUE(base::writeFileAtomically(path, old).has_value());
        ASSERT_TRUE(disk.fill());
        const QStringList before = entriesIn(folder);

        const auto written = c.write(path);
        ASSERT_FALSE(written.has_value()) << c.name;
        EXPECT_EQ(written.error(),
                  QStringLiteral("无法写入文件“%1”：No space left on device").arg(path))
            << c.name;
        EXPECT_EQ(fileBytes(path), old) << c.name;
        EXPECT_EQ(entriesIn(folder), before) << c.name;
    }
}

// Written whole: the new bytes, the old file's permissions, no temporary file; a target that
// cannot be replaced (a folder) leaves nothing behind either.
TEST(GbkTextAtomicWrite, ReplacesWholeKeepsTheModeAndCleansUp)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("page.html");
    ASSERT_TRUE(base::writeFileAtomically(path, "old").has_value());
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    for (const WriterCase& c : kWriters) {
        ASSERT_TRUE(c.write(path).has_value()) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
        EXPECT_EQ(entriesIn(tmp.path()), QStringList{"page.html"}) << c.name;
    }

    const QString folder = tmp.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto refused = base::writeFileAtomically(folder, "x");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().startsWith(QStringLiteral("无法写入文件“%1”：").arg(folder)))
        << refused.error().toStdString();
    EXPECT_EQ(entriesIn(tmp.path()), (QStringList{"folder", "page.html"}));
}

// A page reached through a symbolic link is written where the link leads, and the link stays;
// whatever the old file's mode, the new one has it, 0666 too, which the umask would cut.
TEST(GbkTextAtomicWrite, ThroughALinkTheLinkStaysAndTheModeIsKept)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkdir("pages"));
    const QString target = tmp.filePath("pages/page.html");
    const QString link = tmp.filePath("page.html");
    ASSERT_TRUE(QFile::link(QStringLiteral("pages/page.html"), link));
    const mode_t umaskBefore = ::umask(022);
    for (const mode_t mode : {mode_t(0600), mode_t(0644), mode_t(0666)}) {
        for (const WriterCase& c : kWriters) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            ASSERT_TRUE(base::writeFileAtomically(target, "old").has_value());
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode), 0);
            ASSERT_TRUE(c.write(link).has_value());
            EXPECT_TRUE(QFileInfo(link).isSymLink());
            EXPECT_NE(fileBytes(target), QByteArray("old"));
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, mode);
            EXPECT_EQ(entriesIn(tmp.filePath("pages")), QStringList{"page.html"});
        }
    }
    ::umask(umaskBefore);
}

} // namespace
