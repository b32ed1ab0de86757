#include "base/atomicfile.h"
#include "base/gbktext.h"
#include "tests/support/fulldisk.h"

#include <QDir>
#include <QFile>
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

} // namespace
