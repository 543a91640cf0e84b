#!/usr/bin/env bash
# Writes a picture of the main window to OUT.png (and, when given, one of the settings window to
# SETTINGS.png): builds the program if needed, starts it under a virtual X server with a font that
# renders Chinese, lets it save the picture and end.
#   tools/screenshot.sh OUT.png [SETTINGS.png]
# With --result: a picture of the main window after a finished check of the sample article against
# local fake engines (marks in the article, values with and without coverage), and one of that
# check's HTML report as the program's own web engine renders it (the page itself is kept beside
# it, REPORT.html).
#   tools/screenshot.sh --result WINDOW.png REPORT.png
set -euo pipefail
usage="usage: $0 OUT.png [SETTINGS.png] | $0 --result WINDOW.png REPORT.png"
if [ $# -lt 1 ]; then
    echo "$usage" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORIGINALITY_BUILD_DIR:-$root/build}"

if [ "$1" = "--result" ]; then
    if [ $# -ne 3 ]; then
        echo "$usage" >&2
        exit 2
    fi
    window_out="$(realpath -m "$2")"
    report_out="$(realpath -m "$3")"
    shots="$build/tests/ui/ui_result_shots"
    if [ ! -x "$shots" ]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build "$build" -j "$(nproc)" --target ui_result_shots
    fi
    if [ "$(id -u)" -eq 0 ]; then
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi
    rm -f "$window_out" "$report_out"
    QT_QPA_PLATFORM=xcb timeout 150 xvfb-run -a -s "-screen 0 1366x768x24" \
        "$shots" "$window_out" "$report_out" "${report_out%.png}.html" >/dev/null 2>&1 || true
    if [ ! -s "$window_out" ] || [ ! -s "$report_out" ]; then
        echo "$0: the pictures were not written" >&2
        exit 1
    fi
    echo "$window_out"
    echo "$report_out"
    exit 0
fi
out="$(realpath -m "$1")"
settings_out=""
if [ $# -ge 2 ]; then
    settings_out="$(realpath -m "$2")"
fi
program="$build/src/app/originality"

if [ ! -x "$program" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc)" --target originality
fi
if ! fc-list :lang=zh | grep -q .; then
    echo "$0: no font for Chinese is installed (fonts-wqy-microhei)" >&2
    exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
    # The web engine refuses to start as root with its sandbox on.
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

rm -f "$out"
ORIGINALITY_SCREENSHOT="$out" ORIGINALITY_SETTINGS_SCREENSHOT="$settings_out" QT_QPA_PLATFORM=xcb \
    timeout 60 xvfb-run -a -s "-screen 0 1366x768x24" "$program" >/dev/null 2>&1 || true
if [ ! -s "$out" ]; then
    echo "$0: the program wrote no picture" >&2
    exit 1
fi
echo "$out"
