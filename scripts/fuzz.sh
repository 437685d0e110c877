#!/usr/bin/env bash
# Runs a fuzzer for SECONDS (default 60) with JOBS parallel jobs (default 1): the GIF load
# fuzzer (from the shared GIFs and the known crashers) or, with "metafile" first, the metafile
# reader and player (from the shared EMF and WMF files, the damaged ones included). The corpus
# grows in build/fuzz/run (build/fuzz/run-metafile) and is kept between runs; new crashers land
# in its artifacts/ folder.
# Usage: scripts/fuzz.sh [gif|metafile] SECONDS [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

target=gif
if [[ ${1:-} == gif || ${1:-} == metafile ]]; then
    target=$1
    shift
fi
seconds=${1:-60}
jobs=${2:-1}
if ! [[ $seconds =~ ^[0-9]+$ && $jobs =~ ^[0-9]+$ ]] || ((jobs < 1)); then
    echo "usage: scripts/fuzz.sh [gif|metafile] SECONDS [JOBS]" >&2
    exit 2
fi

if [[ $target == metafile ]]; then
    cmake --preset fuzz >/dev/null
    cmake --build build/fuzz -j8 --target metafile_fuzzer
    work=$root/build/fuzz/run-metafile
    mkdir -p "$work/corpus" "$work/artifacts"
    for seed in "$root"/../shared/testdata/metafile/*/*.emf "$root"/../shared/testdata/metafile/*/*.wmf; do
        [[ -f $seed ]] && cp -n "$seed" "$work/corpus/"
    done
    fuzzer=$root/build/fuzz/tests/fuzz/metafile_fuzzer
    export LSAN_OPTIONS="suppressions=$root/tests/fuzz/metafile.lsan:print_suppressions=0"
    cd "$work"
    # Memory: libFuzzer's limits above the target's own ceiling per input (the drawing
    # surface, one record's bitmap, 512 bytes per input byte).
    args=(-max_total_time="$seconds" -rss_limit_mb=3072 -malloc_limit_mb=2048 -timeout=30
          -max_len=65536 -artifact_prefix="$work/artifacts/" -print_final_stats=1)
    if ((jobs > 1)); then
        args+=(-jobs="$jobs" -workers="$jobs")
    fi
    exec "$fuzzer" "${args[@]}" corpus
fi

cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j8 --target gif_load_fuzzer

work=$root/build/fuzz/run
mkdir -p "$work/corpus" "$work/artifacts"
for seed in "$root"/../shared/testdata/gif/*.gif "$root"/tests/gif/decoding/crashers/*; do
    [[ -f $seed ]] && cp -n "$seed" "$work/corpus/"
done

fuzzer=$root/build/fuzz/tests/fuzz/gif_load_fuzzer
# The regression files first, each once: clean outcomes within the memory ceiling.
"$fuzzer" "$root"/tests/gif/decoding/crashers/*.gif

cd "$work"
# Memory: libFuzzer's own limits on top of the target's ceiling per input (64 Mi pixels, plus
# 512 bytes per input byte).
args=(-max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=30
      -max_len=65536 -dict="$root/tests/fuzz/gif.dict" -artifact_prefix="$work/artifacts/"
      -print_final_stats=1)
if ((jobs > 1)); then
    args+=(-jobs="$jobs" -workers="$jobs")
fi
exec "$fuzzer" "${args[@]}" corpus
