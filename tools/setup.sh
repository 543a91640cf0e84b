#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: when everything is present it installs nothing and says so.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    # A faster linker for the many test executables.
    lld
    qt6-base-dev qt6-webengine-dev qt6-declarative-dev libqt6opengl6-dev
    libcurl4-openssl-dev libboost-regex-dev libcpp-httplib-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcli11-dev nlohmann-json3-dev
    # Results pages are read with libxml2's HTML parser.
    libxml2-dev
    # Articles as people keep them: .docx (a zip package read with libzip and libxml2), .pdf
    # (poppler's C++ interface) and Markdown (cmark).
    libzip-dev libpoppler-cpp-dev libcmark-dev
    # The library of articles: a SQLite file (FTS5 trigram), or a team's PostgreSQL server through
    # libpq; the tests start a PostgreSQL server of their own.
    libsqlite3-dev libpq-dev postgresql
    xvfb xauth fonts-wqy-microhei
    # More Chinese faces, as users' machines have them: the window's layout is tested with them too.
    fonts-droid-fallback fonts-noto-cjk
    # Qt's own texts (standard buttons, menus, dialogs) in Chinese.
    qt6-translations-l10n
    # The .deb package: dpkg-shlibdeps works out its dependencies; the desktop entry is validated.
    dpkg-dev desktop-file-utils
    # Thread dumps of a window program that does not end when its window closes (tests/ui).
    gdb
    # The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
    clang libclang-rt-14-dev
    # Batch tests: GNU parallel spreads a batch over hosts; tinyproxy is the forward proxy of the
    # proxy tests.
    parallel tinyproxy
    # The window's benchmarks with the accessibility bridge on: a D-Bus session and the
    # accessibility bus it starts.
    dbus-daemon dbus-bin at-spi2-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present, nothing to install"
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
