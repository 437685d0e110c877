#!/usr/bin/env bash
# Whether other readers show the same pictures in what `convert --optimize` and
# `convert --optimize=best` write: every shared GIF and the generated screen recordings
# (bench/ScreenRecording.cpp) are converted, and each reader's composed frames of the output
# are compared with its frames of the input. The readers: ImageMagick (coalesced frames),
# Pillow (frames, durations and loop count) and headless Chromium's image decoder (frames,
# durations, loop count; through bench/browser_frames.py). A reader that is not installed is
# left out and said so. Prints a line per file and level; exits 1 when any reader differs.
#
# usage: bash bench/best_readers.sh [BUILD_DIR]   (default build/default; build the targets
#        parcellon-cli and make_screen_recording first)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
testdata=${PARCELLON_TESTDATA_DIR:-$root/../shared/testdata}
cli=$build/tools/cli/parcellon-cli
maker=$build/bench/make_screen_recording
for tool in "$cli" "$maker"; do
    [[ -x $tool ]] || { echo "missing $tool (build parcellon-cli and make_screen_recording)" >&2; exit 1; }
done

readers=()
command -v convert >/dev/null && readers+=(imagemagick) || echo "ImageMagick not installed: left out"
/usr/bin/python3 -c 'import PIL' 2>/dev/null && readers+=(pillow) || echo "Pillow (python3-pil) not installed: left out"
browser=$(command -v chromium-headless-shell || command -v chromium || true)
if [[ -n $browser ]]; then
    readers+=(chromium)
else
    echo "chromium-headless-shell (or chromium) not installed: the browser left out"
fi
((${#readers[@]})) || { echo "no reader installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=()
for file in "$testdata"/gif/*.gif; do
    name=$(basename "$file" .gif)
    cp "$file" "$work/$name.gif"
    names+=("$name")
done
for kind in cursor sprite typing progress; do
    "$maker" "$kind" "$work/$kind.gif"
    names+=("$kind")
done

# ImageMagick takes the gamma its own application extension records (bricks-gray.gif has one);
# both levels drop unknown application extensions, so the colours are read as sRGB alike.
frames_imagemagick() { convert "$1" -set colorspace sRGB -coalesce rgba:- | md5sum | cut -d' ' -f1; }
frames_pillow() {
    /usr/bin/python3 - "$1" <<'PY'
import hashlib, sys
from PIL import Image, ImageSequence
image = Image.open(sys.argv[1])
digest = hashlib.md5()
for frame in ImageSequence.Iterator(image):
    digest.update(frame.convert("RGBA").tobytes())
    # A still picture without a control extension has no duration: the same as 0.
    digest.update(str(frame.info.get("duration") or 0).encode())
print(image.info.get("loop"), digest.hexdigest())
PY
}
for name in "${names[@]}"; do
    "$cli" convert "$work/$name.gif" "$work/$name.optimize.gif" --optimize >/dev/null
    "$cli" convert "$work/$name.gif" "$work/$name.best.gif" --optimize=best >/dev/null
done
# One browser for every file: its start-up costs seconds.
declare -A browser_frames=()
if [[ " ${readers[*]} " == *" chromium "* ]]; then
    mkdir "$work/browser"
    while IFS= read -r line; do
        browser_frames[${line%%: *}]=${line#*: }
    done < <(python3 "$root/bench/browser_frames.py" "$browser" "$work/browser" "$work"/*.gif ||
        true)
fi
frames_chromium() { echo "${browser_frames[$1]:-not read}"; }

failed=0
printf '%-28s %-9s %9s %9s  %s\n' file level input output "${readers[*]}"
for name in "${names[@]}"; do
    in=$work/$name.gif
    for level in optimize best; do
        out=$work/$name.$level.gif
        verdicts=()
        for reader in "${readers[@]}"; do
            if [[ $("frames_$reader" "$in") == "$("frames_$reader" "$out")" ]]; then
                verdicts+=(same)
            else
                verdicts+=(DIFFERENT)
                failed=1
            fi
        done
        printf '%-28s %-9s %9d %9d  %s\n' "$name" "$level" "$(stat -c%s "$in")" \
            "$(stat -c%s "$out")" "${verdicts[*]}"
    done
done
exit "$failed"
