#!/usr/bin/env bash
# Installs the npm package mdb-reader, the second reader the writer's files are checked with,
# into BUILD_DIR/npm, where the tests of that build look for it. Quiet unless it fails.
set -euo pipefail
build=${1:?usage: install-mdb-reader.sh BUILD_DIR}
if [ -f "$build/npm/node_modules/mdb-reader/package.json" ]; then
    exit 0
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! npm install --no-audit --no-fund --prefix "$build/npm" mdb-reader@3 >"$log" 2>&1; then
    cat "$log" >&2
    echo "install-mdb-reader: npm install mdb-reader@3 into $build/npm failed" >&2
    exit 1
fi
