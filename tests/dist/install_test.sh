#!/usr/bin/env bash
# install_test.sh BUILD_DIR PREFIX
# Installs the build into a temporary DESTDIR and checks what a desktop and a terminal user get:
# every file in its place, the desktop entry and AppStream data valid, the menu entry's command
# present, the icons at their sizes, the manual pages readable, and --help on both tools.
set -euo pipefail
build=$1
prefix=$2
app_id=io.github.qunma.Qunma

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR=$stage cmake --install "$build" >/dev/null
root=$stage$prefix
share=$root/share

expected=(
    bin/qunma bin/mdbwrite bin/mdbquery
    libexec/qunma/menu-launch
    share/applications/$app_id.desktop
    share/metainfo/$app_id.metainfo.xml
    share/icons/hicolor/scalable/apps/$app_id.svg
    share/man/man1/qunma.1.gz share/man/man1/mdbwrite.1.gz share/man/man1/mdbquery.1.gz
    share/doc/qunma/changelog.gz share/doc/qunma/copyright
)
for size in 16 22 24 32 48 64 128 256 512; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || fail "not installed: $prefix/$file"
done
# Nothing else: a stray file would end up in the package too.
extra=$(cd "$root" && find . -type f | sed 's|^\./||' | sort |
    comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[ -z "$extra" ] || fail "installed but not expected: $extra"
outside=$(cd "$stage" && find . -type f -not -path ".$prefix/*")
[ -z "$outside" ] || fail "installed outside $prefix: $outside"

for program in bin/qunma bin/mdbwrite bin/mdbquery libexec/qunma/menu-launch; do
    [ -x "$root/$program" ] || fail "$prefix/$program is not executable"
done

desktop=$share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net --pedantic "$share/metainfo/$app_id.metainfo.xml" ||
    fail "appstreamcli rejects the AppStream data"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"

# The menu runs the launcher by its final path, and the launcher starts the installed program.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "$prefix/libexec/qunma/menu-launch" ] ||
    fail "the desktop entry runs '$exec_line', not the installed launcher"
grep -q "exec \"$prefix/bin/qunma\"" "$root/libexec/qunma/menu-launch" ||
    fail "the launcher does not start $prefix/bin/qunma"

for size in 16 22 24 32 48 64 128 256 512; do
    png=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
    file -b "$png" | grep -q "PNG image data, $size x $size," ||
        fail "${size}x${size} icon is $(file -b "$png")"
done

for page in qunma mdbwrite mdbquery; do
    manpage=$share/man/man1/$page.1.gz
    # gzip -n leaves the header's time stamp zero (bytes 5 to 8), as Debian wants.
    [ "$(od -An -tx1 -j4 -N4 "$manpage" | tr -d ' ')" = 00000000 ] ||
        fail "$page.1.gz carries a time stamp"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manpage" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page.1: $warnings"
    LC_ALL=C.UTF-8 man -E UTF-8 -l "$manpage" 2>/dev/null | grep -q "^NAME" ||
        fail "$page.1 shows no NAME section"
done
grep -q "Copyright (c) 2026 the qunma authors" "$share/doc/qunma/copyright" ||
    fail "the copyright file lacks the licence's copyright line"
zcat "$share/doc/qunma/changelog.gz" | head -1 | grep -q "^qunma (" ||
    fail "the changelog does not start with a qunma entry"

for tool in mdbwrite mdbquery; do
    for option in --help -h; do
        if ! out=$("$root/bin/$tool" "$option" 2>/dev/null); then
            fail "$tool $option exits with an error"
        elif [[ $out != "usage: $tool "* ]]; then
            fail "$tool $option prints no usage on standard output: $out"
        fi
    done
done

# The launcher, with the program replaced by one that reports where it was started.
launcher=$stage/menu-launch
sed "s|exec \"$prefix/bin/qunma\"|exec pwd|" "$root/libexec/qunma/menu-launch" >"$launcher"
home=$stage/home
mkdir -p "$home"
while IFS='|' read -r data_home expected_dir; do
    rm -rf "$home/.local" "$stage/xdg"
    got=$(cd / && env -u XDG_DATA_HOME HOME="$home" ${data_home:+XDG_DATA_HOME=$data_home} \
        sh "$launcher") || fail "launcher failed with XDG_DATA_HOME='$data_home'"
    [ "$got" = "$expected_dir" ] ||
        fail "XDG_DATA_HOME='$data_home': started in '$got', expected '$expected_dir'"
    [ -d "$expected_dir/data" ] || fail "XDG_DATA_HOME='$data_home': no data/ in $expected_dir"
done <<CASES
|$home/.local/share/qunma
$stage/xdg|$stage/xdg/qunma
relative/dir|$home/.local/share/qunma
CASES

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install into DESTDIR: all checks passed"
