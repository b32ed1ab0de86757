#include "download/Unitdown.h"
#include "download/folders.h"
#include "tests/download/testserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The window as the worker sees it: rows of image addresses and a log of every change the worker
// asks for, recorded on the thread that owns ui.
struct FakeWindow {
    QObject ui;
    QStringList rows;
    // Neither this nor the other fields have a lock: they rely on the hooks running on the thread
    // of ui, which record() checks.
    QStringList log;
    // The decoded text each row's status came with, by position.
    QMap<int, QString> texts;
    QString openedFolder;
    // Stays set once a hook has run on another thread, so one look at the end of a test covers the
    // whole batch.
    bool offUiThread = false;
    // Runs inside stepProgress, to change the list while the batch is under way.
    std::function<void()> onStep;

    void record(const QString& entry)
    {
        if (QThread::currentThread() != ui.thread())
            offUiThread = true;
        log << entry;
    }

    DownloadHooks hooks()
    {
        DownloadHooks h;
        h.rowCount = [this] {
            record(QStringLiteral("rowCount"));
            return int(rows.size());
        };
        h.imageAddress = [this](int i) -> std::optional<QString> {
            record(QStringLiteral("address %1").arg(i));
            if (i < 0 || i >= rows.size())
                return std::nullopt;
            return rows[i];
        };
        h.setStatus = [this](int i, const RowMark& mark) {
            record(QStringLiteral("status %1 %2").arg(i).arg(mark.status));
            texts[i] = mark.code;
            return i >= 0 && i < rows.size();
        };
        h.setTotal = [this](int total) { record(QStringLiteral("total %1").arg(total)); };
        h.setRemaining = [this](int left) { record(QStringLiteral("remaining %1").arg(left)); };
        h.resetProgress = [this](int rows) { record(QStringLiteral("reset %1").arg(rows)); };
        h.stepProgress = [this] {
            record(QStringLiteral("step"));
            if (onStep)
                onStep();
        };
        h.notice = [this](const QString& caption, const QString& text) {
            record(QStringLiteral("notice %1: %2").arg(caption, text));
        };
        h.openFolder = [this](const QString& folder) {
            record(QStringLiteral("open"));
            openedFolder = folder;
        };
        h.error = [this](const QString& text) { record(QStringLiteral("error ") + text); };
        h.finished = [this] { record(QStringLiteral("finished")); };
        return h;
    }
};

// Owns a worker and makes sure it is over before it is destroyed, even when a test fails early.
struct Worker {
    std::unique_ptr<down> thread;
    Worker(FakeWindow& window, const QString& root)
        : thread(std::make_unique<down>(&window.ui, window.hooks(), root, 1ms))
    {}
    ~Worker()
    {
        thread->requestStop();
        thread->wait();
    }
    down* operator->() const { return thread.get(); }
};

template <typename Done> bool pumpUntil(Done done, std::chrono::milliseconds limit = 20s)
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Delivers what a worker that has ended queued for the window; it can queue nothing more.
void deliverQueued()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Runs action on the UI thread when the first call queued for the window after its log got
// entry reaches it, before the window runs that call.
class BeforeNextCall : public QObject {
public:
    BeforeNextCall(FakeWindow& window, QString entry, std::function<void()> action)
        : m_window(window), m_entry(std::move(entry)), m_action(std::move(action))
    {
        m_window.ui.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall && m_action && m_window.log.contains(m_entry))
            std::exchange(m_action, nullptr)();
        return false;
    }

private:
    FakeWindow& m_window;
    QString m_entry;
    std::function<void()> m_action;
};

bool runToEnd(Worker& worker)
{
    worker->start();
    return pumpUntil([&] { return worker->isFinished(); }) && worker->wait(5000);
}

