#!/usr/bin/env bash
# Installs everything, builds, and runs every test. The README's test command; CI runs it too.
# Each step that fails says which it was; its own output is shown, not thrown away.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cd "$root"

step() {
    local name=$1
    shift
    echo "== test.sh: $name" >&2
    local status=0
    "$@" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "test.sh: FAILED: $name (exit $status)" >&2
        exit "$status"
    fi
}

run_ctest() {
    # The browser tests want a real X server; everything else runs offscreen.
    (cd "$build" && xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure --timeout 300 -j2)
}

if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

step "install the Debian packages (scripts/install-deps.sh)" scripts/install-deps.sh
step "source format (scripts/check-format.sh)" scripts/check-format.sh
step "build (scripts/build.sh)" scripts/build.sh
step "install mdb-reader from npm (scripts/install-mdb-reader.sh)" scripts/install-mdb-reader.sh "$build"
step "CTest suite" run_ctest
if [ "${QUNMA_SKIP_ASAN:-0}" != 1 ]; then
    step "CTest suite under AddressSanitizer and UBSan (scripts/test-asan.sh)" scripts/test-asan.sh
fi
# Then every fuzz target once over its committed corpus and past findings: no random search, so
# the same commit gives the same answer (open-ended fuzzing is scripts/fuzz.sh SECONDS).
if [ "${QUNMA_SKIP_FUZZ:-0}" != 1 ]; then
    step "fuzz corpus replay (scripts/fuzz.sh --replay)" bash scripts/fuzz.sh --replay
fi
