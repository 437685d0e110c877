#!/usr/bin/env bash
# A file dragged from another program onto the main window through the X drag-and-drop
# protocol (XDND), as from a file manager: the window opens it as File > Open does, so the
# file is the first recent file the window stores when it closes.
# Runs on the display of scripts/with-window-manager.sh.
# Usage: DropUnderWindowManager.sh PATH/TO/parcellon PATH/TO/drag_source PICTURE.bmp
set -euo pipefail

program=$1
source_program=$2
picture_in=$3
for tool in xdotool wmctrl; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[[ -n ${DISPLAY:-} ]] || { echo "FAIL: no DISPLAY" >&2; exit 1; }

work=$(mktemp -d)
app_pid=
source_pid=
cleanup() {
    for pid in $source_pid $app_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

export LSAN_OPTIONS="suppressions=$(dirname "$0")/WindowManagerTest.lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
settings=$XDG_CONFIG_HOME/Pellwick.conf
picture=$work/dropped.bmp
cp "$picture_in" "$picture"

fail() {
    echo "FAIL: $*" >&2
    for log in app source; do
        [[ -f $work/$log.log ]] && sed "s/^/  $log: /" "$work/$log.log" >&2
    done
    exit 1
}
wait_for() {
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    until "$@" >/dev/null 2>&1; do
        ((--tries > 0)) || return 1
        sleep 0.1
    done
}
find_named() { xdotool search --onlyvisible --name "^$1\$" | head -n 1; }
has_window() { [[ -n $(find_named "$1") ]]; }
# The middle of a window on the screen, "x y".
middle() {
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

"$program" >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 30 has_window Mosaiker || fail "no main window appeared"
window=$(find_named Mosaiker)

"$source_program" "$picture" >"$work/source.log" 2>&1 &
source_pid=$!
wait_for 30 has_window DragSource || fail "no drag source window appeared"
dragger=$(find_named DragSource)
# Side by side, so the drag crosses from one to the other.
xdotool windowmove "$window" 0 0
xdotool windowmove "$dragger" 800 100
sleep 1

read -r from_x from_y < <(middle "$dragger")
read -r to_x to_y < <(middle "$window")
xdotool mousemove "$from_x" "$from_y"
sleep 0.3
xdotool mousedown 1
sleep 0.3
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((from_x + (to_x - from_x) * step / 10)) $((from_y + (to_y - from_y) * step / 10))
    sleep 0.1
done
sleep 0.3
xdotool mouseup 1

drag_done() { grep -q -e copy -e none "$work/source.log"; }
wait_for 20 drag_done || fail "the drag did not end"
grep -q copy "$work/source.log" || fail "the window did not take the drop"

# Closed as the window manager's close button does: the recent files are stored.
sleep 0.5
wmctrl -i -c "$window"
app_done() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 30 app_done || fail "the program did not end after its window was closed"
status=0
wait "$app_pid" || status=$?
app_pid=
((status == 0)) || fail "the program ended with status $status"
stored=$(sed -n 's/^LastOpenFile1=//p' "$settings")
[[ $stored == "$picture" ]] || fail "first recent file is '$stored', expected '$picture'"
echo "ok: the dropped file opened and entered the recent list"
