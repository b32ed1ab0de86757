#!/usr/bin/env bash
# Builds every fuzz target of fuzz/ (clang, libFuzzer, AddressSanitizer and UBSan) into
# build-fuzz/ (or $FUZZ_BUILD_DIR) and runs each in turn:
#   scripts/fuzz.sh [seconds-per-target]     (default 30)
# A target starts from a copy of its seeds in fuzz/corpus/<target>/, so the repo's seeds stay as
# they are, and takes fuzz/<target>.dict when there is one. The script fails on the first crash,
# sanitizer report or failed check; the input behind it is kept in build-fuzz/artifacts/<target>/.
# $FUZZ_CXX picks the compiler (default clang++; clang++-16 works too).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=${FUZZ_CXX:-clang++}

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: scripts/fuzz.sh [seconds-per-target]" >&2
    exit 2
fi

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t targets < <(grep -v '^$' "$build/fuzz_targets.txt")
if [ "${#targets[@]}" -eq 0 ]; then
    echo "fuzz: no targets in fuzz/CMakeLists.txt" >&2
    exit 1
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

corpora=$(mktemp -d)
trap 'rm -rf "$corpora"' EXIT
for target in "${targets[@]}"; do
    corpus="$corpora/$target"
    mkdir -p "$corpus" "$build/artifacts/$target"
    if [ -d "$root/fuzz/corpus/$target" ]; then
        cp -R "$root/fuzz/corpus/$target/." "$corpus/"
    fi
    args=(-max_total_time="$seconds" -artifact_prefix="$build/artifacts/$target/" -print_final_stats=1)
    if [ -f "$root/fuzz/$target.dict" ]; then
        args+=(-dict="$root/fuzz/$target.dict")
    fi
    echo "fuzz: $target for ${seconds}s"
    if ! "$build/$target" "${args[@]}" "$corpus"; then
        echo "fuzz: $target failed; the input is in $build/artifacts/$target/" >&2
        exit 1
    fi
done
echo "fuzz: ${#targets[@]} target(s) ran ${seconds}s each without a failure"
