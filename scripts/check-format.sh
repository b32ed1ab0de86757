#!/usr/bin/env bash
# Fails, naming the files, when clang-format would change a tracked source file. The fix:
# cmake --build build --target format (or clang-format -i on the files named).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    echo "check-format: not formatted as .clang-format says:" >&2
    grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
