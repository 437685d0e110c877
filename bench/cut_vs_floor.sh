#!/usr/bin/env bash
# parcellon-cli cut beside the floor of the machine, whole processes timed by hyperfine in one
# run: the 6000 x 4000 benchmark photograph cut 2 x 3, beside bench/CutFloor.c, a plain program
# that reads the picture once and writes the six section bitmaps straight from its buffer,
# each file and the folder synced as the cut's safe replace syncs them (the cut writes the six
# GIF files too; the floor writes none). Each pair runs the two commands once, alternating,
# after one warm-up run of each (page cache warm); the outputs are removed before every run.
# The figures are the medians over the pairs; the floor's bitmaps are checked to be the cut's.
#
# Usage: bench/cut_vs_floor.sh [BUILD_DIR] [PAIRS]
# (defaults build/default, 5). Needs hyperfine and python3.
set -euo pipefail

build=$(realpath "${1:-build/default}")
pairs=${2:-5}
cli=$build/tools/cli/parcellon-cli
maker=$build/bench/make_bench_photo
floor=$build/bench/cut_floor
for tool in "$cli" "$maker" "$floor"; do
    [[ -x $tool ]] || { echo "missing $tool: build parcellon-cli, make_bench_photo and cut_floor" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir ours floor
"$maker" ours/photo.bmp 6000 4000
cp ours/photo.bmp floor/photo.bmp

for pair in $(seq "$pairs"); do
    warmup=0
    ((pair == 1)) && warmup=1
    hyperfine --style basic --warmup "$warmup" --runs 1 --export-json "pair$pair.json" \
        --prepare 'rm -f ours/photo_?.*' --prepare 'rm -f floor/photo_?.*' \
        -n cut "$cli cut ours/photo.bmp" -n floor "$floor floor/photo.bmp" >/dev/null
done
for letter in a b c d e f; do
    cmp -s "ours/photo_$letter.bmp" "floor/photo_$letter.bmp" ||
        { echo "cut_vs_floor: photo_$letter.bmp differs between the cut and the floor" >&2; exit 1; }
done

python3 - "$pairs" <<'EOF'
import json, statistics, sys
pairs = int(sys.argv[1])
times = {}
for p in range(1, pairs + 1):
    for result in json.load(open(f"pair{p}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
print(f"{'command':8} {'median s':>9} {'min s':>7} {'max s':>7} {'runs':>5}")
for name, t in times.items():
    print(f"{name:8} {statistics.median(t):9.3f} {min(t):7.3f} {max(t):7.3f} {len(t):5}")
ratio = statistics.median(times["cut"]) / statistics.median(times["floor"])
print(f"cut / floor: {ratio:.2f} (goal <= 1.3) {'met' if ratio <= 1.3 else 'not met'}")
EOF
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
