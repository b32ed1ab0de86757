// The store against the two reference readers, cell by cell: libmdb through mdb-export and the
// npm package mdb-reader. Run on every file the writer tests make and on real Access-made files
// (Jet3, Jet4 and ACE) kept beside the project, never in it.

#include "store/tablecache.h"
#include "tests/tools/readers.h"
#include "tests/tools/writerfixtures.h"

#include <QDateTime>
#include <QDir>
#include <QJsonValue>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

namespace {

using namespace Qt::StringLiterals;

QString shortened(const QString& s) {
    return s.size() > 60 ? s.left(60) + u"…"_s : s;
}

// libmdb prints a Yes/No value as 1/0, the store as True/False.
QString fromMdbExport(const QString& type, const QString& exported) {
    if (type == u"boolean")
        return exported == u"1" ? u"True"_s : exported == u"0" ? u"False"_s : exported;
    return exported;
}

// Whether the store's text for a non-NULL cell is mdb-reader's JSON value. mdb-reader hands out
// JavaScript values, so numbers, booleans and dates are compared as values, not as text.
bool sameAsMdbReader(const QString& type, const QString& text, const QJsonValue& value) {
    if (type == u"boolean")
        return value.isBool() && text == (value.toBool() ? u"True" : u"False");
    if (type == u"byte" || type == u"integer" || type == u"long")
        return value.isDouble() && text == QString::number(value.toInteger());
    if (type == u"double" || type == u"float") {
        bool ok = false;
        const double stored = text.toDouble(&ok);
        if (!ok || !value.isDouble())
            return false;
        // mdb-reader widens a Single to double; libmdb prints it to single precision.
        if (type == u"float")
            return float(stored) == float(value.toDouble());
        return stored == value.toDouble();
    }
    if (type == u"datetime") {
        // mdb-reader makes a UTC instant with milliseconds; the store rounds to the second.
        const QDateTime instant = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (!instant.isValid())
            return false;
        const qint64 seconds = qint64(std::floor((instant.toMSecsSinceEpoch() + 500) / 1000.0));
        return text ==
               QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    }
    if (type == u"ole" || type == u"binary")
        return text.isEmpty(); // the store has no text form for binary data
    return value.isString() && text == value.toString();
}

// Compares one table in all three readers; tableNames is the store's list of the file's tables.
void crossCheckTable(store::TableCache& cache, const QString& file, const QString& name,
                     const QStringList& tableNames) {
    SCOPED_TRACE(name.toStdString());
    auto read = cache.table(name);
    ASSERT_TRUE(read) << read.error().toStdString();
    const store::TableData& ours = **read;
    const MdbToolsTable mt = readWithMdbTools(file, name);
    ASSERT_TRUE(mt.error.isEmpty()) << mt.error.toStdString();
    const MdbReaderTable mr = readWithMdbReader(file, name);
    ASSERT_TRUE(mr.error.isEmpty()) << mr.error.toStdString();

    EXPECT_EQ(tableNames, mt.tables) << "mdb-tables";
    EXPECT_EQ(tableNames, mr.tables) << "mdb-reader";
    ASSERT_EQ(ours.columnNames, mt.columns) << "mdb-export";
    ASSERT_EQ(ours.columnNames, mr.columns) << "mdb-reader";
    ASSERT_EQ(size_t(ours.rowCount()), mt.rows.size()) << "mdb-export";
    ASSERT_EQ(size_t(ours.rowCount()), mr.rows.size()) << "mdb-reader";

    int mismatches = 0;
    auto mismatch = [&](const char* reader, int r, int c, const QString& theirs) {
        if (++mismatches <= 10)
            ADD_FAILURE()
                << reader << " row " << r + 1 << " column " << ours.columnNames[c].toStdString()
                << " (" << mr.columnTypes[c].toStdString() << "): store '"
                << (ours.isNull(r, c) ? u"NULL"_s : shortened(ours.text(r, c))).toStdString()
                << "', " << reader << " '" << shortened(theirs).toStdString() << "'";
    };
    for (int r = 0; r < ours.rowCount(); ++r) {
        ASSERT_EQ(mt.rows[r].size(), ours.columnCount()) << "mdb-export row " << r + 1;
        ASSERT_EQ(mr.rows[r].size(), ours.columnCount()) << "mdb-reader row " << r + 1;
        for (int c = 0; c < ours.columnCount(); ++c) {
            const QString& type = mr.columnTypes[c];
            const QString text = ours.text(r, c);
            // libmdb's export prints NULL and "" alike, so only the text is compared there.
            if (text != fromMdbExport(type, mt.rows[r][c]))
                mismatch("mdb-export", r, c, mt.rows[r][c]);
            const QJsonValue value = mr.rows[r].at(c);
            if (value.isNull() != ours.isNull(r, c) ||
                (!value.isNull() && !sameAsMdbReader(type, text, value)))
                mismatch("mdb-reader", r, c,
                         value.isNull() ? u"NULL"_s : value.toVariant().toString());
        }
    }
}

void crossCheckFile(const QString& file) {
    auto cache = store::TableCache::open(file);
    ASSERT_TRUE(cache) << cache.error().toStdString();
    auto names = (*cache)->tableNames();
    ASSERT_TRUE(names) << names.error().toStdString();
    ASSERT_FALSE(names->isEmpty());
    for (const QString& name : *names)
        crossCheckTable(**cache, file, name, *names);
}

class WriterFileCrossCheck : public ::testing::TestWithParam<std::string> {};

TEST_P(WriterFileCrossCheck, ReadsAsBothReferenceReadersDo) {
    const WriterFixture& f = writerFixture(GetParam());
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromStdString(f.name) + u".mdb"_s);
    ASSERT_EQ(f.write(file), "");
    crossCheckFile(file);
}

std::vector<std::string> writerFixtureNames() {
    std::vector<std::string> names;
    for (const WriterFixture& f : writerFixtures())
        names.push_back(f.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(WriterTests, WriterFileCrossCheck,
                         ::testing::ValuesIn(writerFixtureNames()),
                         [](const auto& info) { return info.param; });

// The shared samples are read where they are; a checkout without them skips these tests
// loudly, and CI (CI=true) fails instead, so they can never pass by not running.
class SampleCrossCheck : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleCrossCheck, ReadsAsBothReferenceReadersDo) {
    const QDir samples(QStringLiteral(QUNMA_SHARED_DIR "/reference/access-samples"));
    if (!samples.exists()) {
        const std::string message =
            "the shared Access samples are not at " + samples.path().toStdString();
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << message;
        GTEST_SKIP() << message;
    }
    const QString file = samples.filePath(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    crossCheckFile(file);
}

INSTANTIATE_TEST_SUITE_P(AccessSamples, SampleCrossCheck,
                         ::testing::Values("V1997-test.mdb", "V2000-test.mdb", "V2003-test.mdb",
                                           "V2007-test.accdb", "V2010-test.accdb",
                                           "V2016-longtext.accdb", "V2016-withdeletedcol.accdb"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 c = std::isalnum((unsigned char)c) ? c : '_';
                             return name;
                         });

} // namespace
