#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted with the repository's .clang-format (Debian's
# clang-format); prints the files that are not and fails. Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