QStringList changes(const QStringList& log)
{
    QStringList out;
    for (const QString& entry : log) {
        if (entry != QStringLiteral("rowCount") && !entry.startsWith(QStringLiteral("address")))
            out << entry;
    }
    return out;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList foldersIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The part files of downloads under way in the batch folders under root.
QStringList partFiles(const QString& root)
{
    QStringList parts;
    for (const QString& batch : foldersIn(root))
        parts += QDir(root + "/" + batch).entryList({"*.part"}, QDir::Files | QDir::Hidden);
    return parts;
}

// The images of qrimages.sh, and the QR code text each holds.
const QString kCodeText = QStringLiteral("https://weixin.qq.com/g/AQYAAB1x2Y3z");
const QString kPosterText = QStringLiteral("https://weixin.qq.com/g/POSTER4242");
const QString kTinyText = QStringLiteral("http://t.cn/A6x");
const QString kClearText = QStringLiteral("https://weixin.qq.com/g/CLEAR00042");
const QString kInvertedText = QStringLiteral("https://weixin.qq.com/g/INVERTED42");
const QString kNoisyText = QStringLiteral("https://weixin.qq.com/g/NOISY00042");
const QString kScaledText = QStringLiteral("https://weixin.qq.com/g/SCALED0042");
const QString kGifText = QStringLiteral("https://weixin.qq.com/g/GIF0000042");
const QString kBmpText = QStringLiteral("https://weixin.qq.com/g/BMP0000042");

class DownWorker : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_www = new QTemporaryDir;
        s_server = new TestServer;
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedChannels);
        make.start(QStringLiteral("bash"),
                   {QStringLiteral(QUNMA_SOURCE_DIR "/tests/download/qrimages.sh"), s_www->path()});
        ASSERT_TRUE(make.waitForFinished(60'000));
        ASSERT_EQ(make.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(make.exitCode(), 0);
        ASSERT_TRUE(s_server->start(s_www->path()));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_www;
    }
    // Served as a web server serves it, with the type its name says (an .jpg is image/jpeg).
    static QString image(const char* name) { return s_server->url(QStringLiteral("/") + name); }
    static QByteArray served(const char* name)
    {
        return readFile(s_www->filePath(QString::fromLatin1(name)));
    }
    static QString path(const char* route) { return s_server->url(QString::fromLatin1(route)); }

    // Looks at m_window only. A test that makes another FakeWindow checks that one itself.
    void TearDown() override { EXPECT_FALSE(m_window.offUiThread); }

    QTemporaryDir m_tmp;
    // Built from m_tmp, so it must stay declared after it. The folder itself is not created here;
    // that is left to the worker.
    QString m_root = m_tmp.filePath(QStringLiteral("Files"));
    FakeWindow m_window;

    static TestServer* s_server;
    static QTemporaryDir* s_www;
};

TestServer* DownWorker::s_server = nullptr;
QTemporaryDir* DownWorker::s_www = nullptr;

TEST_F(DownWorker, SavesRowsInListOrderIntoANewBatchFolderUnderAMissingRoot)
{
    const QString root = m_tmp.filePath(QStringLiteral("not/yet/Files"));
    m_window.rows = {image("code.bmp"), image("code.gif"), image("poster.jpg")};
    Worker worker(m_window, root);
    ASSERT_TRUE(runToEnd(worker));

    EXPECT_EQ(
        changes(m_window.log),
        QStringList({"total 3", "reset 3", "remaining 2", "step", "status 0 OK！", "remaining 1",
                     "step", "status 1 OK！", "remaining 0", "step", "status 2 OK！",
                     "notice 提示信息: 恭喜下载完毕！", "open", "finished"}));
    const QFileInfo batch(m_window.openedFolder);
    EXPECT_EQ(batch.absolutePath(), QFileInfo(root).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d$"))
                    .match(batch.fileName())
                    .hasMatch())
        << batch.fileName().toStdString();
    EXPECT_EQ(filesIn(batch.filePath()), QStringList({"1.jpg", "2.jpg", "3.jpg"}));
    EXPECT_EQ(readFile(batch.filePath() + "/1.jpg"), served("code.bmp"));
    EXPECT_EQ(readFile(batch.filePath() + "/2.jpg"), served("code.gif"));
    EXPECT_EQ(readFile(batch.filePath() + "/3.jpg"), served("poster.jpg"));
}

// What each kind of image a site serves comes out as. Every row but the failed one is saved as
// served, under its position, whatever its real format; the notice counts each status.
TEST_F(DownWorker, MarksEachRowByWhatItsImageHolds)
{
    const struct {
        const char* what;
        QString address;
        QString status;
        QString text;          // the decoded text the row's status comes with
        const char* savedFrom; // the served file, nullptr when nothing is saved
    } rows[] = {
        {"PNG code", image("code.png"), "OK！", kCodeText, "code.png"},
        {"same code as JPEG", image("code.jpg"), "重复", kCodeText, "code.jpg"},
        {"same code as WebP", image("code.webp"), "重复", kCodeText, "code.webp"},
        {"code on a poster with text", image("poster.jpg"), "OK！", kPosterText, "poster.jpg"},
        {"21 modules at 2 px", image("tiny.png"), "OK！", kTinyText, "tiny.png"},
        {"transparent background", image("clear.png"), "OK！", kClearText, "clear.png"},
        {"light on dark", image("inverted.png"), "OK！", kInvertedText, "inverted.png"},
        {"noise over the code", image("noisy.png"), "OK！", kNoisyText, "noisy.png"},
        {"1.5 px per module", image("scaled.png"), "OK！", kScaledText, "scaled.png"},
        {"GIF code", image("code.gif"), "OK！", kGifText, "code.gif"},
        {"BMP code", image("code.bmp"), "OK！", kBmpText, "code.bmp"},
        {"picture without a code", image("nocode.png"), "无二维码", {}, "nocode.png"},
        {"HTML page as image/jpeg", image("expired.jpg"), "无二维码", {}, "expired.jpg"},
        {"truncated PNG", image("truncated.png"), "无二维码", {}, "truncated.png"},
        {"404", image("gone.png"), "失败", {}, nullptr},
    };
    for (const auto& row : rows)
        m_window.rows << row.address;
    Worker worker(m_window, m_root);
    ASSERT_TRUE(runToEnd(worker));

    const QStringList log = changes(m_window.log);
    const QStringList statuses = log.filter(QStringLiteral("status "));
    ASSERT_EQ(statuses.size(), std::size(rows));
    const QString batch = m_window.openedFolder;
    ASSERT_FALSE(batch.isEmpty());
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(statuses[i], QStringLiteral("status %1 %2").arg(i).arg(rows[i].status));
        EXPECT_EQ(m_window.texts.value(i), rows[i].text);
        const QString saved = batch + QStringLiteral("/%1.jpg").arg(i + 1);
        if (rows[i].savedFrom)
            EXPECT_EQ(readFile(saved), served(rows[i].savedFrom));
        else
            EXPECT_FALSE(QFileInfo::exists(saved));
    }
    EXPECT_EQ(filesIn(batch).size(), std::size(rows) - 1);
    EXPECT_EQ(
        log.mid(log.size() - 3),
        QStringList({"notice 提示信息: 下载完毕：成功 9 个，重复 2 个，无二维码 3 个，失败 1 个！",
                     "open", "finished"}));
}

