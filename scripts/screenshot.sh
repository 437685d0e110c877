#!/usr/bin/env bash
# Takes the README's screenshot: starts the main window on a virtual display with a window
# manager (scripts/with-window-manager.sh), opens a sample picture, drags a selection, saves
# its sections into a temporary folder and saves the framed window as docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build/default}
picture=${1:-samples/landscape.bmp}
output=${2:-docs/screenshot.png}

if [[ ! -x "$build/app/parcellon-screenshot" ]]; then
    cmake --preset default >/dev/null
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target parcellon-screenshot
fi
mkdir -p "$(dirname "$output")"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
# The settings and dialogs of the screenshot run stay in memory: the user's are untouched.
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$runtime \
    bash scripts/with-window-manager.sh "$build/app/parcellon-screenshot" "$picture" "$output"
