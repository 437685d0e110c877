#!/usr/bin/env bash
# parcellon-cli convert IN.gif OUT.gif --optimize and --optimize=best beside gifsicle -O3
# (Debian's gifsicle, a benchmark peer only) on the shared animations and on
# screen-recording-like animations written by our own writer (bench/ScreenRecording.cpp): output
# bytes, whole-process time with hyperfine (one run, the three commands alternating), and whether
# every composed frame is kept (frames coalesced by ImageMagick, compared by checksum with the
# input's). The last lines give the byte and time ratios of both levels to gifsicle, and the
# largest ratio of one file's bytes.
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

printf '%-18s %9s %9s %9s %9s %8s %8s %8s %4s %4s %4s\n' file input ours best gifsicle \
    ours_ms best_ms gifs_ms ok b_ok g_ok
total_in=0 total_ours=0 total_best=0 total_gifsicle=0
total_ours_ms=0 total_best_ms=0 total_gifsicle_ms=0 worst_best=0
for name in "${inputs[@]}"; do
    in=$work/$name.gif
    ours=$work/$name.ours.gif
    best=$work/$name.best.gif
    peer=$work/$name.gifsicle.gif
    ours_cmd="$cli convert $in $ours --optimize"
    best_cmd="$cli convert $in $best --optimize=best"
    peer_cmd="gifsicle -O3 --no-warnings $in -o $peer"
    args=()
    for ((r = 0; r < rounds; r++)); do
        args+=(-n ours "$ours_cmd" -n best "$best_cmd" -n gifsicle "$peer_cmd")
    done
    # Its warnings about outliers on a busy machine would break the table; errors are shown.
    hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/$name.json" \
        "${args[@]}" >/dev/null 2>"$work/$name.err" || { cat "$work/$name.err" >&2; exit 1; }
    read -r ours_ms best_ms peer_ms < <(python3 - "$work/$name.json" <<'EOF'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
def median(name):
    times = [t for r in results if r["command"] == name for t in r["times"]]
    return statistics.median(times) * 1000
print(f"{median('ours'):.1f} {median('best'):.1f} {median('gifsicle'):.1f}")
EOF
)
    reference=$(frames_sum "$in")
    ours_ok=no best_ok=no peer_ok=no
    [[ $(frames_sum "$ours") == "$reference" ]] && ours_ok=yes
    [[ $(frames_sum "$best") == "$reference" ]] && best_ok=yes
    [[ $(frames_sum "$peer") == "$reference" ]] && peer_ok=yes
    in_bytes=$(stat -c%s "$in") ours_bytes=$(stat -c%s "$ours") best_bytes=$(stat -c%s "$best")
    peer_bytes=$(stat -c%s "$peer")
    printf '%-18s %9d %9d %9d %9d %8s %8s %8s %4s %4s %4s\n' "$name" "$in_bytes" "$ours_bytes" \
        "$best_bytes" "$peer_bytes" "$ours_ms" "$best_ms" "$peer_ms" "$ours_ok" "$best_ok" \
        "$peer_ok"
    total_in=$((total_in + in_bytes))
    total_ours=$((total_ours + ours_bytes))
    total_best=$((total_best + best_bytes))
    total_gifsicle=$((total_gifsicle + peer_bytes))
    total_ours_ms=$(python3 -c "print(f'{$total_ours_ms + $ours_ms:.1f}')")
    total_best_ms=$(python3 -c "print(f'{$total_best_ms + $best_ms:.1f}')")
    total_gifsicle_ms=$(python3 -c "print(f'{$total_gifsicle_ms + $peer_ms:.1f}')")
    worst_best=$(python3 -c "print(f'{max($worst_best, $best_bytes / $peer_bytes):.4f}')")
done
printf '%-18s %9d %9d %9d %9d %8s %8s %8s\n' total "$total_in" "$total_ours" "$total_best" \
    "$total_gifsicle" "$total_ours_ms" "$total_best_ms" "$total_gifsicle_ms"
python3 -c "print(f'--optimize / gifsicle: bytes {$total_ours / $total_gifsicle:.3f}, time {$total_ours_ms / $total_gifsicle_ms:.3f}')"
python3 -c "print(f'--optimize=best / gifsicle: bytes {$total_best / $total_gifsicle:.3f} (worst file {$worst_best:.3f}), time {$total_best_ms / $total_gifsicle_ms:.3f}')"
