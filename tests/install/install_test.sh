#!/usr/bin/env bash
# Installs the built program into a scratch root (cmake --install with DESTDIR), builds its .deb
# with CPack and unpacks it into another root (dpkg -x), and starts the installed command-line
# checker from there: --help, then a real check of a tiny article against a results server on
# 127.0.0.1 that this script starts.
#   install_test.sh BUILD_DIR PAGE_SERVER
set -euo pipefail
build="$1"
page_server="$2"
scratch="$(mktemp -d)"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "install_test: $*" >&2
    exit 1
}

# 1. cmake --install puts everything in its place under the prefix.
DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr >/dev/null
root="$scratch/destdir/usr"
for file in bin/originality bin/originality-cli share/applications/originality.desktop \
    share/icons/hicolor/scalable/apps/originality.svg; do
    [ -e "$root/$file" ] || fail "cmake --install did not put $file"
done
[ -x "$root/bin/originality" ] && [ -x "$root/bin/originality-cli" ] || fail "executables are not executable"
desktop="$root/share/applications/originality.desktop"
for line in 'Type=Application' 'Name=原创度检测' 'Exec=originality' 'Icon=originality' 'Categories=Office;Utility;'; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
done
grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/originality.svg" || fail "icon is no SVG"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"

# 2. The .deb: its dependencies, its files, unpacked into a root of its own.
(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb="$(find "$scratch/package" -maxdepth 1 -name '*.deb' | head -n 1)"
[ -n "$deb" ] || fail "cpack made no .deb"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for package in libqt6widgets6 libqt6webenginewidgets6 libqt6webenginecore6-bin libcurl4 libxml2 \
    libc6 fonts-wqy-microhei; do
    grep -q "\b$package\b" <<<"$depends" || fail "the .deb does not depend on $package"
done
[ "$(dpkg-deb -f "$deb" Package)" = originality ] || fail "wrong package name"
dpkg -x "$deb" "$scratch/root"
for file in usr/bin/originality usr/bin/originality-cli usr/share/applications/originality.desktop \
    usr/share/icons/hicolor/scalable/apps/originality.svg; do
    [ -e "$scratch/root/$file" ] || fail "the .deb lacks $file"
done

# 3. The installed command-line checker runs from the unpacked root.
cli="$scratch/root/usr/bin/originality-cli"
"$cli" --help >"$scratch/help.txt" || fail "originality-cli --help failed"
grep -q -- '--engines' "$scratch/help.txt" || fail "--help says nothing about --engines"

"$page_server" >"$scratch/port" &
server_pid=$!
for _ in $(seq 1 100); do
    [ -s "$scratch/port" ] && break
    sleep 0.05
done
port="$(head -n 1 "$scratch/port")"
[ -n "$port" ] || fail "the results server did not start"
printf '春天的早晨空气清新，鸟儿在枝头欢快地歌唱。\n' >"$scratch/article.txt"
status=0
"$cli" --engines baidu --engine-host "baidu=127.0.0.1:$port" "$scratch/article.txt" >"$scratch/report.txt" ||
    status=$?
cat "$scratch/report.txt"
[ "$status" -eq 0 ] || fail "the installed checker ended with status $status"
grep -q '^Originality: 100%' "$scratch/report.txt" || fail "the installed checker did not score the article as original"
echo "install_test: installed and packaged; the installed checker ran"
