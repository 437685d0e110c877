#!/usr/bin/env bash
# Whole-process time of parcellon-cli on GIF files of very many small blocks, which must grow
# linearly with the number of blocks: info on files of many graphic control extensions,
# convert --optimize and plain convert on animations of many 1 x 1 frames. The inputs are
# generated here (a few bytes per block), not kept in the repository.
#
# usage: bash bench/many_blocks.sh [BUILD_DIR] [RUNS]   (defaults build/default, 1)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
runs=${2:-1}
cli=$build/tools/cli/parcellon-cli
[[ -x $cli ]] || { echo "missing $cli (build parcellon-cli first)" >&2; exit 1; }
for tool in hyperfine python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# controls FILE N: N graphic control extensions before one 1 x 1 image.
# frames FILE N KIND: N frames of 1 x 1, each after a graphic control extension (delay 1);
# KIND "same" gives every frame index 0 (the optimization then makes them transparent),
# "alternating" indices 0 and 1 in turn (every frame stays).
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
head = b"GIF89a" + bytes([1, 0, 1, 0, 0x80, 0, 0]) + bytes([0, 0, 0, 255, 255, 255])
control = bytes([0x21, 0xF9, 4, 0, 1, 0, 0, 0])
# 1 x 1 at (0, 0); minimum code size 2; codes clear (4), the index, end (5) in one sub-block.
def image(index):
    return bytes([0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44 | (index << 3), 1, 0])
for n in (200_000, 1_000_000):
    with open(f"{work}/controls-{n}.gif", "wb") as f:
        f.write(head + control * n + image(0) + b";")
# An empty frame (a control extension without delay, ended by a 0 byte) before each image:
# the optimization drops every other frame.
with open(f"{work}/frames-between-empty-100000.gif", "wb") as f:
    f.write(head)
    for i in range(100_000):
        f.write(bytes([0x21, 0xF9, 4, 0, 0, 0, 0, 0, 0]) + control + image(i % 2))
    f.write(b";")
for n in (100_000,):
    for kind in ("same", "alternating"):
        with open(f"{work}/frames-{kind}-{n}.gif", "wb") as f:
            f.write(head)
            for i in range(n):
                f.write(control + image(i % 2 if kind == "alternating" else 0))
            f.write(b";")
PY

commands=(
    -n "info, 200000 control extensions" "$cli info $work/controls-200000.gif"
    -n "info, 1000000 control extensions" "$cli info $work/controls-1000000.gif"
    -n "convert, 100000 frames" "$cli convert $work/frames-alternating-100000.gif $work/out.gif"
    -n "convert --optimize, 100000 equal frames"
    "$cli convert $work/frames-same-100000.gif $work/out.gif --optimize"
    -n "convert --optimize, 100000 alternating frames"
    "$cli convert $work/frames-alternating-100000.gif $work/out.gif --optimize"
    -n "convert --optimize, 100000 frames between empty ones"
    "$cli convert $work/frames-between-empty-100000.gif $work/out.gif --optimize"
)
ls -l "$work"/*.gif | awk '{print $5, $9}' | sed "s|$work/||"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine -N --style basic --runs "$runs" --output=null "${commands[@]}"
