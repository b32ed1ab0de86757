#!/usr/bin/env bash
# Installs everything, builds, and runs every test. The README's test command; CI runs it too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cd "$root"

scripts/install-deps.sh
scripts/build.sh

# The second, independent reader of the files our writer makes.
if [ ! -f "$build/npm/node_modules/mdb-reader/package.json" ]; then
    npm install --silent --no-audit --no-fund --prefix "$build/npm" mdb-reader@3 >/dev/null
fi

if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# The browser tests want a real X server; everything else runs offscreen.
(cd "$build" && xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure --timeout 300 -j2)

# Then every fuzz target once over its committed corpus and past findings: no random search, so
# the same commit gives the same answer (open-ended fuzzing is scripts/fuzz.sh SECONDS).
if [ "${QUNMA_SKIP_FUZZ:-0}" != 1 ]; then
    bash scripts/fuzz.sh --replay
fi
