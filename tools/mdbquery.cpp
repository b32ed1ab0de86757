// mdbquery DB.mdb "SQL" [--param NAME=VALUE ...]
// Runs one statement through the record store and prints the result as TSV: a header line of
// column names, then one line per row, with \t \n \r \\ escaped and NULL written as \N.
// Binary, OLE and unknown values are their bytes in hex, as the store's text of them.

#include "store/connection.h"
#include "store/query.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

void appendEscaped(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        switch (c) {
        case '\t': out.append("\\t"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\\': out.append("\\\\"); break;
        default: out.append(c);
        }
    }
}

constexpr const char* kHelp =
    "usage: mdbquery DB.mdb \"SQL\" [--param NAME=VALUE ...]\n"
    "Runs one statement on an Access (.mdb) file and prints the result as TSV: a header line of\n"
    "column names, then one line per row, with \\t \\n \\r \\\\ escaped and NULL written as \\N.\n"
    "Binary, OLE and unknown values are written as their bytes in upper-case hex.\n"
    "The statement is  select * from T [where COND] [order by C [asc|desc]]  where COND is built\n"
    "from C = v, C like v, and, or, not and parentheses, and v is a quoted literal or :NAME,\n"
    "bound with --param NAME=VALUE.\n";

int usage()
{
    std::fputs("usage: mdbquery DB.mdb \"SQL\" [--param NAME=VALUE ...]\n", stderr);
    return 2;
}

void flush(QByteArray& out)
{
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    out.clear();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && (args[1] == u"--help" || args[1] == u"-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (args.size() < 3)
        return usage();
    store::Connection connection;
    store::Query query(connection);
    query.setSql(args[2]);
    for (qsizetype i = 3; i < args.size(); ++i) {
        if (args[i] != u"--param" || i + 1 == args.size())
            return usage();
        const QString binding = args[++i];
        const qsizetype equals = binding.indexOf(u'=');
        if (equals <= 0)
            return usage();
        query.setParameter(binding.left(equals), binding.mid(equals + 1));
    }
    // Quoting the path lets it hold ';'.
    QString path = args[1];
    path.replace(u'"', QStringLiteral("\"\""));
    connection.setConnectionString(
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\";Persist Security Info=False")
            .arg(path));

    if (auto opened = query.open(); !opened) {
        std::fprintf(stderr, "%s\n", opened.error().toLocal8Bit().constData());
        return 1;
    }
    QByteArray out;
    const QStringList columns = query.columnNames();
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (c)
            out.append('\t');
        appendEscaped(out, columns[c]);
    }
    out.append('\n');
    for (; !query.isEmpty(); query.next()) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (c)
                out.append('\t');
            if (const auto value = query.valueAt(int(c)))
                appendEscaped(out, *value);
            else
                out.append("\\N");
        }
        out.append('\n');
        if (out.size() > (1 << 16))
            flush(out);
    }
    flush(out);
    return 0;
}
