#!/usr/bin/env bash
# Sets up, checks the formatting, then builds and runs the whole test suite twice: a normal
# build, then one with AddressSanitizer and UndefinedBehaviorSanitizer; then the Windows cross
# build and its tests under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
echo "== formatting"
bash scripts/check-format.sh
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

for preset in default asan; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    ctest --preset "$preset" -j "$jobs"
done

bash scripts/test-windows.sh
