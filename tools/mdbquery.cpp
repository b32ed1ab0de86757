// mdbquery DB.mdb "SQL" [--param NAME=VALUE ...]
// Runs one statement through the record store and prints the result as TSV: a header line of
// column names, then one line per row, with \t \n \r \\ escaped and NULL written as \N.
// Binary, OLE and unknown values are their bytes in hex, as the store's text of them.

#include "base/halves.h"
#include "store/connection.h"
#include "store/query.h"
#include "store/tablecache.h"

#include <QCoreApplication>
#include <QStringList>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace {

// Rows are read a block at a time: a block's rows are read in file order and written out in
// the statement's order. A block of rows in the statement's order lies all over the file, so
// each costs about a pass over it: a large table is done in at most 6 blocks. Only a block's
// text stays while it is made, a sixth of the table's at most; its cells are read a few
// thousand rows at a time.
constexpr size_t kMinBlockRows = 1 << 17;
constexpr size_t kMostBlocks = 6;
constexpr size_t kReadRows = 4096;

// A growing byte buffer written through a raw pointer: reserve room for the most a text can
// take, then write without further checks. Grown with realloc and never cleared, so room not
// yet written takes no memory.
class ByteBuffer {
public:
    char* room(size_t bytes)
    {
        if (m_used + bytes > m_capacity) {
            const size_t capacity = std::max(m_capacity * 2, m_used + bytes);
            char* grown = static_cast<char*>(std::realloc(m_bytes.get(), capacity));
            if (!grown)
                throw std::bad_alloc();
            m_bytes.release();
            m_bytes.reset(grown);
            m_capacity = capacity;
        }
        return m_bytes.get() + m_used;
    }
    void advanceTo(const char* end) { m_used = size_t(end - m_bytes.get()); }
    void put(char c)
    {
        *room(1) = c;
        ++m_used;
    }
    void put(const char* text, size_t n)
    {
        std::memcpy(room(n), text, n);
        m_used += n;
    }
    size_t size() const { return m_used; }
    const char* data() const { return m_bytes.get(); }
    void clear() { m_used = 0; }

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> m_bytes;
    size_t m_capacity = 0;
    size_t m_used = 0;
};

// Writes an ASCII character, escaping \t \n \r and \\.
inline char* putAscii(char* at, char c)
{
    switch (c) {
    case '\t':
        *at++ = '\\';
        *at++ = 't';
        break;
    case '\n':
        *at++ = '\\';
        *at++ = 'n';
        break;
    case '\r':
        *at++ = '\\';
        *at++ = 'r';
        break;
    case '\\':
        *at++ = '\\';
        *at++ = '\\';
        break;
    default:
        *at++ = c;
    }
    return at;
}

// Latin-1 text as escaped UTF-8, straight from where the table keeps it.
void putEscaped(ByteBuffer& out, QLatin1StringView text)
{
    char* at = out.room(2 * size_t(text.size()));
    for (char c : text) {
        const auto byte = uchar(c);
        if (byte < 0x80) {
            at = putAscii(at, c);
        } else {
            *at++ = char(0xC0 | (byte >> 6));
            *at++ = char(0x80 | (byte & 0x3F));
        }
    }
    out.advanceTo(at);
}

// UTF-16 text as escaped UTF-8; a lone surrogate becomes U+FFFD, as QString::toUtf8 has it.
void putEscaped(ByteBuffer& out, QStringView text)
{
    const qsizetype n = text.size();
    char* at = out.room(3 * size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            at = putAscii(at, char(unit));
            continue;
        }
        char32_t code = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < n
            && QChar::isLowSurrogate(text[i + 1].unicode()))
            code = QChar::surrogateToUcs4(unit, text[++i].unicode());
        else if (QChar::isSurrogate(unit))
            code = 0xFFFD;
        if (code < 0x800) {
            *at++ = char(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            *at++ = char(0xE0 | (code >> 12));
            *at++ = char(0x80 | ((code >> 6) & 0x3F));
        } else {
            *at++ = char(0xF0 | (code >> 18));
            *at++ = char(0x80 | ((code >> 12) & 0x3F));
            *at++ = char(0x80 | ((code >> 6) & 0x3F));
        }
        *at++ = char(0x80 | (code & 0x3F));
    }
    out.advanceTo(at);
}

// Row i of cells as a TSV line.
void putRow(ByteBuffer& out, const store::CellRows& cells, size_t i, int columns, QString& scratch)
{
    for (int c = 0; c < columns; ++c) {
        if (c)
            out.put('\t');
        if (cells.isNull(i, c)) {
            out.put("\\N", 2);
        } else if (const auto view = cells.textView(i, c)) {
            std::visit([&out](auto text) { putEscaped(out, text); }, *view);
        } else {
            // Numbers, dates and code page text are made into text first.
            scratch.resize(0);
            cells.appendText(i, c, scratch);
            putEscaped(out, QStringView(scratch));
        }
    }
    out.put('\n');
}

