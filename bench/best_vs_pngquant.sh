#!/usr/bin/env bash
# parcellon-cli convert --reduction best beside pngquant (--nofs: no dithering) at the same
# colour counts, on the 6000 x 4000 benchmark photograph and on the first frame of every shared
# GIF picture, each converted to a 24-bit picture (a BMP for us, the same pixels as a PNG for
# pngquant). Whole processes are timed by hyperfine in one run: each round runs both commands
# of a picture in turn, and the figures gather every round. The error is ImageMagick's
# `compare -metric MSE` against the 24-bit source; it prints the error on its 0..65535 scale
# with the normalised value in parentheses, and the normalised value times 255^2 is the mean
# squared error per channel in 8-bit units, for both programs alike. Goals: our error no
# greater than pngquant's on every picture and colour count, our time at most 0.15 times
# pngquant's.
#
# Usage: bench/best_vs_pngquant.sh [BUILD_DIR] [ROUNDS] [RUNS_PER_ROUND] [COLOURS...]
# (defaults build/default, 3, 3, and 256 64 16). Needs pngquant, hyperfine, ImageMagick's
# convert, compare and identify, python3.
set -euo pipefail

build=$(realpath "${1:-build/default}")
rounds=${2:-3}
runs=${3:-3}
shift $(($# < 3 ? $# : 3))
counts=("$@")
((${#counts[@]})) || counts=(256 64 16)
cli=$build/tools/cli/parcellon-cli
maker=$build/bench/make_bench_photo
for tool in "$cli" "$maker"; do
    [[ -x $tool ]] || { echo "missing $tool: build parcellon-cli and make_bench_photo" >&2; exit 1; }
done
testdata=$(realpath "$(dirname "$0")/../../shared/testdata/gif")
im=/usr/bin/convert  # ImageMagick itself, whatever else is first on the PATH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$maker" photo.bmp
pictures=(photo)
for gif in "$testdata"/*.gif; do
    name=$(basename "$gif" .gif)
    "$im" "$gif[0]" -type TrueColor "BMP3:$name.bmp"
    pictures+=("$name")
done
for name in "${pictures[@]}"; do "$im" "$name.bmp" "PNG24:$name.png"; done

mse() {
    local out
    out=$(compare -metric MSE "$1" "$2" null: 2>&1 || true)
    sed -E 's/.*\(([0-9.e+-]+)\).*/\1/' <<<"$out"
}

: >results.tsv
for name in "${pictures[@]}"; do
    for n in "${counts[@]}"; do
        bits=$(python3 -c "import math; print(int(math.log2($n)))")
        ours="$cli convert $name.bmp ours-$name-$n.gif --reduction best --palette-bits $bits"
        peer="pngquant $n --nofs --force --output pq-$name-$n.png $name.png"
        for round in $(seq "$rounds"); do
            hyperfine -N --style none --warmup 1 --runs "$runs" \
                --export-json "time-$name-$n-$round.json" -n ours "$ours" -n pngquant "$peer" \
                >/dev/null
        done
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$n" \
            "$(mse "$name.bmp" "ours-$name-$n.gif")" "$(mse "$name.bmp" "pq-$name-$n.png")" \
            "$(identify -format %k "ours-$name-$n.gif")" "$(identify -format %k "pq-$name-$n.png")" \
            >>results.tsv
    done
done

python3 - "$rounds" <<'EOF'
import json, statistics, sys
rounds = int(sys.argv[1])
print(f"{'picture':28} {'method':9} {'colours':>7} {'used':>5} {'MSE':>9} {'time s':>8}")
errors_met = times_met = True
for line in open("results.tsv"):
    name, n, ours_mse, pq_mse, ours_used, pq_used = line.split("\t")
    times = {}
    for r in range(1, rounds + 1):
        for result in json.load(open(f"time-{name}-{n}-{r}.json"))["results"]:
            times.setdefault(result["command"], []).extend(result["times"])
    rows = [("best", float(ours_mse), ours_used.strip(), times["ours"]),
            ("pngquant", float(pq_mse), pq_used.strip(), times["pngquant"])]
    for method, mse, used, t in rows:
        print(f"{name:28} {method:9} {n:>7} {used:>5} {mse * 255**2:9.3f} {statistics.mean(t):8.4f}")
    ratio = statistics.mean(times["ours"]) / statistics.mean(times["pngquant"])
    error_ok = float(ours_mse) <= float(pq_mse)
    errors_met &= error_ok
    times_met &= ratio <= 0.15
    print(f"{'':28} time best/pngquant {ratio:.3f} (goal <= 0.15), "
          f"error {'<=' if error_ok else '>'} pngquant's")
print(f"error goal {'met' if errors_met else 'not met'} on every picture; "
      f"time goal {'met' if times_met else 'not met'} on every picture")
EOF
