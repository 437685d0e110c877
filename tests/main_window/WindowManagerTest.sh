#!/usr/bin/env bash
# The main window under a real window manager: started with no settings it stands at (0, 0)
# with 640 x 480 outer pixels; moved and resized, or maximized, and closed, it comes back with
# the same outer bounds on each of five restarts, and stores them again on each exit.
# Runs on the display of scripts/with-window-manager.sh.
# Usage: WindowManagerTest.sh PATH/TO/parcellon
set -euo pipefail

program=$1
for tool in xdotool wmctrl xwininfo xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done
[[ -n ${DISPLAY:-} ]] || { echo "FAIL: no DISPLAY" >&2; exit 1; }

work=$(mktemp -d)
app_pid=
cleanup() {
    if [[ -n $app_pid ]]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# In the sanitizer build, what the desktop libraries keep to the end is not the program's leak.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/WindowManagerTest.lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The program's settings (and nothing else of the user's) live in the test folder.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
settings=$XDG_CONFIG_HOME/Pellwick.conf

fail() {
    echo "FAIL: $*" >&2
    [[ -f $work/app.log ]] && sed 's/^/  program: /' "$work/app.log" >&2
    exit 1
}

# Polls a command every 0.1 s until it succeeds or the seconds run out.
wait_for() {
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    until "$@" >/dev/null 2>&1; do
        ((--tries > 0)) || return 1
        sleep 0.1
    done
}

window=
find_window() { window=$(xdotool search --onlyvisible --name '^Mosaiker$' | head -n 1) && [[ -n $window ]]; }
framed() { xprop -id "$window" _NET_FRAME_EXTENTS | grep -q '='; }

# The window's inner bounds "left top width height", and its outer bounds: the inner ones
# with the frame the window manager announces (left, right, top, bottom).
inner_bounds() {
    xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}'
}
outer_bounds() {
    local x y w h l r t b
    read -r x y w h < <(inner_bounds)
    read -r l r t b < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
bounds_are() { [[ $(outer_bounds) == "$1" ]]; }
maximized() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }

stored_bounds() {
    local key
    for key in WindowLeft WindowTop WindowWidth WindowHeight; do
        sed -n "s/^$key=//p" "$settings"
    done | paste -sd ' '
}

start() {
    "$program" >"$work/app.log" 2>&1 &
    app_pid=$!
    wait_for 30 find_window || fail "no window appeared"
    wait_for 30 framed || fail "the window manager did not frame the window"
}

# Starts the program and waits until its window stands at the expected outer bounds.
start_at() {
    local expected=$1 what=$2
    start
    wait_for 10 bounds_are "$expected" ||
        fail "$what: outer bounds $(outer_bounds), expected $expected"
}

# Closes the window as the window manager's close button does and waits for the program.
finish() {
    wmctrl -i -c "$window"
    local tries=300
    while kill -0 "$app_pid" 2>/dev/null; do
        ((--tries > 0)) || fail "the program did not end after its window was closed"
        sleep 0.1
    done
    local status=0
    wait "$app_pid" || status=$?
    app_pid=
    ((status == 0)) || fail "the program ended with status $status"
}

# Five restarts: each shows a normal window with the stored outer bounds and stores them again.
restarts_keep() {
    local expected=$1 what=$2 run
    for run in 1 2 3 4 5; do
        start_at "$expected" "$what, start $run"
        ! maximized || fail "$what, start $run: the window came back maximized"
        finish
        [[ $(stored_bounds) == "$expected" ]] ||
            fail "$what, start $run: stored $(stored_bounds), expected $expected"
    done
    echo "ok: $what: outer bounds $expected over five starts"
}

# First start: no settings.
start_at "0 0 640 480" "first start"
finish
[[ $(stored_bounds) == "0 0 640 480" ]] || fail "first start stored $(stored_bounds)"
echo "ok: first start at 0 0 640 480"

# Moved so that its inside is at (200, 150) and resized to 800 x 560 inside, as a user does a
# while after the window appeared.
start_at "0 0 640 480" "second start"
sleep 1
xdotool windowsize "$window" 800 560
xdotool windowmove "$window" 200 150
inside_is() { [[ $(inner_bounds) == "200 150 800 560" ]]; }
wait_for 10 inside_is || fail "the window did not move and resize: inside $(inner_bounds)"
moved=$(outer_bounds)
finish
[[ $(stored_bounds) == "$moved" ]] || fail "moved: stored $(stored_bounds), outer $moved"
restarts_keep "$moved" "moved and resized"

# Maximized, then closed: the maximized bounds come back as a normal window.
start_at "$moved" "before maximizing"
sleep 1
wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
wait_for 10 maximized || fail "the window did not maximize"
# The maximized frame is done when the outer bounds fill the screen.
screen=$(xwininfo -root | awk '/^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print w, h}')
fills_screen() { [[ $(outer_bounds) == "0 0 $screen" ]]; }
wait_for 10 fills_screen || fail "maximized: outer bounds $(outer_bounds), screen $screen"
maximal=$(outer_bounds)
finish
[[ $(stored_bounds) == "$maximal" ]] || fail "maximized: stored $(stored_bounds), outer $maximal"
restarts_keep "$maximal" "maximized"
