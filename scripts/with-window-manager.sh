#!/usr/bin/env bash
# Runs a command on a private virtual display (Xvfb) with a real window manager (openbox), then
# stops both. The display number is one the X server found free, so several runs can go on at
# once. The command's exit status is returned.
# Usage: scripts/with-window-manager.sh [--screen WxH] COMMAND [ARGS...]
set -euo pipefail

screen=1280x1024
if [[ ${1:-} == --screen ]]; then
    screen=$2
    shift 2
fi
if (($# == 0)); then
    echo "usage: scripts/with-window-manager.sh [--screen WxH] COMMAND [ARGS...]" >&2
    exit 2
fi
for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "with-window-manager: $tool is missing (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done

session=$(mktemp -d)
xvfb_pid=
openbox_pid=
stop() {
    # Only the two processes started here, by their ids.
    for pid in $openbox_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $openbox_pid $xvfb_pid; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$session"
}
trap stop EXIT

# Polls a command every 0.1 s until it succeeds or the seconds run out.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local tries=$((seconds * 10))
    until "$@" >/dev/null 2>&1; do
        if ((--tries <= 0)); then
            echo "with-window-manager: no $what after ${seconds} s" >&2
            return 1
        fi
        sleep 0.1
    done
}

# The server writes the display number it took to the file once it accepts clients.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$session/display" \
    >"$session/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! wait_for 20 "X server" test -s "$session/display"; then
    cat "$session/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$session/display")"

openbox --sm-disable >"$session/openbox.log" 2>&1 &
openbox_pid=$!
# The window manager is up once it has announced itself on the root window.
if ! wait_for 20 "window manager" bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
    cat "$session/openbox.log" >&2
    exit 1
fi

status=0
"$@" || status=$?
exit "$status"
