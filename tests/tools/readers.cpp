/*
 * Reads one database table through two outside programs, so tests can compare what they see. Both
 * readers go through one helper that runs a process to its end and returns either its output or an
 * error text, and both hand a failure on in the result's error field instead of throwing. The node
 * script's output is parsed as JSON lines, the mdbtools output as separated text. Callers must
 * check error first, since a failed read can leave the other fields at their defaults or partly
 * filled.
 */
#include "tests/tools/readers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// An empty error means success; out is filled in that case alone.
struct Run {
    QString error;
    QByteArray out;
};

Run run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot be started also lands here, as waitForFinished then returns false. The
    // limit is 120,000 ms per process, and a crash counts as not finished.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return {program + " did not finish: " + p.errorString(), {}};
    if (p.exitCode() != 0)
        return {QStringLiteral("%1 exited with %2: %3")
                    .arg(program)
                    .arg(p.exitCode())
                    .arg(QString::fromUtf8(p.readAllStandardError())),
                {}};
    return {{}, p.readAllStandardOutput()};
}

} // namespace

MdbReaderTable readWithMdbReader(const QString& file, const QString& table)
{
    MdbReaderTable result;
    const QString dir = qEnvironmentVariable("QUNMA_MDB_READER_DIR");
    if (dir.isEmpty()) {
        result.error = "QUNMA_MDB_READER_DIR is not set; install mdb-reader with "
                       "npm install --prefix <build>/npm mdb-reader@3";
        return result;
    }
    Run r = run("node",
                {QStringLiteral(QUNMA_SOURCE_DIR "/tests/tools/read_mdb_reader.mjs"), file, table});
    if (!r.error.isEmpty()) {
        result.error = r.error;
        return result;
    }
    // Output ending in a newline yields an empty last piece, which the loop skips. Blank lines
    // still advance i, so the number in a parse error is the true output line.
    const QList<QByteArray> lines = r.out.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(lines[i], &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            result.error = "mdb-reader output line " + QString::number(i + 1) + ": "
                           + parseError.errorString();
            return result;
        }
        // The first line must be the head object; later lines are arrays, one per row.
        if (i == 0) {
            const QJsonObject head = doc.object();
            for (const auto& t : head["tables"].toArray())
                result.tables << t.toString();
            // A missing or non-numeric count stays -1, which no real count can be.
            result.rowCount = head["rowCount"].toInteger(-1);
            for (const auto& c : head["columns"].toArray()) {
                result.columns << c.toObject()["name"].toString();
                result.columnTypes << c.toObject()["type"].toString();
            }
        } else {
            result.rows.push_back(doc.array());
        }
    }
    return result;
}

MdbToolsTable readWithMdbTools(const QString& file, const QString& table)
{
    MdbToolsTable result;
    Run tables = run("mdb-tables", {"-1", file});
    Run count = run("mdb-count", {file, table});
    // Unit and record separators keep tabs, newlines and quotes in values unambiguous.
    Run exported = run("mdb-export", {"-Q", "-d", "\x1f", "-R", "\x1e", "-b", "hex", "-D",
                                      "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S", file, table});
    // All three programs have run by now; the first failure in this order is the one reported.
    for (const Run* r : {&tables, &count, &exported}) {
        if (!r->error.isEmpty()) {
            result.error = r->error;
            return result;
        }
    }
    result.tables = QString::fromUtf8(tables.out).split('\n', Qt::SkipEmptyParts);
    for (QString& t : result.tables)
        t = t.trimmed();
    result.rowCount = QString::fromUtf8(count.out).trimmed().toLongLong();
    // Every record ends with the separator, so the last piece is empty; an empty record before it
    // is a row of one empty cell.
    QList<QByteArray> records = exported.out.split('\x1e');
    // For example, "a\x1e" "1\x1e" splits into "a", "1" and "", and the last piece goes. Splitting
    // empty output still gives one piece, so there is always something to remove.
    records.removeLast();
    bool header = true;
    for (const QByteArray& row : records) {
        // Empty parts are kept, so "1\x1f\x1f3" gives three cells and later cells stay under their
        // columns.
        QStringList cells = QString::fromUtf8(row).split(QChar(0x1f));
        if (header)
            result.columns = cells;
        else
            result.rows.push_back(std::move(cells));
        header = false;
    }
    return result;
}
