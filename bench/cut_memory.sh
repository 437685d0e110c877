#!/usr/bin/env bash
# Peak memory of a whole `parcellon-cli cut` process on a 6000 x 4000 24-bit picture cut into
# 2 x 3 sections, on a photo-like picture and on noise, against the goal of at most 1.5 times
# the picture's pixel bytes (72 MB). The pictures are made here in a temporary folder and
# removed afterwards; /usr/bin/time -v reports the peak resident set of the process.
#
#   bash bench/cut_memory.sh [PATH/TO/parcellon-cli] [RUNS]
#
# Exits with 1 when a run goes over the goal. The machine may be shared: times are only a
# rough guide (bench/SaveBench.cpp measures the export's speed).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/default/tools/cli/parcellon-cli}
runs=${2:-3}
testdata=${PARCELLON_TESTDATA_DIR:-$root/../shared/testdata}
width=6000
height=4000
pixel_bytes=$((width * height * 3))  # rows of 18000 bytes need no padding
goal_percent=150

[[ -x $cli ]] || { echo "cut_memory: no $cli (build it first)" >&2; exit 2; }
command -v convert >/dev/null || { echo "cut_memory: needs ImageMagick's convert" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "cut_memory: needs /usr/bin/time (Debian package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/parcellon-cut-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A u32 as four little-endian bytes, for the bitmap header below.
u32() {
    local shift
    for shift in 0 8 16 24; do printf '%b' "\\x$(printf %02x $((($1 >> shift) & 255)))"; done
}

# Photo-like: a real photograph (harvesters.gif) tiled with mirrored copies, so every
# section holds photographic detail.
convert "$testdata/gif/harvesters.gif[0]" \( +clone -flop \) +append \( +clone -flip \) -append \
    -write mpr:tile +delete -size ${width}x${height} tile:mpr:tile \
    -type TrueColor -define bmp:format=bmp3 "$work/photo.bmp"

# Noise: random bytes behind a bottom-up 24-bit header (file header, 40-byte info header).
{
    printf 'BM'; u32 $((54 + pixel_bytes)); u32 0; u32 54
    u32 40; u32 $width; u32 $height; printf '\x01\x00\x18\x00'; u32 0; u32 $pixel_bytes
    u32 2835; u32 2835; u32 0; u32 0
    head -c $pixel_bytes /dev/urandom
} > "$work/noise.bmp"

status=0
printf '%-6s %4s %12s %8s %10s %8s\n' picture run peak_KiB peak_MB x_pixels seconds
for picture in photo noise; do
    for run in $(seq "$runs"); do
        rm -f "$work/${picture}"_?.*
        /usr/bin/time -v "$cli" cut "$work/$picture.bmp" > /dev/null 2> "$work/time.txt"
        kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
        wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
        bytes=$((kib * 1024))
        percent=$((bytes * 100 / pixel_bytes))
        printf '%-6s %4s %12s %8s %7d.%02d %8s\n' "$picture" "$run" "$kib" \
            "$((bytes / 1000000))" $((percent / 100)) $((percent % 100)) "$wall"
        if ((bytes * 100 > pixel_bytes * goal_percent)); then
            echo "cut_memory: $picture run $run is over 1.5 x the pixel bytes" >&2
            status=1
        fi
    done
done
exit $status
