#!/usr/bin/env bash
# What hostile inputs cost a whole `parcellon-cli` process: the time of a small cut into a
# folder of many files (the safe replace must not grow with the folder: goal within a few
# times the cut into an empty folder), and the time and peak memory of `cut` on the crafted
# files of tests/platform/formats/crashers (a 1.4 KB progressive JPEG claiming 65500 x 65500
# once took 12 GB and 20 s; goal: under 50 MB and 1 s).
#
#   bash bench/hostile_inputs.sh [PATH/TO/parcellon-cli] [FILES]
#
# The machine may be shared: times are only a rough guide.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/default/tools/cli/parcellon-cli}
files=${2:-200000}
[[ -x $cli ]] || { echo "hostile_inputs: no $cli (build it first)" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hostile_inputs: needs hyperfine" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "hostile_inputs: needs /usr/bin/time" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/parcellon-hostile.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty" "$work/full"
cp "$root/samples/tiles-8bit.bmp" "$work/small.bmp"
# The many files, made in one process: names only, no contents.
python3 - "$work/full" "$files" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    open(os.path.join(folder, "f%07d" % i), "w").close()
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine --warmup 2 --runs 10 \
    -n "cut into an empty folder" "$cli cut $work/small.bmp --out $work/empty" \
    -n "cut into a folder of $files files" "$cli cut $work/small.bmp --out $work/full"

crashers="$root/tests/platform/formats/crashers"
for file in "$crashers"/*.jpg "$crashers"/*.png; do
    cp "$file" "$work/"
    /usr/bin/time -f "$(basename "$file"): %e s, peak %M KB" "$cli" cut "$work/$(basename "$file")" \
        2>&1 >/dev/null | tail -1 || true
done
