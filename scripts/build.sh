#!/usr/bin/env bash
# Configures and builds qunma into build/ (or $BUILD_DIR); safe to run again.
# Extra arguments go to the configure step, e.g. -DQUNMA_BUILD_BENCH=OFF.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build" -j"$(nproc)"
