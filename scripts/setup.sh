#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need (only the missing
# ones, so a second run is quick). Run as root, or with sudo available. With --readers it also
# installs the other GIF readers bench/best_readers.sh compares with (Pillow and a headless
# browser, about 250 MB), which nothing else needs.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    clang-format                           # the formatting check in scripts/test.sh
    clang lld libclang-rt-14-dev           # the fuzz targets
    libgtest-dev libgmock-dev              # unit tests
    libbenchmark-dev                       # bench/
    qt6-base-dev libgl-dev                 # the window program
    libjpeg62-turbo-dev                    # JPEG pictures: the open dialog's preview, cut
    libpng-dev zlib1g-dev                  # PNG pictures for cut; zlib for the tests' PNG chunks
    libcairo2-dev libfontconfig-dev        # metafiles: our record player (cairo, FreeType faces)
    fonts-liberation fonts-dejavu-core     # ... and fonts for the Windows font names it meets
    libgif-dev                             # test-only and benchmark oracle, never in the programs
    xvfb xauth                             # the window under a virtual display
    openbox xdotool wmctrl x11-utils       # ... with a window manager (the window test, screenshot)
    xclip                                  # ... a second X client pasting (the clipboard test)
    imagemagick gifsicle pngquant          # bench/ scripts: the peers
    hyperfine time                         # ... timing, peak memory
    g++-mingw-w64-x86-64-posix mingw-w64   # scripts/test-windows.sh: the Windows cross build
    wine64                                 # ... and its tests and cut under Wine
    dpkg-dev lintian                       # the Debian package: dpkg-shlibdeps, its check
    desktop-file-utils appstream           # the install test: desktop entry, AppStream metadata
    man-db file                            # ... the man pages' warnings, the icons' sizes
)
if [[ ${1:-} == --readers ]]; then
    packages+=(python3-pil chromium-headless-shell)  # bench/best_readers.sh: Pillow, a browser
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
