#include "download/Unitdown.h"
#include "download/folders.h"
#include "tests/download/testserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The window as the worker sees it: rows of image addresses and a log of every change the worker
// asks for, recorded on the thread that owns ui.
struct FakeWindow {
    QObject ui;
    QStringList rows;
    QStringList log;
    QString openedFolder;
    bool offUiThread = false;
    // Runs inside stepProgress, to change the list while the batch is under way.
    std::function<void()> onStep;

    void record(const QString& entry) {
        if (QThread::currentThread() != ui.thread())
            offUiThread = true;
        log << entry;
    }

    DownloadHooks hooks() {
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
        h.setStatus = [this](int i, const QString& status) {
            record(QStringLiteral("status %1 %2").arg(i).arg(status));
            return i >= 0 && i < rows.size();
        };
        h.setTotal = [this](int total) { record(QStringLiteral("total %1").arg(total)); };
        h.setRemaining = [this](int left) { record(QStringLiteral("remaining %1").arg(left)); };
        h.resetProgress = [this] { record(QStringLiteral("reset")); };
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
        h.finished = [this] { record(QStringLiteral("finished")); };
        return h;
    }
};

// Owns a worker and makes sure it is over before it is destroyed, even when a test fails early.
struct Worker {
    std::unique_ptr<down> thread;
    Worker(FakeWindow& window, const QString& root)
        : thread(std::make_unique<down>(&window.ui, window.hooks(), root, 1ms)) {}
    ~Worker() {
        thread->requestStop();
        thread->wait();
    }
    down* operator->() const { return thread.get(); }
};

