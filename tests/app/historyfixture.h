#pragma once

// The window with a real image server whose images hold QR codes, for the tests of what the
// download history and the list's links do.
#include "tests/app/windowfixture.h"

#include "listing/resultmodel.h"
#include "tests/preview/imageserver.h"

#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

inline const QString kCodeA = QStringLiteral("https://weixin.qq.com/g/HISTORYA");
inline const QString kCodeB = QStringLiteral("https://weixin.qq.com/g/HISTORYB");

class HistoryWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        addCode(QStringLiteral("a.png"), kCodeA);
        addCode(QStringLiteral("a2.png"), kCodeA); // the same group under another address
        addCode(QStringLiteral("b.png"), kCodeB);
        writeCategories({QStringLiteral("红包福利群"), QStringLiteral("读书群")});
    }

    void addCode(const QString& name, const QString& text)
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("qrencode"),
                                    {QStringLiteral("-o"), server.folder() + u'/' + name, text}),
                  0);
    }

    QString image(const QString& name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.port()).arg(name);
    }

    // 群一 (a.png) and 群二 (b.png) in 红包福利群, listed in that order; 读书群 lists a code of
    // 红包福利群 again (a2.png), a new one (b.png) and the first again (a.png).
    void writeRecords()
    {
        writeDatabase({record(QStringLiteral("群一"), QStringLiteral("2026-12-14 09:00:00"),
                              QStringLiteral("红包福利群"), QStringLiteral("北京"),
                              image(QStringLiteral("a.png"))),
                       record(QStringLiteral("群二"), QStringLiteral("2026-12-14 08:00:00"),
                              QStringLiteral("红包福利群"), QStringLiteral("上海"),
                              image(QStringLiteral("b.png"))),
                       record(QStringLiteral("书一"), QStringLiteral("2026-12-13 09:00:00"),
                              QStringLiteral("读书群"), QStringLiteral("北京"),
                              image(QStringLiteral("a2.png"))),
                       record(QStringLiteral("书二"), QStringLiteral("2026-12-13 08:00:00"),
                              QStringLiteral("读书群"), QStringLiteral("北京"),
                              image(QStringLiteral("missing.png"))),
                       record(QStringLiteral("书三"), QStringLiteral("2026-12-13 07:00:00"),
                              QStringLiteral("读书群"), QStringLiteral("北京"),
                              image(QStringLiteral("a.png")))});
    }

    void listCategory(int row)
    {
        window->lstfenlei->setCurrentRow(row);
        window->lstfenleiClick();
        waitIdle();
    }

    // Downloads the listed rows and returns the batch's folder name.
    QString runBatch()
    {
        const QStringList before = batchFolders();
        port.messages.clear();
        window->btndown->click();
        waitIdle();
        QStringList after = batchFolders();
        for (const QString& name : before)
            after.removeOne(name);
        return after.size() == 1 ? after[0] : QString();
    }

    QStringList batchFolders() const
    {
        return QDir(path(QStringLiteral("/Files"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QString tip(int row) const
    {
        return window->rows->index(row, 6).data(Qt::ToolTipRole).toString();
    }

    // "已于 12-14 22:23 保存：Files/12-14 22.23.32/5.jpg" for a batch folder and file number.
    static QString savedNote(const QString& folder, int file)
    {
        return QStringLiteral("已于 %1:%2 保存：Files/%3/%4.jpg")
            .arg(folder.left(8), folder.mid(9, 2), folder)
            .arg(file);
    }

    QString historyFile() const { return path(QStringLiteral("/Files/history.sqlite")); }

    ImageServer server;
};
