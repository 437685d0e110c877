#!/usr/bin/env bash
# Peak memory of the real window (Xvfb + openbox) zoomed into a large picture: a 20000 x 20000
# 8-bit bitmap (400 MB) opened, zoomed along the ladder to 300 %, scrolled and repainted, against
# the goal of the picture file's bytes plus 64 MB. The picture is made in a temporary folder
# and removed afterwards.
#
#   bash bench/view_memory.sh [PATH/TO/view_memory_probe] [WIDTH HEIGHT BITS PERCENT]
#
# Exits with 1 when the window goes over the goal.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
probe=${1:-$root/build/default/bench/view_memory_probe}
width=${2:-20000}
height=${3:-20000}
bits=${4:-8}
percent=${5:-300}

[[ -x $probe ]] || { echo "view_memory: no $probe (build it first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/parcellon-view-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$probe" --write "$work/picture.bmp" "$width" "$height" "$bits"
# The real window on the X display, whatever platform the caller's shell names.
QT_QPA_PLATFORM=xcb bash "$root/scripts/with-window-manager.sh" "$probe" "$work/picture.bmp" "$percent"
