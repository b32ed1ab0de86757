#pragma once

#include "app/Unitsaoma.h"
#include "tests/app/fakeport.h"
#include "tests/support/erweimafixture.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The real window in a fresh working folder holding data/list.txt and data/data.mdb.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void writeCategories(const QStringList& categories);
    void writeDatabase(const std::vector<ErweimaRecord>& records);
    // Creates and shows the window (start-up, then the first show opens the database).
    Tfrmsaoma& openWindow();
    // Waits until every worker has ended and the window has taken all it was sent.
    void waitIdle();
    // Searches with an empty keyword, which lists every row, and waits for the listing.
    void listEveryRow();

    QStringList column(int column) const;
    QStringList captions() const { return column(0); }
    QString path(const QString& relative) const { return m_dir.path() + relative; }

    FakePort port;
    std::unique_ptr<Tfrmsaoma> window;

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
};

ErweimaRecord record(const QString& title, const QString& published, const QString& category,
                     const QString& city = QStringLiteral("北京"),
                     const QString& image = QStringLiteral("http://127.0.0.1:1/qr.png"));
