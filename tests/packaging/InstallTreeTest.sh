#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR under the prefix /usr and checks the tree: the
# files and nothing else, their modes, the desktop entry, the AppStream metadata, the man pages
# (no formatter warning, every option of the usage), the icons' sizes, and the installed
# programs' version.
# Usage: InstallTreeTest.sh BUILD-DIR APP-ID VERSION
set -uo pipefail
build=$1
id=$2
version=$3
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

failed=0
passed=0
pass() { passed=$((passed + 1)); }
fail() {
    failed=$((failed + 1))
    echo "FAIL: $*"
}
# expect_equal WHAT WANT HAVE
expect_equal() {
    if [[ $2 == "$3" ]]; then
        pass
    else
        fail "$1"
        echo "  want: $2"
        echo "  have: $3"
    fi
}

if ! DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$dest.log" 2>&1; then
    cat "$dest.log"
    rm -f "$dest.log"
    echo "0 passed, 1 failed"
    exit 1
fi
rm -f "$dest.log"
usr=$dest/usr

# Every file with its mode: programs 755, data 644, and nothing else in the tree.
expected_files="755 bin/parcellon
755 bin/parcellon-cli
644 share/applications/$id.desktop
644 share/bash-completion/completions/parcellon-cli
644 share/doc/parcellon/changelog.gz
644 share/doc/parcellon/copyright
644 share/icons/hicolor/256x256/apps/$id.png
644 share/icons/hicolor/48x48/apps/$id.png
644 share/man/man1/parcellon-cli.1.gz
644 share/man/man1/parcellon.1.gz
644 share/metainfo/$id.metainfo.xml"
actual_files=$(cd "$usr" && find . ! -type d -printf '%m %P\n' | LC_ALL=C sort -k2)
expected_sorted=$(LC_ALL=C sort -k2 <<<"$expected_files")
expect_equal "installed files and modes" "$expected_sorted" "$actual_files"
odd_dirs=$(cd "$dest" && find . -mindepth 1 -type d ! -perm 755 -printf '%m %P\n')
expect_equal "folders are 755" "" "$odd_dirs"

desktop=$usr/share/applications/$id.desktop
if out=$(desktop-file-validate "$desktop" 2>&1) && ! grep -qE 'error|warning' <<<"$out"; then
    pass
else
    fail "desktop-file-validate: $out"
fi
for line in "MimeType=image/bmp;image/x-bmp;" "Icon=$id" "Exec=parcellon %f" "Name=Parcellon" \
    "Name[de]=Parcellon" "Comment=Cut a bitmap into overlapping BMP and GIF sections" \
    "Comment[de]=Eine Bitmap in überlappende BMP- und GIF-Abschnitte zerschneiden"; do
    if grep -qxF "$line" "$desktop"; then pass; else fail "desktop entry lacks: $line"; fi
done

metainfo=$usr/share/metainfo/$id.metainfo.xml
if out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
    pass
else
    fail "appstreamcli validate --no-net: $out"
fi
if grep -qF "<release version=\"$version\"" "$metainfo"; then
    pass
else
    fail "the metadata's release is not $version"
fi

for page in parcellon-cli parcellon; do
    warnings=$(MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    expect_equal "man --warnings -l $page.1.gz" "" "$warnings"
    if zcat "$usr/share/man/man1/$page.1.gz" | head -1 | grep -qF "\"Parcellon $version\""; then
        pass
    else
        fail "$page.1 does not carry the version $version"
    fi
done

# The man page covers every command, option and exit status the program itself tells of.
manual=$(MANWIDTH=200 man -l "$usr/share/man/man1/parcellon-cli.1.gz" 2>/dev/null)
usage=$("$usr/bin/parcellon-cli" --help)
for word in $(grep -oE -- '--[a-z-]+' <<<"$usage" | sort -u) cut convert info frames \
    "EXIT STATUS" EXAMPLES; do
    if grep -qF -- "$word" <<<"$manual"; then pass; else fail "the man page lacks $word"; fi
done

for side in 48 256; do
    png=$usr/share/icons/hicolor/${side}x$side/apps/$id.png
    if file "$png" | grep -qF "PNG image data, $side x $side, 8-bit/color RGBA"; then
        pass
    else
        fail "$png: $(file -b "$png")"
    fi
done

expect_equal "parcellon-cli --version" "parcellon-cli $version" "$("$usr/bin/parcellon-cli" --version)"

completions=$(
    source "$usr/share/bash-completion/completions/parcellon-cli"
    COMP_WORDS=(parcellon-cli c)
    COMP_CWORD=1
    _parcellon_cli
    echo "${COMPREPLY[*]}"
)
expect_equal "the installed completion" "cut convert" "$completions"

echo "$passed passed, $failed failed"
((failed == 0))
