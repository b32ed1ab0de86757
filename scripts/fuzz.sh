#!/usr/bin/env bash
# Builds every libFuzzer target with clang into build-fuzz/ (or $FUZZ_BUILD_DIR), then either
#   scripts/fuzz.sh --replay [TARGET...] runs each target once over every input of its committed
#                                        corpus fuzz/corpus/<target>/ (seeds and past findings)
#                                        plus what fuzz/<target>_seeds.sh makes: no random search,
#                                        so one commit gives one answer. The test command runs this.
#   scripts/fuzz.sh [SECONDS] [TARGET...] searches: runs each target (default all) for SECONDS
#                                        (default 60; 0 runs until stopped) on a fresh copy of
#                                        those inputs. FUZZ_FORK=N runs N worker processes a
#                                        target and keeps going past findings.
# A crash, sanitizer report, hang (-timeout) or memory blow-up (-rss_limit_mb) fails the run; the
# input that did it is kept in build-fuzz/findings/, and build-fuzz/fuzz/<target> FILE replays it.
# Each target's libFuzzer output, with its final statistics, goes to build-fuzz/logs/<target>.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
clangxx=${FUZZ_CXX:-clang++-16}
clangc=${FUZZ_CC:-clang-16}

replay=0
seconds=60
if [ "${1:-}" = --replay ]; then
    replay=1
    shift
elif [ $# -gt 0 ]; then
    seconds=$1
    shift
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=$clangc CXX=$clangxx cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DQUNMA_BUILD_FUZZ=ON -DQUNMA_BUILD_TESTS=OFF -DQUNMA_BUILD_BENCH=OFF -DQUNMA_WERROR=OFF >/dev/null
if [ $# -gt 0 ]; then
    fuzzers=("$@")
else
    mapfile -t fuzzers < <(grep -v '^$' "$build/fuzz/fuzzers.txt")
fi
# mdbwrite makes seed files.
cmake --build "$build" --target "${fuzzers[@]}" mdbwrite -j"$(nproc)" >"$build/build.log" 2>&1 \
    || { tail -n 50 "$build/build.log"; exit 1; }

findings=$build/findings
logs=$build/logs
mkdir -p "$findings" "$logs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The committed corpus and the made seeds of a target, copied into a fresh folder.
inputs_of() {
    local fuzzer=$1 corpus=$work/$1
    mkdir -p "$corpus"
    if [ -d "$root/fuzz/corpus/$fuzzer" ]; then
        cp -r "$root/fuzz/corpus/$fuzzer/." "$corpus/"
    fi
    if [ -x "$root/fuzz/${fuzzer}_seeds.sh" ]; then
        "$root/fuzz/${fuzzer}_seeds.sh" "$corpus" "$build" >&2
    fi
    chmod -R u+w "$corpus"
    echo "$corpus"
}

# Flags a target needs: the reader reads files up to 256 KB, the QR reader images up to 64 KB.
target_flags() {
    case $1 in
    reader_fuzz) echo -max_len=262144 ;;
    qrdecode_fuzz) echo -max_len=65536 ;;
    esac
    if [ -f "$root/fuzz/$1.dict" ]; then
        echo "-dict=$root/fuzz/$1.dict"
    fi
}

status=0
for fuzzer in "${fuzzers[@]}"; do
    corpus=$(inputs_of "$fuzzer")
    count=$(find "$corpus" -type f | wc -l)
    log=$logs/$fuzzer.log
    mapfile -t flags < <(target_flags "$fuzzer")
    if [ "$replay" = 1 ]; then
        # Every input once. The limits only catch real hangs and blow-ups on a busy machine.
        if "$build/fuzz/$fuzzer" "${flags[@]}" -runs=0 -timeout=120 -rss_limit_mb=4096 -close_fd_mask=3 \
            -artifact_prefix="$findings/$fuzzer-" "$corpus" >"$log" 2>&1; then
            echo "fuzz replay: $fuzzer: $count inputs, no finding"
        else
            echo "fuzz replay: $fuzzer: FAILED on one of $count inputs; the end of $log:"
            tail -n 40 "$log"
            status=1
        fi
        continue
    fi
    echo "fuzz: $fuzzer for ${seconds}s on $count inputs (log: $log)"
    fork=()
    if [ -n "${FUZZ_FORK:-}" ]; then
        fork=(-fork="$FUZZ_FORK" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    fi
    # A pass through a damaged file may be slow but never 10 s; no sound use needs 2 GB.
    "$build/fuzz/$fuzzer" "${flags[@]}" "${fork[@]}" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -close_fd_mask=3 -artifact_prefix="$findings/$fuzzer-" -print_final_stats=1 \
        "$corpus" >"$log" 2>&1 &
    child=$!
    # kill PID of this script stops the search: the target writes its statistics, the rest is skipped.
    trap 'kill -INT $child 2>/dev/null; wait $child || true; grep -E "^stat::(number_of_executed_units|average_exec_per_sec)|^#[0-9]+: cov" "$log" | tail -n 2; exit 130' TERM INT
    if ! wait $child; then
        echo "fuzz: $fuzzer found something; the end of $log:"
        tail -n 40 "$log"
        status=1
    fi
    trap - TERM INT
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)|^#[0-9]+: cov' "$log" | tail -n 2 || true
    if [ -n "${FUZZ_FORK:-}" ] && ls "$findings/$fuzzer-"* >/dev/null 2>&1; then
        echo "fuzz: $fuzzer left findings in $findings"
        status=1
    fi
    rm -rf "$corpus"
done
exit $status
