#!/usr/bin/env bash
# Checks that every C++ file of the project is formatted with the repository's .clang-format
# (Debian's clang-format); prints the files that are not and fails. Fix with: clang-format -i FILE...
# The tree is formatted with clang-format 14 (Debian 12's); another major version may lay out
# the same code differently, so it is warned about. Also the CMake target `check-format`.
# In a git checkout the files are the tracked ones; in a source archive without .git (a release
# download, git archive) the same files are found by name, leaving out what .gitignore keeps out.
set -euo pipefail
cd "$(dirname "$0")/.."

formatted_with=14
version=$(clang-format --version | sed -n 's/.*clang-format version \([0-9][0-9]*\)\..*/\1/p')
if [[ $version != "$formatted_with" ]]; then
    echo "check-format: warning: the tree is formatted with clang-format $formatted_with," \
        "this is ${version:-an unknown version}; differences may come from the version" >&2
fi

files=()
if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$(pwd -P)" ]]; then
    mapfile -d '' files < <(git ls-files -z '*.cpp' '*.h')
else
    mapfile -d '' files < <(find . \( -name .git -o -type d -name build -o -path ./cleancheck \) \
        -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi
# No file at all means the list went wrong, not that everything is formatted.
if ((${#files[@]} == 0)); then
    echo "check-format: no C++ files found" >&2
    exit 1
fi
printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run --Werror