TEST_F(DownWorker, EmptyListMakesAnEmptyBatchFolderAndOpensIt)
{
    Worker worker(m_window, m_root);
    ASSERT_TRUE(runToEnd(worker));

    EXPECT_EQ(
        changes(m_window.log),
        QStringList({"total 0", "reset 0", "notice 提示信息: 恭喜下载完毕！", "open", "finished"}));
    EXPECT_EQ(foldersIn(m_root), QStringList{QFileInfo(m_window.openedFolder).fileName()});
    EXPECT_TRUE(QFileInfo(m_window.openedFolder).isDir());
    EXPECT_EQ(QDir(m_window.openedFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{});
}

// Rows vanish either before the next address is read or before the status of the row just saved
// is set (the last row's too, when no next address is read); each ends the batch with the error
// notice and keeps what was saved.
TEST_F(DownWorker, RowsRemovedDuringTheBatchEndItWithTheErrorNotice)
{
    const QString error = QStringLiteral("notice 提示信息: 下载出错，从新下载！");
    const struct {
        const char* name;
        qsizetype rows;
        qsizetype keep;
    } cases[] = {
        {"address gone", 3, 1},
        {"status refused", 3, 0},
        {"last status refused", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString root = tmp.filePath(QStringLiteral("Files"));
        FakeWindow window;
        window.rows =
            QStringList{image("code.png"), image("code.gif"), image("code.bmp")}.mid(0, c.rows);
        window.onStep = [&] { window.rows = window.rows.mid(0, c.keep); };
        Worker worker(window, root);
        ASSERT_TRUE(runToEnd(worker));

        const QStringList log = changes(window.log);
        EXPECT_EQ(log.mid(log.size() - 3), QStringList({"status 0 OK！", error, "finished"}));
        EXPECT_FALSE(log.contains(QStringLiteral("open")));
        EXPECT_EQ(log.filter(QStringLiteral("status")).size(), 1);
        const QStringList batches = foldersIn(root);
        ASSERT_EQ(batches.size(), 1);
        EXPECT_EQ(readFile(root + "/" + batches[0] + "/1.jpg"), served("code.png"));
        EXPECT_FALSE(window.offUiThread);
    }
}

// A download folder that cannot be made stops the batch before its first row: one error box,
// no row tried or marked, and the file in the way keeps its bytes.
TEST_F(DownWorker, FolderThatCannotBeMadeStopsTheBatchBeforeAnyRow)
{
    ASSERT_TRUE(writeFile(m_root, "a file named Files"));
    const QString underFile = m_root + QStringLiteral("/sub");
    const struct {
        QString root;
        QString error;
    } cases[] = {
        {m_root, QStringLiteral("error 无法创建下载目录“%1”：File exists").arg(m_root)},
        {underFile, QStringLiteral("error 无法创建下载目录“%1”：Not a directory").arg(underFile)},
    };
    for (const auto& c : cases) {
        FakeWindow window;
        window.rows = {image("code.gif"), image("code.bmp")};
        Worker worker(window, c.root);
        ASSERT_TRUE(runToEnd(worker));
        EXPECT_EQ(window.log, QStringList({c.error, "finished"}));
        EXPECT_EQ(readFile(m_root), "a file named Files");
        EXPECT_FALSE(window.offUiThread);
    }
}

TEST_F(DownWorker, BatchesStartedTogetherGetFoldersOfTheirOwn)
{
    FakeWindow other;
    m_window.rows = {image("code.gif")};
    other.rows = {image("code.bmp")};
    Worker first(m_window, m_root);
    Worker second(other, m_root);
    first->start();
    second->start();
    ASSERT_TRUE(pumpUntil([&] { return first->isFinished() && second->isFinished(); }));

    ASSERT_NE(m_window.openedFolder, QString());
    EXPECT_NE(m_window.openedFolder, other.openedFolder);
    EXPECT_EQ(readFile(m_window.openedFolder + "/1.jpg"), served("code.gif"));
    EXPECT_EQ(readFile(other.openedFolder + "/1.jpg"), served("code.bmp"));
    EXPECT_FALSE(other.offUiThread);
}

// Stopped during a download that would otherwise stall for 15 s: the transfer is cancelled and the
// window hears nothing more, not even finished().
TEST_F(DownWorker, StopCancelsTheTransferAndLeavesTheWindowAlone)
{
    m_window.rows = {image("code.png"), path("/stall"), image("code.gif")};
    Worker worker(m_window, m_root);
    worker->start();
    ASSERT_TRUE(pumpUntil([&] { return m_window.log.contains(QStringLiteral("address 1")); }));
    // The worker is in the stalled transfer once it has opened the part file of row 2.
    ASSERT_TRUE(pumpUntil([&] { return !partFiles(m_root).isEmpty(); }));

    worker->requestStop();
    const qsizetype seen = m_window.log.size();
    EXPECT_TRUE(worker->wait(10'000));
    deliverQueued();

    EXPECT_EQ(m_window.log.size(), seen) << m_window.log.join(", ").toStdString();
    EXPECT_FALSE(m_window.log.contains(QStringLiteral("finished")));
    const QStringList batches = foldersIn(m_root);
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(filesIn(m_root + "/" + batches[0]), QStringList{"1.jpg"});
}

// Stopped while a change waits for the UI thread: that change never happens.
TEST_F(DownWorker, StopWhileWaitingForTheWindowDropsThePendingChange)
{
    m_window.rows = {image("code.png"), image("code.gif")};
    Worker worker(m_window, m_root);
    // The worker's next call after row 0's report is held before the window runs it: the worker
    // is stopped meanwhile, and has ended before the call is let in.
    qsizetype seen = -1;
    bool ended = false;
    const BeforeNextCall stopFirst(m_window, QStringLiteral("status 0 OK！"), [&] {
        worker->requestStop();
        seen = m_window.log.size();
        ended = worker->wait(5000);
    });
    worker->start();
    ASSERT_TRUE(pumpUntil([&] { return seen >= 0; }));
    EXPECT_TRUE(ended);
    deliverQueued();

    EXPECT_EQ(m_window.log.size(), seen) << m_window.log.join(", ").toStdString();
}

} // namespace
