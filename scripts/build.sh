#!/usr/bin/env bash
# Configures and builds qunma into build/ (or $BUILD_DIR); safe to run again.
# Extra arguments go to the configure step, e.g. -DQUNMA_BUILD_BENCH=OFF.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
launcher=()
# ccache (installed by install-deps.sh) keeps rebuilds and the package build short.
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
cmake --build "$build" -j"$(nproc)"
