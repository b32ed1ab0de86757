#!/usr/bin/env bash
# Configures and builds qunma into build/ (or $BUILD_DIR); safe to run again.
# Extra arguments go to the configure step, e.g. -DQUNMA_BUILD_BENCH=OFF. $BUILD_TARGETS, e.g.
# "qunma mdbwrite", builds only those targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# Paths below the checkout are hashed relative to it, so another clone on the machine (CI's)
# reuses what this one compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
# A configured folder is built as it is (it reconfigures itself when a CMakeLists.txt changes);
# configuring runs the first time and whenever settings are given.
if [ $# -gt 0 ] || [ ! -f "$build/CMakeFiles/cmake.check_cache" ]; then
    launcher=()
    # ccache (installed by install-deps.sh) keeps rebuilds and the package build short.
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
fi
targets=()
for target in ${BUILD_TARGETS:-}; do
    targets+=(--target "$target")
done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
