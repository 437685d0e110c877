#!/usr/bin/env bash
# The bash completion of parcellon-cli (written from its help table at build time), sourced in
# a bash subshell and asked for the completions of partial command lines, as bash asks when Tab
# is pressed: COMP_WORDS split at the word breaks (so "--grid=2" is "--grid" "=" "2").
# Usage: BashCompletionTest.sh COMPLETION-SCRIPT
set -uo pipefail
script=$(realpath "$1")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch photo.bmp SCAN.JPG shot.jpeg plan.png movie.gif notes.txt noextension
mkdir tiles

failed=0
passed=0
# check EXPECTED WORD...: the completions of the last WORD, sorted and joined by spaces.
check() {
    local expected=$1
    shift
    local actual
    actual=$(
        # shellcheck source=/dev/null
        source "$script" || exit 1
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _parcellon_cli
        printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
    )
    if [[ $actual == "$expected" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $*"
        echo "  want: $expected"
        echo "  have: $actual"
    fi
}

# Commands and the program's own options.
check "convert cut" parcellon-cli c
check "--help --version" parcellon-cli --
check "convert cut frames info" parcellon-cli help ""
# Options of a command.
check "--grid" parcellon-cli cut --g
check "--dither" parcellon-cli convert photo.bmp out.gif --di
check "--json" parcellon-cli info movie.gif --j
check "--backdrop" parcellon-cli frames --b
# Option values: after a space, after "=", and with "=" inside the word (no word break).
check "1x1 1x2 2x2 2x3" parcellon-cli cut --grid ""
check "2x2 2x3" parcellon-cli cut --grid = 2
check "1x1 1x2 2x2 2x3" parcellon-cli cut --grid =
check "--grid=2x2 --grid=2x3" parcellon-cli cut --grid=2
check "octree-adaptive octree-with-stock" parcellon-cli convert photo.bmp a.gif --reduction oct
check "floyd-steinberg" parcellon-cli convert photo.bmp a.gif --dither f
check "lzw rle" parcellon-cli convert movie.gif a.gif --compression ""
check "tiles" parcellon-cli cut --out ""
check "" parcellon-cli cut --jobs ""
# File names by the extensions each argument takes (in any case of letters), with folders to
# walk into; an option's value is not counted as an argument.
check "SCAN.JPG movie.gif photo.bmp plan.png shot.jpeg tiles" parcellon-cli cut ""
check "SCAN.JPG movie.gif photo.bmp plan.png shot.jpeg tiles" parcellon-cli cut photo.bmp ""
check "SCAN.JPG movie.gif photo.bmp plan.png shot.jpeg tiles" parcellon-cli cut --grid 2x2 ""
check "photo.bmp" parcellon-cli cut ph
check "movie.gif tiles" parcellon-cli info ""
check "" parcellon-cli info movie.gif ""
check "SCAN.JPG movie.gif photo.bmp plan.png shot.jpeg tiles" parcellon-cli convert ""
check "movie.gif photo.bmp tiles" parcellon-cli convert movie.gif ""
check "tiles" parcellon-cli frames movie.gif ""
check "tiles" parcellon-cli frames --max-pixels 100 movie.gif ""
check "tiles" parcellon-cli frames --backdrop = 000000 movie.gif ""
# After "--" a word beginning with "-" is a file name, not an option.
touch -- -photo.bmp
check "-photo.bmp" parcellon-cli cut -- -
# An unknown command completes nothing.
check "" parcellon-cli slice ""

echo "$passed passed, $failed failed"
((failed == 0))
