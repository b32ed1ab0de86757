#!/usr/bin/env bash
# Installs every Debian 12 package the build, the demo run and the tests need that is not
# installed yet.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

packages=(
    ca-certificates build-essential cmake pkg-config git
    qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
    qt6-translations-l10n
    libgl1-mesa-dev libglx-mesa0 libgl1-mesa-dri
    mdbtools libcurl4-openssl-dev
    # the download history (Files/history.sqlite)
    libsqlite3-dev
    libzxing-dev qt6-image-formats-plugins
    libqrencode-dev qrencode imagemagick
    libgtest-dev libgmock-dev
    # scripts/fuzz.sh: clang with its libFuzzer and sanitizer runtimes
    clang-16 libclang-rt-16-dev
    # scripts/check-format.sh: Debian 12's clang-format (14) is the one the code is formatted by
    clang-format
    ccache
    python3 nodejs
    xvfb xauth fonts-wqy-microhei
    # Installed files and the Debian package: icon rendering, CPack's dependency step, the
    # validators, and a session bus with the accessibility bus, through which the package test
    # reads the program's message boxes.
    librsvg2-bin file dpkg-dev lintian desktop-file-utils appstream man-db
    dbus-daemon at-spi2-core python3-pyatspi
)
# A Node.js build that bundles its own npm conflicts with Debian's npm package.
if ! command -v npm >/dev/null 2>&1; then
    packages+=(npm)
fi

# apt-get runs only for what is missing, so a second run takes no time and asks for no password.
# A package counts when dpkg has it fully installed (not removed, not half-configured).
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null \
    | awk '$2 == "installed" { print $1 }' || true)
missing=()
for package in "${packages[@]}"; do
    grep -qxF "$package" <<<"$installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
