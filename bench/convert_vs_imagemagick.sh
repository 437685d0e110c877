#!/usr/bin/env bash
# parcellon-cli convert beside ImageMagick on the 6000 x 4000 benchmark photograph, whole
# processes timed by hyperfine in one run: Floyd-Steinberg to the web cube, and a palette of
# 256 colours fitted to the picture (our octree). The four commands alternate: each round
# runs all four, and the figures gather every round. Then the mean squared error against the
# source of both fitted-palette pictures.
#
# Usage: bench/convert_vs_imagemagick.sh [BUILD_DIR] [ROUNDS] [RUNS_PER_ROUND]
# (defaults build/default, 3, 3). Needs hyperfine, ImageMagick's convert and compare, python3.
set -euo pipefail

build=$(realpath "${1:-build/default}")
rounds=${2:-3}
runs=${3:-3}
cli=$build/tools/cli/parcellon-cli
maker=$build/bench/make_bench_photo
for tool in "$cli" "$maker"; do
    [[ -x $tool ]] || { echo "missing $tool: build parcellon-cli and make_bench_photo" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$maker" photo.bmp

for round in $(seq "$rounds"); do
    hyperfine --style basic --warmup 1 --runs "$runs" --export-json "round$round.json" \
        -n ours-floyd-steinberg "$cli convert photo.bmp ours-fs.gif --dither floyd-steinberg" \
        -n imagemagick-floyd-steinberg \
        "convert photo.bmp -dither FloydSteinberg -remap netscape: im-fs.gif" \
        -n ours-octree "$cli convert photo.bmp ours-octree.gif --reduction octree-adaptive" \
        -n imagemagick-colors-256 "convert photo.bmp -colors 256 im-octree.gif" >/dev/null
done

# compare prints "absolute (normalised)" and exits with 1 when the pictures differ; the
# normalised MSE times 255^2 is the MSE in 8-bit channel units.
mse() {
    local out
    out=$(compare -metric MSE photo.bmp "$1" null: 2>&1 || true)
    sed -E 's/.*\(([0-9.e+-]+)\).*/\1/' <<<"$out"
}
ours_mse=$(mse ours-octree.gif)
im_mse=$(mse im-octree.gif)

python3 - "$rounds" "$ours_mse" "$im_mse" <<'EOF'
import json, statistics, sys
rounds, ours_mse, im_mse = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
times = {}
for r in range(1, rounds + 1):
    for result in json.load(open(f"round{r}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
print(f"{'command':30} {'mean s':>8} {'stddev':>8} {'runs':>5}")
for name, t in times.items():
    print(f"{name:30} {statistics.mean(t):8.3f} {statistics.stdev(t) if len(t) > 1 else 0:8.3f} {len(t):5}")
def ratio(ours, peer, goal):
    q = statistics.mean(times[ours]) / statistics.mean(times[peer])
    print(f"{ours} / {peer}: {q:.3f} (goal <= {goal}) {'met' if q <= goal else 'not met'}")
ratio("ours-floyd-steinberg", "imagemagick-floyd-steinberg", 0.2)
ratio("ours-octree", "imagemagick-colors-256", 0.15)
print(f"MSE against the source (8-bit units): ours-octree {ours_mse * 255**2:.2f}, "
      f"imagemagick-colors-256 {im_mse * 255**2:.2f}")
EOF
