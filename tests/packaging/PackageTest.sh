#!/usr/bin/env bash
# Builds the Debian package from the build with CPack into a temporary folder and checks it:
# its file name, version, the dependencies dpkg-shlibdeps computed, the programs in it, and
# that lintian reports no error.
# Usage: PackageTest.sh BUILD-DIR VERSION
set -uo pipefail
build=$(realpath "$1")
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

failed=0
passed=0
check() { # check WHAT COMMAND...
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $what"
    fi
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    echo "0 passed, 1 failed"
    exit 1
fi
deb=$out/parcellon_${version}_amd64.deb
check "cpack writes parcellon_${version}_amd64.deb" test -f "$deb"
check "the package's version is $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
depends=$(dpkg-deb -f "$deb" Depends)
# The package names alone, one a line.
depends_names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for library in libc6 libstdc++6 libqt6widgets6 libjpeg62-turbo libpng16-16; do
    check "Depends names $library (have: $depends)" grep -qxF "$library" <<<"$depends_names"
done
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/parcellon ./usr/bin/parcellon-cli ./usr/share/man/man1/parcellon-cli.1.gz; do
    check "the package holds $file" grep -qF " $file" <<<"$contents"
done
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1)
echo "$lintian_out" | grep -v 'running with root privileges'
check "lintian reports no error" test -z "$(grep '^E:' <<<"$lintian_out")"

echo "$passed passed, $failed failed"
((failed == 0))
