// Prints every row of the keyword statement (the empty keyword: every row matches), and of a plain
// select * in table order, with mdbquery, beside mdb-export printing the same table, on one file of
// the erweima shape; both write to /dev/null. Prints wall time, their ratio and mdbquery's peak
// memory against the file. usage: bench_mdbquery [ROWS ...]   (default: 1000000); with
// QUNMA_BENCH_KEEP_FILE=1 the files stay in the temp folder as bench_mdbquery_ROWS.mdb, for
// profiling mdbquery on them.
#include "bench/support/erweimarows.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double seconds = -1;
    long peakKb = 0;
};

// Runs argv with its output to /dev/null; wall time and the child's peak resident size.
Run timed(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run run;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)
            && WEXITSTATUS(status) == 0) {
            run.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.peakKb = usage.ru_maxrss;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

bool writeFile(const std::filesystem::path& file, long rows)
{
    ErweimaRows generated;
    auto writer = jet4::TableWriter::create(file.string(), "erweima", jet4::erweimaColumns());
    if (!writer)
        return false;
    for (long i = 0; i < rows; ++i) {
        if (!(*writer)->addRow(generated.row(i)))
            return false;
    }
    return bool((*writer)->finish());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes.push_back(1000000);
    const std::string statement =
        "select * from erweima where wxqlist like :ci or wxqjianjie like :ci "
        "or wxqcity like :ci order by wxqfabu desc";
    int failures = 0;
    for (const long rows : sizes) {
        const std::filesystem::path file = std::filesystem::temp_directory_path()
                                           / ("bench_mdbquery_" + std::to_string(rows) + ".mdb");
        if (!writeFile(file, rows)) {
            std::fprintf(stderr, "could not write %s\n", file.c_str());
            return 1;
        }
        const double fileMb = double(std::filesystem::file_size(file)) / 1e6;
        const Run reference = timed({"mdb-export", file.string(), "erweima"});
        const Run ours = timed({QUNMA_MDBQUERY, file.string(), statement, "--param", "ci=%%"});
        const Run plain = timed({QUNMA_MDBQUERY, file.string(), "select * from erweima"});
        if (!std::getenv("QUNMA_BENCH_KEEP_FILE")) // kept for profiling mdbquery on it
            std::filesystem::remove(file);
        std::printf("== %ld rows, %.0f MB ==\n", rows, fileMb);
        if (reference.seconds < 0 || ours.seconds < 0 || plain.seconds < 0) {
            std::printf("a run failed (mdb-export %.3f s, mdbquery %.3f s, select * %.3f s)\n",
                        reference.seconds, ours.seconds, plain.seconds);
            ++failures;
            continue;
        }
        std::printf("mdb-export, every row:             %.3f s\n", reference.seconds);
        std::printf(
            "mdbquery keyword statement, every row: %.3f s = %.2f x mdb-export (goal <= 0.5)\n",
            ours.seconds, ours.seconds / reference.seconds);
        std::printf("mdbquery select *, table order:     %.3f s = %.2f x mdb-export\n",
                    plain.seconds, plain.seconds / reference.seconds);
        std::printf("mdbquery peak memory:              %.0f MB = %.2f x the file (goal <= 0.5)\n",
                    ours.peakKb / 1024.0, ours.peakKb / 1024.0 / (fileMb / 1.048576));
    }
    return failures == 0 ? 0 : 1;
}
