#!/usr/bin/env bash
# Sets up, builds and starts Parcellon. Without a display (or before the window exists) it cuts
# a bundled sample picture with the command-line cutter and lists the files written.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)"

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x build/default/app/parcellon ]]; then
    exec build/default/app/parcellon
fi

out=$(mktemp -d)
cp samples/*.bmp "$out/"
sample=$(ls "$out"/*.bmp | head -n 1)
echo "No display: cutting $sample into 2 x 3 sections with parcellon-cli"
build/default/tools/cli/parcellon-cli cut "$sample"
