#!/usr/bin/env bash
# parcellon-cli cut of many camera-sized JPEG pictures beside ImageMagick doing the same work,
# whole processes timed by hyperfine in one run: PICTURES copies of one 4000 x 3000 JPEG
# (the benchmark photograph) cut 2 x 3 with --jobs JOBS, beside ImageMagick's convert run by
# xargs -P JOBS, one process a picture, writing the same six crops (20-pixel overlaps) as
# BMP files and as GIF files posterized to 6 levels a channel (216 colours, the web cube our
# sections are reduced to). The outputs are removed before every run. Each round runs both
# commands once, alternating; the figures gather every round. Then the peak memory of each
# side, measured apart from the timing: ours for the whole process divided by its jobs, theirs
# for the largest convert process.
#
# Usage: bench/cut_vs_imagemagick.sh [BUILD_DIR] [PICTURES] [JOBS] [ROUNDS]
# (defaults build/default, 100, the number of cores, 1). Needs hyperfine, ImageMagick,
# GNU time and python3.
set -euo pipefail

build=$(realpath "${1:-build/default}")
pictures=${2:-100}
jobs=${3:-$(nproc)}
rounds=${4:-1}
cli=$build/tools/cli/parcellon-cli
maker=$build/bench/make_bench_photo
for tool in "$cli" "$maker"; do
    [[ -x $tool ]] || { echo "missing $tool: build parcellon-cli and make_bench_photo" >&2; exit 1; }
done
# ImageMagick's own program, not a wrapper that may come first on the PATH.
convert=$(command -v convert-im6.q16 || echo /usr/bin/convert)

width=4000
height=3000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$maker" photo.bmp "$width" "$height"
"$convert" photo.bmp -quality 90 photo.jpg
rm photo.bmp
mkdir pictures
for i in $(seq -w "$pictures"); do cp photo.jpg "pictures/p$i.jpg"; done

# The same sections as the cut: w = width / 2, h = height / 3, each section reaching 20 pixels
# across every inner edge, row by row, letters a to f.
cat >im_cut.sh <<EOF
#!/bin/sh
set -e
base=\${1%.jpg}
w=$((width / 2)); h=$((height / 3)); o=20
args=""
letter=0
for row in 0 1 2; do
    for col in 0 1; do
        left=\$((col * w - (col > 0 ? o : 0)))
        right=\$(((col + 1) * w + (col < 1 ? o : 0)))
        top=\$((row * h - (row > 0 ? o : 0)))
        bottom=\$(((row + 1) * h + (row < 2 ? o : 0)))
        l=\$(echo abcdef | cut -c \$((letter + 1)))
        args="\$args ( -clone 0 -crop \$((right - left))x\$((bottom - top))+\$left+\$top +repage"
        args="\$args -write BMP3:\${base}_\$l.bmp -posterize 6 -write \${base}_\$l.gif +delete )"
        letter=\$((letter + 1))
    done
done
exec "$convert" "\$1" \$args null:
EOF
chmod +x im_cut.sh

clean='rm -f pictures/*_?.bmp pictures/*_?.gif'
ours="$cli cut pictures/*.jpg --jobs $jobs >/dev/null"
theirs="ls pictures/*.jpg | xargs -P $jobs -n 1 ./im_cut.sh"
for round in $(seq "$rounds"); do
    hyperfine --style basic --runs 1 --prepare "$clean" --export-json "round$round.json" \
        -n parcellon-cli-cut "$ours" -n imagemagick-convert "$theirs" >/dev/null
done

# The sections must agree in size with ImageMagick's before the times mean anything.
sh -c "$clean"
sh -c "$ours"
ours_sizes=$(stat -c %s pictures/p$(seq -w "$pictures" | head -1)_?.bmp | tr '\n' ' ')
sh -c "$clean"
sh -c "$theirs"
their_sizes=$(stat -c %s pictures/p$(seq -w "$pictures" | head -1)_?.bmp | tr '\n' ' ')
[[ $ours_sizes == "$their_sizes" ]] ||
    echo "warning: section files differ in size: ours $ours_sizes, ImageMagick $their_sizes" >&2

peak() { /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1; }
sh -c "$clean"
ours_kb=$(peak "$ours")
sh -c "$clean"
their_kb=$(peak "$theirs")

python3 - "$rounds" "$pictures" "$jobs" "$ours_kb" "$their_kb" "$((width * height * 3))" <<'EOF'
import json, statistics, sys
rounds, pictures, jobs, ours_kb, their_kb, pixel_bytes = map(int, sys.argv[1:])
times = {}
for r in range(1, rounds + 1):
    for result in json.load(open(f"round{r}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
print(f"{pictures} pictures of 4000 x 3000, 2 x 3 sections, {jobs} jobs")
print(f"{'command':22} {'mean s':>8} {'per picture s':>14} {'runs':>5}")
for name, t in times.items():
    print(f"{name:22} {statistics.mean(t):8.2f} {statistics.mean(t) / pictures:14.3f} {len(t):5}")
q = statistics.mean(times["parcellon-cli-cut"]) / statistics.mean(times["imagemagick-convert"])
print(f"time parcellon-cli-cut / imagemagick-convert: {q:.3f} (goal <= 0.15) "
      f"{'met' if q <= 0.15 else 'not met'}")
per_job = ours_kb * 1024 / jobs
print(f"peak memory: parcellon-cli {ours_kb / 1024:.0f} MiB for {jobs} jobs = "
      f"{per_job / pixel_bytes:.2f} x the picture's {pixel_bytes} pixel bytes a job "
      f"(goal <= 1.5) {'met' if per_job <= 1.5 * pixel_bytes else 'not met'}; "
      f"ImageMagick's largest convert {their_kb / 1024:.0f} MiB = "
      f"{their_kb * 1024 / pixel_bytes:.2f} x")
EOF