// Only the main thread writes; a line at a time, so the stream's lock is not taken for each.
void write(const char* data, size_t n)
{
    fwrite_unlocked(data, 1, n, stdout);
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

// Gives the statement and its --param NAME=VALUE bindings to query; false on a malformed line.
bool bindArguments(const QStringList& args, store::Query& query)
{
    query.setSql(args[2]);
    for (qsizetype i = 3; i < args.size(); ++i) {
        if (args[i] != u"--param" || i + 1 == args.size())
            return false;
        const QString binding = args[++i];
        const qsizetype equals = binding.indexOf(u'=');
        if (equals <= 0)
            return false;
        query.setParameter(binding.left(equals), binding.mid(equals + 1));
    }
    return true;
}

void printHeader(const store::TableData& table)
{
    ByteBuffer header;
    for (int c = 0; c < table.columnCount(); ++c) {
        if (c)
            header.put('\t');
        putEscaped(header, QStringView(table.columnNames[c]));
    }
    header.put('\n');
    write(header.data(), header.size());
}

// Prints rows a block at a time, each block read from the file in file order and encoded in
// that order too, where the cells lie one after another; the lines then go out in the
// statement's order. The two halves of a block are read and encoded at once. The buffers are
// kept from block to block, as fresh memory costs a page fault a page.
class BlockPrinter {
public:
    explicit BlockPrinter(const store::TableData& table)
        : m_table(table), m_columns(size_t(table.columnCount()))
    {
        for (int c = 0; c < table.columnCount(); ++c)
            m_columns[size_t(c)] = c;
    }

    // Prints the lines of rows in their order; the error of a read that failed, or "".
    QString print(std::span<const int> rows)
    {
        const size_t count = rows.size();
        m_visit.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_visit[i] = {rows[i], int(i)};
        // Rows in table order (a statement without an order, say) are visited as they come, and
        // each half's lines are already in the statement's order.
        const bool inFileOrder = std::is_sorted(rows.begin(), rows.end());
        if (!inFileOrder)
            std::sort(m_visit.begin(), m_visit.end());
        m_lines.resize(count);
        const int halves = base::inTwoHalves(
            count, 2, [this](int h, size_t begin, size_t end) { encode(h, begin, end); });
        for (int h = 0; h < halves; ++h) {
            if (!m_halves[h].error.isEmpty())
                return m_halves[h].error;
        }
        if (inFileOrder) {
            // A block of one row has one half; the other still holds an earlier block's text.
            for (int h = 0; h < halves; ++h)
                write(m_halves[h].text.data(), m_halves[h].text.size());
            return {};
        }
        for (const Line& line : m_lines)
            write(m_halves[line.half].text.data() + line.start, line.length);
        return {};
    }

private:
    // A half's rows are read a few thousand at a time: only their text stays for the whole
    // block, so a block can hold more rows and the file is gone over fewer times.
    void encode(int h, size_t begin, size_t end)
    {
        Half& half = m_halves[h];
        half.text.clear();
        half.error.clear();
        for (size_t part = begin; part < end; part += kReadRows) {
            const size_t partEnd = std::min(end, part + kReadRows);
            half.rows.resize(partEnd - part);
            for (size_t i = part; i < partEnd; ++i)
                half.rows[i - part] = m_visit[i].first;
            const auto cells = m_table.readRows(half.rows, m_columns);
            if (!cells) {
                half.error = cells.error();
                return;
            }
            for (size_t i = part; i < partEnd; ++i) {
                const size_t start = half.text.size();
                putRow(half.text, *cells, i - part, m_table.columnCount(), half.scratch);
                m_lines[size_t(m_visit[i].second)] = {
                    std::uint32_t(h), std::uint32_t(half.text.size() - start), start};
            }
        }
    }

    struct Half {
        ByteBuffer text;
        std::vector<int> rows;
        QString scratch;
        QString error;
    };
    struct Line {
        std::uint32_t half;
        std::uint32_t length;
        size_t start;
    };
    const store::TableData& m_table;
    std::vector<int> m_columns;
    Half m_halves[2];
    std::vector<std::pair<int, int>> m_visit; // table row, place in the block's order
    std::vector<Line> m_lines;                // by place
};

} // namespace

int main(int argc, char* argv[])
{
    // Large blocks come from and go back to the system whole: with glibc's moving threshold, the
    // freed sort keys and read blocks would stay resident as heap for the rest of the run.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && (args[1] == u"--help" || args[1] == u"-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    store::Connection connection;
    connection.setKeepsColumns(false); // one statement: nothing is worth keeping for a next one
    store::Query query(connection);
    if (args.size() < 3 || !bindArguments(args, query))
        return usage();
    connection.setConnectionString(store::connectionStringFor(args[1]));

    if (auto opened = query.open(); !opened) {
        std::fprintf(stderr, "%s\n", opened.error().toLocal8Bit().constData());
        return 1;
    }
    const std::shared_ptr<const store::TableData> table = query.snapshot();
    const std::vector<int>& rows = query.resultRows();
    // One write a megabyte, however short the lines.
    std::setvbuf(stdout, nullptr, _IOFBF, std::size_t(1) << 20);
    printHeader(*table);
    BlockPrinter printer(*table);
    const size_t blockRows = std::max(kMinBlockRows, (rows.size() + kMostBlocks - 1) / kMostBlocks);
    for (size_t first = 0; first < rows.size(); first += blockRows) {
        const size_t count = std::min(blockRows, rows.size() - first);
        if (const QString error = printer.print(std::span(rows).subspan(first, count));
            !error.isEmpty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    std::fflush(stdout);
    return 0;
}
