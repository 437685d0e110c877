#!/usr/bin/env bash
# parcellon-cli convert IN.gif OUT.gif --optimize beside gifsicle -O3 (Debian's gifsicle, a
# benchmark peer only) on the shared animations and on screen-recording-like animations written
# by our own writer (bench/ScreenRecording.cpp): output bytes, whole-process time with hyperfine
# (one run, the two commands alternating), and whether every composed frame is kept (frames
# coalesced by ImageMagick, compared by checksum with the input's).
#
# usage: bash bench/optimize_vs_gifsicle.sh [BUILD_DIR] [RUNS_PER_ROUND] [ROUNDS]
#        (defaults build/default, 3, 5). Build the targets parcellon-cli and
#        make_screen_recording first.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
runs=${2:-3}
rounds=${3:-5}
testdata=${PARCELLON_TESTDATA_DIR:-$root/../shared/testdata}
cli=$build/tools/cli/parcellon-cli
maker=$build/bench/make_screen_recording
for tool in "$cli" "$maker"; do
    [[ -x $tool ]] || { echo "missing $tool (build parcellon-cli and make_screen_recording)" >&2; exit 1; }
done
for tool in gifsicle hyperfine convert python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=()
for name in animated-red-blue muybridge; do
    cp "$testdata/gif/$name.gif" "$work/$name.gif"
    inputs+=("$name")
done
for kind in cursor sprite typing progress; do
    "$maker" "$kind" "$work/$kind.gif"
    inputs+=("$kind")
done

# The composed frames as one checksum: ImageMagick coalesces with the disposal rules.
frames_sum() { convert "$1" -coalesce rgba:- | md5sum | cut -d' ' -f1; }

printf '%-18s %10s %10s %10s %9s %9s %7s %7s\n' file input ours gifsicle ours_ms gifs_ms ours_ok gifs_ok
total_in=0 total_ours=0 total_gifsicle=0 total_ours_ms=0 total_gifsicle_ms=0
for name in "${inputs[@]}"; do
    in=$work/$name.gif
    ours=$work/$name.ours.gif
    peer=$work/$name.gifsicle.gif
    ours_cmd="$cli convert $in $ours --optimize"
    peer_cmd="gifsicle -O3 --no-warnings $in -o $peer"
    args=()
    for ((r = 0; r < rounds; r++)); do
        args+=(-n ours "$ours_cmd" -n gifsicle "$peer_cmd")
    done
    # Its warnings about outliers on a busy machine would break the table; errors are shown.
    hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/$name.json" \
        "${args[@]}" >/dev/null 2>"$work/$name.err" || { cat "$work/$name.err" >&2; exit 1; }
    read -r ours_ms peer_ms < <(python3 - "$work/$name.json" <<'EOF'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
def median(name):
    times = [t for r in results if r["command"] == name for t in r["times"]]
    return statistics.median(times) * 1000
print(f"{median('ours'):.1f} {median('gifsicle'):.1f}")
EOF
)
    reference=$(frames_sum "$in")
    ours_ok=no peer_ok=no
    [[ $(frames_sum "$ours") == "$reference" ]] && ours_ok=yes
    [[ $(frames_sum "$peer") == "$reference" ]] && peer_ok=yes
    in_bytes=$(stat -c%s "$in") ours_bytes=$(stat -c%s "$ours") peer_bytes=$(stat -c%s "$peer")
    printf '%-18s %10d %10d %10d %9s %9s %7s %7s\n' "$name" "$in_bytes" "$ours_bytes" \
        "$peer_bytes" "$ours_ms" "$peer_ms" "$ours_ok" "$peer_ok"
    total_in=$((total_in + in_bytes))
    total_ours=$((total_ours + ours_bytes))
    total_gifsicle=$((total_gifsicle + peer_bytes))
    total_ours_ms=$(python3 -c "print(f'{$total_ours_ms + $ours_ms:.1f}')")
    total_gifsicle_ms=$(python3 -c "print(f'{$total_gifsicle_ms + $peer_ms:.1f}')")
done
printf '%-18s %10d %10d %10d %9s %9s\n' total "$total_in" "$total_ours" "$total_gifsicle" \
    "$total_ours_ms" "$total_gifsicle_ms"
python3 -c "print(f'ours / gifsicle: bytes {$total_ours / $total_gifsicle:.3f}, time {$total_ours_ms / $total_gifsicle_ms:.3f}')"
