#!/usr/bin/env bash
# Builds the program, the tools and every test with AddressSanitizer and UBSan into build-asan/
# (or $ASAN_BUILD_DIR) and runs the CTest suite there. Any report fails its test. The test
# command runs this; run it alone after scripts/install-deps.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$root/build-asan}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# -O1 keeps the large-table tests quick without hiding much from the sanitizers.
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    "${launcher[@]}" -DQUNMA_ASAN=ON -DQUNMA_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 || { tail -n 60 "$build/build.log"; exit 1; }
"$root/scripts/install-mdb-reader.sh" "$build"

# QtWebEngine frees with a mismatched size inside Chromium when a page is destroyed, and
# fontconfig, udev, D-Bus and Chromium keep memory to the end: none of it is ours.
export ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Mesa's software GL driver, which the offscreen and xcb platforms load when an X server is there,
# leaks a little and is unloaded before the leak check, so no suppression can name it. No test
# needs GL: this run goes without it; the plain run keeps it.
export QT_QPA_OFFSCREEN_NO_GLX=1
export QT_XCB_GL_INTEGRATION=none
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# The package test builds and installs its own tree; the scripts' tests run no code of ours.
# The bus checks of the whole program bring their own X server and session, and once failed here
# to reach their X server: they run in the plain build only, where the window tests also read the
# bus through the same accessible interfaces.
(cd "$build" && xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --output-on-failure --timeout 600 -j2 \
    -E '^(debian_package|install_destdir|scripts_skip_done_work|layers|window_accessibility_bus_program|killed_batch_program)$')
