#!/usr/bin/env bash
# Builds every libFuzzer target with clang under ASan + UBSan and runs each
# for the given number of seconds (default 30). Exit status is non-zero when
# a target finds a crash, a leak or undefined behaviour.
#   scripts/run-fuzzers.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-30}
shift || true
BUILD=${FUZZ_BUILD:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVANE_FUZZ=ON -DKELVANE_SANITIZE=ON -DKELVANE_BENCH=OFF > "$BUILD.configure.log" 2>&1 \
    || { cat "$BUILD.configure.log"; exit 1; }

mapfile -t entries < <(grep -v '^$' "$BUILD/fuzzers.txt" || true)
if [ ${#entries[@]} -eq 0 ]; then
    echo "no fuzz targets"
    exit 0
fi

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for entry in "${entries[@]}"; do
    name=${entry%%|*}
    dir=${entry#*|}
    if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
    cmake --build "$BUILD" --target "$name" -j2 > "$BUILD/$name.build.log" 2>&1 \
        || { cat "$BUILD/$name.build.log"; exit 1; }
    corpus="$BUILD/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "$dir/fuzz/$name" ] && seeds=("$dir/fuzz/$name")
    echo "== $name: ${SECONDS_EACH}s"
    if "$BUILD/fuzz/$name" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$corpus" "${seeds[@]}" > "$BUILD/$name.log" 2>&1; then
        grep -E '^(stat::number_of_executed_units|Done)' "$BUILD/$name.log" || true
    else
        tail -60 "$BUILD/$name.log"
        status=1
    fi
done
exit $status
