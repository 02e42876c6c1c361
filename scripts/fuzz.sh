#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, starting from the
# seed corpus in tests/fuzz/corpus/<target>. New inputs go to a scratch folder, not the repository.
# Usage: scripts/fuzz.sh [seconds per target, default 600]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"

scripts/deps.sh test
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DMIRELOX_FUZZ=ON > /dev/null
cmake --build build-fuzz

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for seeds in tests/fuzz/corpus/*/; do
    target=$(basename "$seeds")
    mkdir -p "$scratch/$target" "$scratch/$target-artifacts"
    echo "fuzz_$target: ${seconds}s"
    ASAN_OPTIONS=detect_leaks=0 "build-fuzz/tests/fuzz/fuzz_$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$scratch/$target-artifacts/" "$scratch/$target" "$seeds" 2>&1 |
        grep -E '^(stat::number_of_executed_units|stat::new_units_added|==|SUMMARY|INFO: Seed)|ERROR|Done' || true
    if compgen -G "$scratch/$target-artifacts/*" > /dev/null; then
        echo "fuzz_$target found a failing input:" >&2
        ls "$scratch/$target-artifacts" >&2
        cp -r "$scratch/$target-artifacts" "build-fuzz/$target-artifacts"
        exit 1
    fi
done
