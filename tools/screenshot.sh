#!/usr/bin/env bash
# Screenshots of the real window under Xvfb.
#   tools/screenshot.sh str|files|about OUT.png   one tab
#   tools/screenshot.sh marks|report|repair|opened OUT.png
#                                                 the detection marks, a batch's
#                                                 report, the "Подобрать" menu,
#                                                 the window talver open opens
#   tools/screenshot.sh                           every tab, into docs/screenshots/
# TALVER_BUILD_DIR picks the build directory (default: build-screenshot).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh screenshot
build="${TALVER_BUILD_DIR:-build-screenshot}"
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DTALVER_BUILD_TESTS=OFF
cmake --build "$build" --target talver_screenshot
helper=$(find "$build" -type f -name talver_screenshot -perm -u+x | head -n 1)

shoot() {
    # A fresh server per shot; -a finds a free display number.
    QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$helper" "$1" "$2"
    echo "$2"
}

if [ $# -eq 2 ]; then
    shoot "$1" "$2"
elif [ $# -eq 0 ]; then
    mkdir -p docs/screenshots
    shoot str docs/screenshots/text-tab.png
    shoot files docs/screenshots/files-tab.png
    shoot about docs/screenshots/about-tab.png
    shoot marks docs/screenshots/detection-marks.png
    shoot report docs/screenshots/batch-report.png
    shoot repair docs/screenshots/repair-menu.png
    shoot opened docs/screenshots/opened-from-files.png
else
    echo "usage: $0 [str|files|about|marks|report|repair|opened OUT.png]" >&2
    exit 2
fi
