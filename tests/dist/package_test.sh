#!/usr/bin/env bash
# package_test.sh SOURCE_DIR PACKAGE_BUILD_DIR
# Builds the Debian package, checks its contents, lintian's verdict and its dependencies,
# installs it with apt-get, starts the program the way the desktop menu does (the desktop
# entry's command, under its own X server, with a new home folder) and removes the package.
# It changes the machine's installed packages, so it runs only as root (CI is) and can be
# turned off with QUNMA_SKIP_PACKAGE_TEST=1.
set -euo pipefail
source_dir=$1
build=$2
app_id=io.github.qunma.Qunma
skip=77

if [ "$(id -u)" -ne 0 ] || [ -n "${QUNMA_SKIP_PACKAGE_TEST:-}" ]; then
    echo "package test skipped: it installs a package, so it runs as root only" >&2
    exit $skip
fi

work=$(mktemp -d)
installed=""
cleanup() {
    if [ -n "$installed" ]; then
        apt-get remove -y -qq -o DPkg::Lock::Timeout=300 qunma >/dev/null 2>&1 ||
            echo "could not remove the qunma package" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT
die() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "== building the package"
deb=$(PACKAGE_BUILD_DIR=$build "$source_dir/scripts/package.sh" | tail -1)
[ -f "$deb" ] || die "package.sh made no package ($deb)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(basename "$deb")" = "qunma_${version}_amd64.deb" ] || die "package named $(basename "$deb")"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

echo "== contents"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(
    {
        printf '%s\n' ./usr/bin/qunma ./usr/bin/mdbwrite ./usr/bin/mdbquery \
            ./usr/libexec/qunma/menu-launch \
            ./usr/share/applications/$app_id.desktop ./usr/share/metainfo/$app_id.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/$app_id.svg \
            ./usr/share/doc/qunma/changelog.gz ./usr/share/doc/qunma/copyright
        for page in qunma mdbwrite mdbquery; do echo "./usr/share/man/man1/$page.1.gz"; done
        for size in 16 22 24 32 48 64 128 256 512; do
            echo "./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
        done
    } | sort
)
[ "$files" = "$expected" ] || die "package files differ from the expected list:
$(diff <(echo "$expected") <(echo "$files"))"
for binary in qunma mdbwrite mdbquery; do
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/bin/$binary" >"$work/$binary"
    file -b "$work/$binary" | grep -q ", stripped" || die "$binary is not stripped"
done

echo "== control fields"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The libraries come from dpkg-shlibdeps; the font is the one dependency no linker sees.
for package in fonts-wqy-microhei libqt6webenginewidgets6 libqt6webenginecore6-bin libqt6gui6 \
    libqt6widgets6 libc6; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || die "Depends lacks $package"
done
[ "$(dpkg-deb -f "$deb" Section)" != devel ] || die "Section is devel"

echo "== lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" || die "lintian reports errors or warnings"

echo "== installing"
apt-get install -y -qq -o DPkg::Lock::Timeout=300 --reinstall "$deb" >"$work/apt.log" 2>&1 ||
    die "apt-get install failed: $(tail -5 "$work/apt.log")"
installed=yes
[ "$(dpkg-query -W -f '${Version}' qunma)" = "$version" ] || die "dpkg lists another version"
# The files on disk match the package's checksums (the staged programs are changed after strip).
dpkg --verify qunma || die "installed files differ from the package's md5sums"

echo "== starting from the menu entry"
# Its own session bus, as a desktop session has: the check reads the boxes through it.
home=$work/home
mkdir -p "$home"
dbus-run-session -- /usr/bin/python3 -u "$(dirname "$0")/menu_launch_check.py" \
    /usr/share/applications/$app_id.desktop "$home" 2>"$work/session.log" ||
    die "the menu launch check failed: $(grep -v '^dbus-daemon' "$work/session.log" | tail -30)"

echo "== removing"
apt-get remove -y -qq -o DPkg::Lock::Timeout=300 qunma >"$work/apt.log" 2>&1 ||
    die "apt-get remove failed: $(tail -5 "$work/apt.log")"
installed=""
for path in /usr/bin/qunma /usr/libexec/qunma /usr/share/applications/$app_id.desktop; do
    [ ! -e "$path" ] || die "$path is left after removal"
done
echo "package test: all checks passed"
