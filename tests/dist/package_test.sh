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
xvfb_pid=""
app_pid=""
installed=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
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
for package in fonts-wqy-microhei libqt6webenginewidgets6 libqt6webenginecore6 libqt6gui6 \
    libqt6widgets6 libcurl4 libmdb3 libc6; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || die "Depends lacks $package"
done
[ "$(dpkg-deb -f "$deb" Section)" != devel ] || die "Section is devel"

echo "== lintian"
lintian --fail-on error,warning --no-tag-display-limit "$deb" || die "lintian reports errors or warnings"

echo "== installing"
apt-get install -y -qq -o DPkg::Lock::Timeout=300 --reinstall "$deb" >"$work/apt.log" 2>&1 ||
    die "apt-get install failed: $(tail -5 "$work/apt.log")"
installed=yes
[ "$(dpkg-query -W -f '${Version}' qunma)" = "$version" ] || die "dpkg lists another version"
desktop=/usr/share/applications/$app_id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
echo "desktop entry runs: $exec_line"

echo "== starting from the menu entry"
home=$work/home
mkdir -p "$home"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
exec 3>&-
[ -s "$work/display" ] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
display=:$(head -1 "$work/display")

# A desktop starts menu entries in the home folder, with no XDG_DATA_HOME of ours.
# Chromium refuses its sandbox as root, which this test runs as.
(
    cd "$home"
    exec env -u XDG_DATA_HOME -u QT_QPA_PLATFORM HOME="$home" DISPLAY="$display" \
        QTWEBENGINE_DISABLE_SANDBOX=1 $exec_line
) >"$work/qunma.log" 2>&1 &
app_pid=$!

# Each notice is a modal message box. Its text is read the way a user would copy it: Ctrl+C
# in a Qt message box puts caption and text on the clipboard.
x() { DISPLAY=$display "$@"; }
main_title_seen=""
box_texts=()
database_reported=""
deadline=$((SECONDS + 120))
while [ $SECONDS -lt $deadline ] && [ -z "$database_reported" ]; do
    kill -0 "$app_pid" 2>/dev/null || die "qunma ended early: $(tail -20 "$work/qunma.log")"
    box=""
    for window in $(x xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
        name=$(x xdotool getwindowname "$window" 2>/dev/null || true)
        case $name in
        "群码 - "*) main_title_seen=yes ;;
        "群码" | "") box=$window ;;
        esac
    done
    if [ -z "$box" ]; then
        sleep 0.5
        continue
    fi
    x xclip -selection clipboard -i /dev/null
    x xdotool windowfocus --sync "$box" key --clearmodifiers ctrl+c 2>/dev/null || true
    sleep 0.5
    text=$(x xclip -selection clipboard -o 2>/dev/null || true)
    [ -n "$text" ] || continue
    box_texts+=("$text")
    if [[ $text == *"$home/.local/share/qunma/data/data.mdb"* ]]; then
        database_reported=yes
    fi
    x xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
    sleep 1
done
printf 'box:\n%s\n' "${box_texts[@]}"
[ -n "$database_reported" ] || die "no box named the database $home/.local/share/qunma/data/data.mdb"
[ -n "$main_title_seen" ] || die "the main window never showed"

sleep 5
kill -0 "$app_pid" 2>/dev/null || die "qunma ended after its notices: $(tail -20 "$work/qunma.log")"
[ -d "$home/.local/share/qunma/Files" ] || die "no download root $home/.local/share/qunma/Files"
[ -d "$home/.local/share/qunma/data" ] || die "no data folder in $home/.local/share/qunma"
[ ! -e "$home/Files" ] || die "the program made Files in the home folder"
echo "qunma stays up in $home/.local/share/qunma"
