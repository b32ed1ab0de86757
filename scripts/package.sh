#!/usr/bin/env bash
# Builds the Debian package qunma_<version>_amd64.deb with CPack into build-deb/ (or
# $PACKAGE_BUILD_DIR) and prints its path last. Builds only the program, the tools and the
# installed files. Extra arguments go to the configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PACKAGE_BUILD_DIR:-$root/build-deb}

# Debian's hardening flags; CMake takes CPPFLAGS from nowhere, so they join CXXFLAGS. The
# debug info is left out: the package strips it anyway.
cd "$root"
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
CXXFLAGS="$CPPFLAGS ${CXXFLAGS//-g /}"
export CXXFLAGS LDFLAGS

# /usr as prefix: the menu entry's command is fixed at configure time and must name the place
# the package puts the launcher.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQUNMA_BUILD_TESTS=OFF -DQUNMA_BUILD_BENCH=OFF -DQUNMA_WERROR=OFF "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/qunma_*_amd64.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/qunma_*_amd64.deb
