// Writes 1,000,000 rows of the erweima shape with the Jet4 writer and reads them back with
// mdb-export. Prints rows per second, the file size and the read-back time.
// usage: bench_jet4writer [ROWS] [DIR] [keep]   (defaults: 1000000, the system temp directory;
// "keep" leaves the file for other readers)
#include "jet4/erweima.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

std::string chinese(std::mt19937& rng, int maxChars)
{
    std::uniform_int_distribution<int> len(0, maxChars);
    std::uniform_int_distribution<int> cp(0x4E00, 0x9FA5);
    std::string s;
    for (int n = len(rng); n > 0; --n) {
        const int c = cp(rng);
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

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

    std::mt19937 rng(7);
    // Generate a pool up front so that the figure measures the writer, not the generator.
    std::vector<std::string> titles, lists, cities;
    for (int i = 0; i < 4096; ++i) {
        titles.push_back(chinese(rng, 40));
        lists.push_back(chinese(rng, 6));
        cities.push_back(chinese(rng, 3));
    }

    const auto start = std::chrono::steady_clock::now();
    auto writer = jet4::TableWriter::create(file.string(), "erweima",
                                            jet4::erweimaColumns());
    if (!writer) {
        std::fprintf(stderr, "%s\n", writer.error().c_str());
        return 1;
    }
    std::vector<jet4::Cell> cells(7);
    char date[32];
    for (long i = 0; i < rows; ++i) {
        std::snprintf(date, sizeof date, "2024-%02ld-%02ld %02ld:%02ld:00", 1 + i % 12,
                      1 + i % 28, i % 24, i % 60);
        cells[0] = std::to_string(i + 1);
        cells[1] = titles[size_t(i) % titles.size()];
        cells[2] = std::string(date);
        cells[3] = lists[size_t(i * 7) % lists.size()];
        cells[4] = i % 10 ? jet4::Cell(cities[size_t(i * 13) % cities.size()]) : std::nullopt;
        cells[5] = "http://img.example.com/qr/" + std::to_string(i) + ".jpg";
        cells[6] = "www.example.com";
        if (auto r = (*writer)->addRow(cells); !r) {
            std::fprintf(stderr, "row %ld: %s\n", i + 1, r.error().c_str());
            return 1;
        }
    }
    if (auto r = (*writer)->finish(); !r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        return 1;
    }
    const double writeSeconds = secondsSince(start);
    const auto size = std::filesystem::file_size(file);

    const auto readStart = std::chrono::steady_clock::now();
    const std::string command = "mdb-export -H '" + file.string() + "' erweima | wc -l";
    FILE* pipe = ::popen(command.c_str(), "r");
    long exported = -1;
    if (!pipe || std::fscanf(pipe, "%ld", &exported) != 1)
        exported = -1;
    if (pipe)
        ::pclose(pipe);
    const double readSeconds = secondsSince(readStart);

    std::printf("rows written        %ld\n", rows);
    std::printf("write time          %.2f s\n", writeSeconds);
    std::printf("rows per second     %.0f\n", rows / writeSeconds);
    std::printf("file size           %.1f MB (%llu bytes, %llu pages)\n", size / 1e6,
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(size / 4096));
    std::printf("mdb-export read     %.2f s, %ld lines\n", readSeconds, exported);
    if (argc <= 3 || std::string(argv[3]) != "keep")
        std::filesystem::remove(file);
    return exported == rows ? 0 : 1;
}
