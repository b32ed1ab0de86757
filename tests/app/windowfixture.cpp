/*
 * Gives each window test a temporary working folder, writes the category list and database into
 * it, and drives the real window over them. The data files have to be in place before
 * openWindow(), whose first show opens the database. waitIdle(), listEveryRow() and column() use
 * window unchecked, so they come after it.
 */
#include "tests/app/windowfixture.h"

#include "listing/resultmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>

void WindowTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_previousDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("/data"))));
}

void WindowTest::TearDown()
{
    // Empty when the test never opened a window or reset it itself. It is destroyed here while
    // port exists and the temporary folder is still current.
    if (window) {
        port.defaultAnswer = true;
        window.reset();
    }
    // Moves out of the temporary folder before m_dir's destructor tries to remove it.
    QDir::setCurrent(m_previousDir);
}

void WindowTest::writeCategories(const QStringList& categories)
{
    QStringEncoder gbk("GBK");
    QFile file(path(QStringLiteral("/data/list.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const QString& category : categories)
        file.write(QByteArray(gbk.encode(category)) + "\r\n");
}

void WindowTest::writeDatabase(const std::vector<ErweimaRecord>& records)
{
    const QString error = writeErweimaDb(path(QStringLiteral("/data/data.mdb")), records);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
}

Tfrmsaoma& WindowTest::openWindow()
{
    window = std::make_unique<Tfrmsaoma>(port);
    window->show();
    return *window;
}

void WindowTest::waitIdle()
{
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->hasRunningWorkers(); }, 20000));
    // Handles what a worker posted just before it ended.
    QCoreApplication::processEvents();
}

void WindowTest::listEveryRow()
{
    window->edtci->setText(QString());
    window->btnall->click();
    waitIdle();
}

QStringList WindowTest::column(int c) const
{
    QStringList texts;
    for (int position = 0; position < window->rows->rowCount(); ++position)
        texts.append(window->rows->text(position, c));
    return texts;
}

ErweimaRecord record(const QString& title, const QString& published, const QString& category,
                     const QString& city, const QString& image)
{
    return {title, published, category, city, image, QStringLiteral("示例群站")};
}
