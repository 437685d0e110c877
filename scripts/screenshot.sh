#!/usr/bin/env bash
# Takes the README's screenshot: starts the main window under a virtual display (Xvfb) with
# a sample picture, drags a selection and saves the window as docs/screenshot.png.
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
# The settings and dialogs of the screenshot run stay in memory: the user's are untouched.
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/parcellon-screenshot" "$picture" "$output"
