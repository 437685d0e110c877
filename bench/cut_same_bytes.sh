#!/usr/bin/env bash
# The cut's files byte for byte against a reference build's: every picture of samples/, every
# good file of the bitmap suite (bmpsuite/g) and the 6000 x 4000 benchmark photograph, cut in
# every grid by both programs in temporary folders, and every file either writes compared
# with cmp. Exits with 1 at the first difference or missing file.
#
#   bash bench/cut_same_bytes.sh REFERENCE_CLI [BUILD_DIR]
#
# (BUILD_DIR defaults to build/default; it needs parcellon-cli and make_bench_photo.)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=${1:?usage: cut_same_bytes.sh REFERENCE_CLI [BUILD_DIR]}
build=$(realpath "${2:-$root/build/default}")
cli=$build/tools/cli/parcellon-cli
maker=$build/bench/make_bench_photo
testdata=${PARCELLON_TESTDATA_DIR:-$root/../shared/testdata}
for tool in "$reference" "$cli" "$maker"; do
    [[ -x $tool ]] || { echo "cut_same_bytes: missing $tool" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/parcellon-same-bytes.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
cp "$root"/samples/* "$testdata"/bmpsuite/g/* "$work/in/"
"$maker" "$work/in/benchphoto.bmp" 6000 4000

pictures=0
files=0
for picture in "$work"/in/*; do
    name=$(basename "$picture")
    for grid in 1x1 1x2 2x2 2x3; do
        for side in ref new; do
            rm -rf "${work:?}/$side"
            mkdir "$work/$side"
        done
        # A picture either program refuses must be refused by both, with no file written.
        refStatus=0
        newStatus=0
        "$reference" cut --grid "$grid" --out "$work/ref" "$picture" >/dev/null 2>&1 || refStatus=$?
        "$cli" cut --grid "$grid" --out "$work/new" "$picture" >/dev/null 2>&1 || newStatus=$?
        if ((refStatus != newStatus)); then
            echo "cut_same_bytes: $name $grid: exit status $newStatus, reference $refStatus" >&2
            exit 1
        fi
        refList=$(cd "$work/ref" && ls)
        newList=$(cd "$work/new" && ls)
        if [[ $refList != "$newList" ]]; then
            echo "cut_same_bytes: $name $grid: files differ: [$newList] against [$refList]" >&2
            exit 1
        fi
        for file in $refList; do
            cmp -s "$work/ref/$file" "$work/new/$file" ||
                { echo "cut_same_bytes: $name $grid: $file differs" >&2; exit 1; }
            files=$((files + 1))
        done
    done
    pictures=$((pictures + 1))
done
echo "cut_same_bytes: $pictures pictures in 4 grids, $files files, all byte for byte the same"
