#!/usr/bin/env bash
# The Windows build, checked on Linux: cross-builds the windows preset with mingw-w64, runs
# every test executable under Wine, compares our metafile player with the system's, then cuts
# the samples with parcellon-cli.exe under Wine and compares the files byte for byte with what
# the Linux build's parcellon-cli writes.
set -euo pipefail
cd "$(dirname "$0")/.."

# The cross compiler and Wine are in setup.sh's list; it installs only what is missing.
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

# A prefix of our own beside the build, so that no user's Wine set-up is touched or needed;
# Wine's first start (wineboot) fills it once.
export WINEPREFIX="$PWD/build/windows/wine-prefix" WINEDEBUG=-all
# Wine maps Windows file names onto Linux ones through the locale's character set: without a
# UTF-8 locale (LANG unset, as in a bare container) "Bäume" comes out mangled and such folders
# cannot be made. Debian always has C.UTF-8; the windows preset's emulator sets it as well.
export LC_ALL=C.UTF-8
# No Mono or Gecko: console programs need neither, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "== wine prefix (first start)"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
fi
# Whatever happens below, this prefix's wine server does not outlive the script.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

start=$SECONDS
echo "== windows tests (under Wine)"
ctest --preset windows -j "$jobs"

# The system's metafile player is the reference for our own: tools/metafile-reference (built
# above) draws every shared metafile under Wine on white and on black, and the Linux build's
# import test compares its drawings and transparency with them.
echo "== metafiles: our player against the system's (under Wine)"
[[ -f build/default/CMakeCache.txt ]] || cmake --preset default >/dev/null
cmake --build build/default -j "$jobs" --target gif_conversion_tests
PARCELLON_METAFILE_REFERENCE="wine $PWD/build/windows/tools/metafile-reference/metafile-reference.exe" \
    build/default/tests/gif/conversion/gif_conversion_tests --gtest_filter='MetafileImportTest.*' \
    --gtest_brief=1

echo "== parcellon-cli.exe cut beside the Linux build"
linux_cli="$PWD/build/default/tools/cli/parcellon-cli"
if [[ ! -x "$linux_cli" ]]; then
    cmake --preset default >/dev/null
    cmake --build build/default -j "$jobs" --target parcellon-cli
fi
windows_cli="$PWD/build/windows/tools/cli/parcellon-cli.exe"
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k >/dev/null 2>&1 || true' EXIT
mkdir "$work/linux" "$work/windows"
pictures=()
for sample in samples/*.bmp; do
    name=$(basename "$sample")
    cp "$sample" "$work/linux/$name"
    cp "$sample" "$work/windows/$name"
    pictures+=("$name")
done
# A name outside ASCII reaches the program through the wide command line on Windows.
first=$(basename "$(ls samples/*.bmp | head -n 1)")
cp "samples/$first" "$work/linux/Bäume_01.bmp"
cp "samples/$first" "$work/windows/Bäume_01.bmp"
pictures+=("Bäume_01.bmp")
for name in "${pictures[@]}"; do
    (cd "$work/linux" && "$linux_cli" cut "$name" >/dev/null)
    (cd "$work/windows" && wine "$windows_cli" cut "$name" >/dev/null)
done
if ! diff <(cd "$work/linux" && ls) <(cd "$work/windows" && ls); then
    echo "test-windows: the Windows cut wrote other files than the Linux cut" >&2
    exit 1
fi
count=0
for file in "$work/linux"/*; do
    name=$(basename "$file")
    if ! cmp "$file" "$work/windows/$name"; then
        echo "test-windows: $name differs between the Linux and the Windows cut" >&2
        exit 1
    fi
    count=$((count + 1))
done
echo "windows cut: $count files identical to the Linux build's (${#pictures[@]} pictures)"
echo "wine run: $((SECONDS - start)) s"
