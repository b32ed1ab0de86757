#include "download/downloadfile.h"
#include "download/transferlimits.h"
#include "tests/download/testserver.h"
#include "tests/support/fulldisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Short enough that the stall cases end in about a second and a trickle in three; the size cap
// is well above the served images.
const TransferLimits kQuickLimits{2000ms, 1s, 1024 * 1024, 3s};
// Stall and deadline far beyond the test's time bound, so only the size cap can end a transfer.
const TransferLimits kSizeOnlyLimits{2000ms, 30s, 1024 * 1024, 30s};

class DownloadFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_www = new QTemporaryDir;
        s_server = new TestServer;
        for (const QString& name : {QStringLiteral("image.jpg"), QStringLiteral("a b.jpg"),
                                    QStringLiteral("二维码 图片.jpg")})
            ASSERT_TRUE(writeFile(s_www->filePath(name), imageBytes(1)));
        ASSERT_TRUE(s_server->start(s_www->path()));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_www;
    }

    QString target() const { return m_out.filePath(QStringLiteral("1.jpg")); }
    QStringList leftInFolder() const
    {
        return QDir(m_out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static TestServer* s_server;
    static QTemporaryDir* s_www;
    QTemporaryDir m_out;
};

TestServer* DownloadFileTest::s_server = nullptr;
QTemporaryDir* DownloadFileTest::s_www = nullptr;

struct Case {
    const char* name;
    // A function rather than a string, because the table is built before SetUpTestSuite has
    // created the server, when its port is not yet known.
    std::function<QString(const TestServer&)> url;
    bool succeeds;
    TransferLimits limits = kQuickLimits;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class DownloadFileCases : public DownloadFileTest, public ::testing::WithParamInterface<Case> {};

// Success leaves exactly the served bytes under the target name; failure leaves the folder empty
// (no target, no temporary file) and prints nothing.
TEST_P(DownloadFileCases, SavesWholeFileOrNothing)
{
    const Case& c = GetParam();
    const QString url = c.url(*s_server);
    ::testing::internal::CaptureStderr();
    QElapsedTimer clock;
    clock.start();
    const bool ok = downloadWithLimits(url, target(), nullptr, c.limits);
    const auto elapsed = std::chrono::milliseconds(clock.elapsed());
    const std::string stderrText = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(ok, c.succeeds) << url.toStdString();
    EXPECT_EQ(stderrText, "");
    // The silent, endless and trickling routes go on for a minute: only a limit ends them this
    // early.
    EXPECT_LT(elapsed, 10s);
    if (c.succeeds) {
        EXPECT_EQ(readFile(target()), imageBytes(1));
        EXPECT_EQ(leftInFolder(), QStringList{QStringLiteral("1.jpg")});
    } else {
        EXPECT_EQ(leftInFolder(), QStringList{});
    }
}

// Only the pointer is captured, so path must outlive the test run, as a string literal does. The
// URL is put together when the test calls the returned function.
const auto served = [](const char* path) {
    return [path](const TestServer& server) { return server.url(QString::fromUtf8(path)); };
};

// The name field becomes the end of the test name, as in
// Http/DownloadFileCases.SavesWholeFileOrNothing/ok, so it must be unique and use only letters,
// digits and underscores. Two rows fix the redirect limit: five hops succeed and six fail. "a
// b.jpg" and "a%20b.jpg" must both fetch the same file, so an escape already present must not turn
// into %2520.
INSTANTIATE_TEST_SUITE_P(
    Http, DownloadFileCases,
    ::testing::Values(
        Case{"ok", served("/files/image.jpg"), true},
        Case{"fiveRedirects", served("/redirect/5/image.jpg"), true},
        Case{"sixRedirects", served("/redirect/6/image.jpg"), false},
        Case{"redirectLoop", served("/loop"), false},
        Case{"redirectToFileUrl", served("/to-file"), false},
        Case{"notFound", served("/status/404"), false},
        Case{"serverError", served("/status/500"), false},
        Case{"redirectWithoutTarget", served("/status/302"), false},
        Case{"stallsInBody", served("/stall"), false},
        Case{"neverAnswers", served("/silent"), false},
        Case{"trickleOutlastsDeadline", served("/trickle"), false},
        Case{"declaredOverCap", served("/oversized"), false, kSizeOnlyLimits},
        Case{"endlessUndeclaredBody", served("/endless"), false, kSizeOnlyLimits},
        Case{"spaceInName", served("/files/a b.jpg"), true},
        Case{"alreadyEncodedSpace", served("/files/a%20b.jpg"), true},
        Case{"chineseName", served("/files/二维码 图片.jpg"), true},
        Case{"undeclaredLength", served("/unsized/image.jpg"), true},
        Case{"refused",
             [](const TestServer&) {
                 return QStringLiteral("http://127.0.0.1:%1/files/image.jpg")
                     .arg(closedLoopbackPort());
             },
             false},
        Case{"fileUrl",
             [](const TestServer&) {
                 return QStringLiteral("file://" QUNMA_SOURCE_DIR "/tests/support/httpserver.py");
             },
             false},
        Case{"ftpUrl",
             [](const TestServer& server) {
                 return QStringLiteral("ftp://127.0.0.1:%1/image.jpg").arg(server.port());
             },
             false},
        Case{"notAUrl", [](const TestServer&) { return QStringLiteral("::nonsense::"); }, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(DownloadFileTest, DefaultLimitsDownloadAndMissingFolderFails)
{
    EXPECT_TRUE(DownloadFile(s_server->url(QStringLiteral("/files/image.jpg")), target()));
    EXPECT_EQ(readFile(target()), imageBytes(1));

    const QString missing = m_out.filePath(QStringLiteral("no/such/folder/2.jpg"));
    EXPECT_FALSE(DownloadFile(s_server->url(QStringLiteral("/files/image.jpg")), missing));
    EXPECT_FALSE(QDir(m_out.filePath(QStringLiteral("no"))).exists());
}

// The cap admits a file of exactly its size, whether the length is declared up front or only
// known once the connection closes.
TEST_F(DownloadFileTest, SizeCapIsInclusive)
{
    const qint64 size = imageBytes(1).size();
    for (const char* route : {"/files/image.jpg", "/unsized/image.jpg"}) {
        SCOPED_TRACE(route);
        TransferLimits limits = kQuickLimits;
        limits.maxBytes = size - 1;
        EXPECT_FALSE(downloadWithLimits(s_server->url(QString::fromLatin1(route)), target(),
                                        nullptr, limits));
        EXPECT_EQ(leftInFolder(), QStringList{});

        limits.maxBytes = size;
        EXPECT_TRUE(downloadWithLimits(s_server->url(QString::fromLatin1(route)), target(), nullptr,
                                       limits));
        EXPECT_EQ(readFile(target()), imageBytes(1));
        QFile::remove(target());
    }
}

TEST_F(DownloadFileTest, FailureKeepsAnEarlierFileWhole)
{
    ASSERT_TRUE(writeFile(target(), "earlier"));
    EXPECT_FALSE(downloadWithLimits(s_server->url(QStringLiteral("/stall")), target(), nullptr,
                                    kQuickLimits));
    EXPECT_EQ(readFile(target()), "earlier");
    EXPECT_EQ(leftInFolder(), QStringList{QStringLiteral("1.jpg")});

    EXPECT_TRUE(DownloadFile(s_server->url(QStringLiteral("/files/image.jpg")), target()));
    EXPECT_EQ(readFile(target()), imageBytes(1));
}

// Every write of the image is checked: on a full disk the download fails, the earlier file
// keeps its bytes and no part file is left.
TEST_F(DownloadFileTest, FullDiskKeepsAnEarlierFileWhole)
{
    FullDisk disk(m_out.path(), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    ASSERT_TRUE(writeFile(target(), "earlier"));
    ASSERT_TRUE(disk.fill());
    const QStringList before = leftInFolder();
    EXPECT_FALSE(DownloadFile(s_server->url(QStringLiteral("/files/image.jpg")), target()));
    EXPECT_EQ(readFile(target()), "earlier");
    EXPECT_EQ(leftInFolder(), before);
}

TEST_F(DownloadFileTest, CancelAbortsAStalledTransfer)
{
    std::atomic_bool cancel = true;
    EXPECT_FALSE(
        DownloadFile(s_server->url(QStringLiteral("/files/image.jpg")), target(), &cancel));
    EXPECT_EQ(leftInFolder(), QStringList{});

    // With the default limits the stall alone would take 15 s to fail.
    cancel = false;
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel = true;
    });
    QElapsedTimer clock;
    clock.start();
    const bool ok = DownloadFile(s_server->url(QStringLiteral("/stall")), target(), &cancel);
    const auto elapsed = std::chrono::milliseconds(clock.elapsed());
    canceller.join();
    EXPECT_FALSE(ok);
    EXPECT_LT(elapsed, 10s);
    EXPECT_EQ(leftInFolder(), QStringList{});
}

} // namespace
