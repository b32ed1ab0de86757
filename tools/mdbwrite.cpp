// mdbwrite OUT.mdb TABLE < rows.tsv
// Writes a Jet4 (.mdb) file holding one table from UTF-8 TSV on standard input; see
// tools/tsv.h for the input form. On bad input it prints one message naming the line and
// column, exits with status 1 and leaves no output file.
#include "jet4/writer/jet4writer.h"
#include "tools/tsv.h"

#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr const char* kHelp =
    "usage: mdbwrite OUT.mdb TABLE < rows.tsv\n"
    "Writes an Access (Jet 4) file holding one table from UTF-8 TSV on standard input.\n"
    "The first line names the columns: name:type separated by tabs, type one of text(N), memo,\n"
    "long, datetime. In data lines a cell of exactly \\N is NULL, \\t \\n \\r \\\\ stand for\n"
    "tab, line feed, carriage return and backslash, and dates are written yyyy-mm-dd hh:mm:ss.\n";

int failLine(long line, const std::string& message)
{
    std::cerr << "mdbwrite: line " << line << ", " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << kHelp;
        return 0;
    }
    if (argc != 3) {
        std::cerr << "usage: mdbwrite OUT.mdb TABLE < rows.tsv\n"
                     "The first line names the columns: name:type separated by tabs, type one "
                     "of text(N), memo, long, datetime.\n";
        return 2;
    }
    std::ios::sync_with_stdio(false);
    std::string line;
    long lineNo = 1;
    if (!std::getline(std::cin, line)) {
        std::cerr << "mdbwrite: line 1: the input is empty; expected the header line\n";
        return 1;
    }
    if (line.ends_with('\r'))
        line.pop_back();
    auto columns = tools::parseTsvHeader(line);
    if (!columns)
        return failLine(lineNo, columns.error());
    auto writer = jet4::TableWriter::create(argv[1], argv[2], *columns);
    if (!writer) {
        // Column problems come from the header line; table and file problems from the arguments.
        if (writer.error().starts_with("column "))
            return failLine(lineNo, writer.error());
        std::cerr << "mdbwrite: " << writer.error() << '\n';
        return 1;
    }
    std::vector<jet4::Cell> cells;
    while (std::getline(std::cin, line)) {
        ++lineNo;
        if (line.ends_with('\r'))
            line.pop_back();
        if (auto parsed = tools::parseTsvRow(line, *columns, cells); !parsed)
            return failLine(lineNo, parsed.error());
        if (auto added = (*writer)->addRow(cells); !added)
            return failLine(lineNo, added.error());
    }
    if (std::cin.bad()) {
        std::cerr << "mdbwrite: cannot read standard input\n";
        return 1;
    }
    if (auto done = (*writer)->finish(); !done) {
        std::cerr << "mdbwrite: " << done.error() << '\n';
        return 1;
    }
    return 0;
}
