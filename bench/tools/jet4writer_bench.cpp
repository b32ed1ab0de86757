// Writes 1,000,000 rows of the erweima shape with the Jet4 writer and reads them back with
// mdb-export. Prints rows per second, the file size and the read-back time.
// usage: bench_jet4writer [ROWS] [DIR] [keep]   (defaults: 1000000, the system temp directory;
// "keep" leaves the file for other readers)
#include "bench/support/erweimarows.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The steady clock never jumps when the system time is adjusted, so an interval cannot come out
// negative.
double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::filesystem::path dir =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
    const std::filesystem::path file = dir / "bench_jet4writer.mdb";

    // Built before the clock starts, so filling the text pools is not charged to the writer;
    // making each row is.
    ErweimaRows generated;

    const auto start = std::chrono::steady_clock::now();
    auto writer = jet4::TableWriter::create(file.string(), "erweima", jet4::erweimaColumns());
    if (!writer) {
        std::fprintf(stderr, "%s\n", writer.error().c_str());
        return 1;
    }
    for (long i = 0; i < rows; ++i) {
        // Refers to cells the generator overwrites on the next row() call, so they must be handed
        // to addRow within this pass.
        const std::vector<jet4::Cell>& cells = generated.row(i);
        if (auto r = (*writer)->addRow(cells); !r) {
            std::fprintf(stderr, "row %ld: %s\n", i + 1, r.error().c_str());
            return 1;
        }
    }
    if (auto r = (*writer)->finish(); !r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        return 1;
    }
    // Taken after finish(), so the rate covers creating the file, adding the rows and completing
    // it.
    const double writeSeconds = secondsSince(start);
    const auto size = std::filesystem::file_size(file);

    const auto readStart = std::chrono::steady_clock::now();
    // -H leaves out the header line, so the count from wc equals the number of rows; with it,
    // 1,000,000 rows would give 1,000,001. The quotes keep a path with spaces in one piece.
    const std::string command = "mdb-export -H '" + file.string() + "' erweima | wc -l";
    FILE* pipe = ::popen(command.c_str(), "r");
    long exported = -1;
    // wc prints only when its input ends, so this read waits for the whole export. If no number
    // arrives, exported stays -1.
    if (!pipe || std::fscanf(pipe, "%ld", &exported) != 1)
        exported = -1;
    if (pipe)
        ::pclose(pipe);
    const double readSeconds = secondsSince(readStart);

    std::printf("rows written        %ld\n", rows);
    std::printf("write time          %.2f s\n", writeSeconds);
    std::printf("rows per second     %.0f\n", rows / writeSeconds);
    // Jet4 pages are 4,096 bytes, while the MB figure is decimal.
    std::printf("file size           %.1f MB (%llu bytes, %llu pages)\n", size / 1e6,
                static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(size / 4096));
    std::printf("mdb-export read     %.2f s, %ld lines\n", readSeconds, exported);
    // "keep" counts only as the third argument, so ROWS and DIR must be given before it.
    if (argc <= 3 || std::string(argv[3]) != "keep")
        std::filesystem::remove(file);
    // The exit status also checks the writer: it is 0 only if mdb-export returned as many lines as
    // rows were requested.
    return exported == rows ? 0 : 1;
}
