#!/usr/bin/env bash
# Builds the Debian package: sets up, builds the programs as the tested build does (the package preset,
# build/package, without tests and benchmarks), runs CPack, which writes
# build/package/parcellon_VERSION_amd64.deb with the dependencies dpkg-shlibdeps computes, and
# checks it with lintian. With --install it then installs the package with apt-get (as root).
set -euo pipefail
cd "$(dirname "$0")/.."

install=false
case "${1:-}" in
    --install) install=true ;;
    "") ;;
    *)
        echo "usage: scripts/package.sh [--install]" >&2
        exit 2
        ;;
esac

bash scripts/setup.sh
jobs=${PARCELLON_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs"
rm -f build/package/parcellon_*.deb
(cd build/package && cpack -G DEB)
deb=$(ls build/package/parcellon_*_amd64.deb)
echo "== lintian $deb"
# lintian warns when run as root, which is how the set-up runs; any error fails the build.
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[[ -z $lintian_out ]] || echo "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then
    echo "package: lintian reports errors" >&2
    exit 1
fi
echo "package: $deb"

if $install; then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "./$deb"
fi