template <typename Done> bool pumpUntil(Done done, std::chrono::milliseconds limit = 20s) {
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool runToEnd(Worker& worker) {
    worker->start();
    return pumpUntil([&] { return worker->isFinished(); }) && worker->wait(5000);
}

QStringList changes(const QStringList& log) {
    QStringList out;
    for (const QString& entry : log) {
        if (entry != QStringLiteral("rowCount") && !entry.startsWith(QStringLiteral("address")))
            out << entry;
    }
    return out;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList foldersIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

class DownWorker : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_www = new QTemporaryDir;
        s_server = new TestServer;
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(writeFile(s_www->filePath(QStringLiteral("%1.png").arg(i)),
                                  imageBytes(i, 20'000 * i)));
        ASSERT_TRUE(s_server->start(s_www->path()));
    }
    static void TearDownTestSuite() {
        delete s_server;
        delete s_www;
    }
    static QString image(int i) { return s_server->url(QStringLiteral("/files/%1.png").arg(i)); }
    static QString path(const char* route) { return s_server->url(QString::fromLatin1(route)); }

    void TearDown() override { EXPECT_FALSE(m_window.offUiThread); }

    QTemporaryDir m_tmp;
    QString m_root = m_tmp.filePath(QStringLiteral("Files"));
    FakeWindow m_window;

    static TestServer* s_server;
    static QTemporaryDir* s_www;
};

TestServer* DownWorker::s_server = nullptr;
QTemporaryDir* DownWorker::s_www = nullptr;

TEST_F(DownWorker, SavesRowsInListOrderIntoANewBatchFolderUnderAMissingRoot) {
    const QString root = m_tmp.filePath(QStringLiteral("not/yet/Files"));
    // Out of order on the server, to show that numbering follows list positions.
    m_window.rows = {image(3), image(1), image(2)};
    Worker worker(m_window, root);
    ASSERT_TRUE(runToEnd(worker));

    EXPECT_EQ(
        changes(m_window.log),
        QStringList({"total 3", "reset", "remaining 2", "step", "status 0 OK！", "remaining 1",
                     "step", "status 1 OK！", "remaining 0", "step", "status 2 OK！",
                     "notice 提示信息: 恭喜下载完毕！", "open", "finished"}));
    const QFileInfo batch(m_window.openedFolder);
    EXPECT_EQ(batch.absolutePath(), QFileInfo(root).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d$"))
                    .match(batch.fileName())
                    .hasMatch())
        << batch.fileName().toStdString();
    EXPECT_EQ(filesIn(batch.filePath()), QStringList({"1.jpg", "2.jpg", "3.jpg"}));
    EXPECT_EQ(readFile(batch.filePath() + "/1.jpg"), imageBytes(3, 60'000));
    EXPECT_EQ(readFile(batch.filePath() + "/2.jpg"), imageBytes(1, 20'000));
    EXPECT_EQ(readFile(batch.filePath() + "/3.jpg"), imageBytes(2, 40'000));
}

TEST_F(DownWorker, FailedRowsAreMarkedAndCountedAndTheBatchGoesOn) {
    m_window.rows = {image(1), path("/status/404"), image(2),
                     QStringLiteral("file:///etc/hostname")};
    Worker worker(m_window, m_root);
    ASSERT_TRUE(runToEnd(worker));

    const QStringList log = changes(m_window.log);
    EXPECT_EQ(log.filter(QStringLiteral("status")),
              QStringList({"status 0 OK！", "status 1 失败", "status 2 OK！", "status 3 失败"}));
    EXPECT_EQ(log.mid(log.size() - 3),
              QStringList({"notice 提示信息: 下载完毕，其中 2 个下载失败！", "open", "finished"}));
    EXPECT_EQ(filesIn(m_window.openedFolder), QStringList({"1.jpg", "3.jpg"}));
}

TEST_F(DownWorker, EmptyListMakesAnEmptyBatchFolderAndOpensIt) {
    Worker worker(m_window, m_root);
    ASSERT_TRUE(runToEnd(worker));

    EXPECT_EQ(
        changes(m_window.log),
        QStringList({"total 0", "reset", "notice 提示信息: 恭喜下载完毕！", "open", "finished"}));
    EXPECT_EQ(foldersIn(m_root), QStringList{QFileInfo(m_window.openedFolder).fileName()});
    EXPECT_TRUE(QFileInfo(m_window.openedFolder).isDir());
    EXPECT_EQ(QDir(m_window.openedFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{});
}

// Rows vanish either before the next address is read or before the status of the row just saved
// is set; both end the batch with the error notice and keep what was saved.
TEST_F(DownWorker, RowsRemovedDuringTheBatchEndItWithTheErrorNotice) {
    const struct {
        const char* name;
        qsizetype keep;
        QStringList tail;
    } cases[] = {
        {"address gone", 1, {"status 0 OK！", "notice 提示信息: 下载出错，从新下载！", "finished"}},
        {"status refused",
         0,
         {"status 0 OK！", "notice 提示信息: 下载出错，从新下载！", "finished"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString root = tmp.filePath(QStringLiteral("Files"));
        FakeWindow window;
        window.rows = {image(1), image(2), image(3)};
        window.onStep = [&] { window.rows = window.rows.mid(0, c.keep); };
        Worker worker(window, root);
        ASSERT_TRUE(runToEnd(worker));

        const QStringList log = changes(window.log);
        EXPECT_EQ(log.mid(log.size() - 3), c.tail);
        EXPECT_FALSE(log.contains(QStringLiteral("open")));
        EXPECT_EQ(log.filter(QStringLiteral("status")).size(), 1);
        const QStringList batches = foldersIn(root);
        ASSERT_EQ(batches.size(), 1);
        EXPECT_EQ(readFile(root + "/" + batches[0] + "/1.jpg"), imageBytes(1, 20'000));
        EXPECT_FALSE(window.offUiThread);
    }
}

TEST_F(DownWorker, BatchesStartedTogetherGetFoldersOfTheirOwn) {
    FakeWindow other;
    m_window.rows = {image(1)};
    other.rows = {image(2)};
    Worker first(m_window, m_root);
    Worker second(other, m_root);
    first->start();
    second->start();
    ASSERT_TRUE(pumpUntil([&] { return first->isFinished() && second->isFinished(); }));

    ASSERT_NE(m_window.openedFolder, QString());
    EXPECT_NE(m_window.openedFolder, other.openedFolder);
    EXPECT_EQ(readFile(m_window.openedFolder + "/1.jpg"), imageBytes(1, 20'000));
    EXPECT_EQ(readFile(other.openedFolder + "/1.jpg"), imageBytes(2, 40'000));
    EXPECT_FALSE(other.offUiThread);
}

// Stopped during a download that would otherwise stall for 15 s: the transfer is cancelled and the
// window hears nothing more, not even finished().
TEST_F(DownWorker, StopCancelsTheTransferAndLeavesTheWindowAlone) {
    m_window.rows = {image(1), path("/stall"), image(2)};
    Worker worker(m_window, m_root);
    worker->start();
    ASSERT_TRUE(pumpUntil([&] { return m_window.log.contains(QStringLiteral("address 1")); }));
    // Let the worker get into the stalled transfer.
    pumpUntil([] { return false; }, 300ms);

    worker->requestStop();
    const qsizetype seen = m_window.log.size();
    EXPECT_TRUE(worker->wait(10'000));
    pumpUntil([] { return false; }, 200ms);

    EXPECT_EQ(m_window.log.size(), seen) << m_window.log.join(", ").toStdString();
    EXPECT_FALSE(m_window.log.contains(QStringLiteral("finished")));
    const QStringList batches = foldersIn(m_root);
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(filesIn(m_root + "/" + batches[0]), QStringList{"1.jpg"});
}

// Stopped while a change waits for the UI thread: that change never happens.
TEST_F(DownWorker, StopWhileWaitingForTheWindowDropsThePendingChange) {
    m_window.rows = {image(1), image(2)};
    Worker worker(m_window, m_root);
    worker->start();
    ASSERT_TRUE(pumpUntil([&] { return m_window.log.contains(QStringLiteral("status 0 OK！")); }));
    // Not pumping: the worker's next call queues and waits.
    QThread::msleep(200);

    worker->requestStop();
    const qsizetype seen = m_window.log.size();
    EXPECT_TRUE(worker->wait(5000));
    pumpUntil([] { return false; }, 200ms);

    EXPECT_EQ(m_window.log.size(), seen) << m_window.log.join(", ").toStdString();
}

} // namespace
