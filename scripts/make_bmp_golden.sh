#!/usr/bin/env bash
# Rebuilds tests/platform/formats/golden/: the expected pixels of every bmpsuite g/ file, decoded by
# Qt's own bitmap reader (an implementation independent of ours) and stored as binary PPM.
# Identical pictures are stored once; MANIFEST maps each bitmap file to its PPM.
# Usage: scripts/make_bmp_golden.sh [bmpsuite folder]   (builds the default preset's bmp-to-ppm)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
suite=${1:-"$root/../shared/testdata/bmpsuite"}
out="$root/tests/platform/formats/golden"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The decoder is the CMake target bmp-to-ppm (tools/bmp_golden/), built with the project's
# warnings and formatting check.
build="$root/build/default"
[[ -f $build/CMakeCache.txt ]] || (cd "$root" && cmake --preset default >/dev/null)
cmake --build "$build" --target bmp-to-ppm -j 4 >/dev/null
topnm="$build/tools/bmp_golden/bmp-to-ppm"

args=()
for f in "$suite"/g/*.bmp; do
    name=$(basename "$f" .bmp)
    args+=("$f" "$work/$name.ppm")
done
QT_QPA_PLATFORM=offscreen "$topnm" "${args[@]}"

rm -f "$out"/*.ppm "$out/MANIFEST"
declare -A kept=()
for f in "$suite"/g/*.bmp; do
    name=$(basename "$f" .bmp)
    sum=$(sha256sum "$work/$name.ppm" | cut -d' ' -f1)
    if [[ -z ${kept[$sum]:-} ]]; then
        kept[$sum]="$name.ppm"
        cp "$work/$name.ppm" "$out/$name.ppm"
    fi
    echo "$name.bmp ${kept[$sum]}" >>"$out/MANIFEST"
done
echo "golden: $(ls "$out"/*.ppm | wc -l) pictures for $(wc -l <"$out/MANIFEST") files in $out"
