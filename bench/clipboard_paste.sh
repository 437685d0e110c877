#!/usr/bin/env bash
# Another program pasting a 6000 x 4000 picture that the real window (Xvfb + openbox) copied:
# xclip reads every offered image type in turn, and the window's event loop must never pause
# for more than 100 ms meanwhile (nor while Copy encodes ahead). Needs xclip (Debian xclip).
#
#   bash bench/clipboard_paste.sh [PATH/TO/clipboard_paste_probe] [WIDTH HEIGHT BITS GOAL_MS]
#
# Exits with 1 when a pause goes over the goal or what arrives is not the picture.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
probe=${1:-$root/build/default/bench/clipboard_paste_probe}
width=${2:-6000}
height=${3:-4000}
bits=${4:-24}
goal=${5:-100}

[[ -x $probe ]] || { echo "clipboard_paste: no $probe (build it first)" >&2; exit 2; }
command -v xclip >/dev/null || { echo "clipboard_paste: needs xclip (Debian xclip)" >&2; exit 2; }

# The real window on the X display, whatever platform the caller's shell names.
QT_QPA_PLATFORM=xcb bash "$root/scripts/with-window-manager.sh" "$probe" "$width" "$height" "$bits" --goal-ms "$goal"
