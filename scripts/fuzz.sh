#!/usr/bin/env bash
# Builds every libFuzzer target with clang into build-fuzz/ (or $FUZZ_BUILD_DIR) and runs each
# for SECONDS (default 60) on a copy of its seed corpus in a temporary folder: the committed
# fuzz/corpus/<target>/ if any, plus whatever fuzz/<target>_seeds.sh makes. Fails on the first
# crash, sanitizer report, hang (-timeout) or memory blow-up (-rss_limit_mb); the input that did
# it is kept in build-fuzz/findings/.
# usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
clangxx=${FUZZ_CXX:-clang++-16}
clangc=${FUZZ_CC:-clang-16}

CC=$clangc CXX=$clangxx cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUNMA_BUILD_FUZZ=ON -DQUNMA_BUILD_TESTS=OFF -DQUNMA_BUILD_BENCH=OFF >/dev/null
mapfile -t fuzzers < <(grep -v '^$' "$build/fuzz/fuzzers.txt")
# mdbwrite makes seed files.
cmake --build "$build" --target "${fuzzers[@]}" mdbwrite -j"$(nproc)"

findings=$build/findings
mkdir -p "$findings"
for fuzzer in "${fuzzers[@]}"; do
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
    if [ -d "$root/fuzz/corpus/$fuzzer" ]; then
        cp -r "$root/fuzz/corpus/$fuzzer/." "$corpus/"
    fi
    if [ -x "$root/fuzz/${fuzzer}_seeds.sh" ]; then
        "$root/fuzz/${fuzzer}_seeds.sh" "$corpus" "$build"
    fi
    echo "fuzz: $fuzzer for $seconds s on $(ls "$corpus" | wc -l) seeds"
    # A pass through a damaged file may be slow but never 10 s; no sound use needs 2 GB.
    dict=()
    if [ -f "$root/fuzz/$fuzzer.dict" ]; then
        dict=(-dict="$root/fuzz/$fuzzer.dict")
    fi
    "$build/fuzz/$fuzzer" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
        -artifact_prefix="$findings/$fuzzer-" -print_final_stats=1 "$corpus"
    rm -rf "$corpus"
    trap - EXIT
done
