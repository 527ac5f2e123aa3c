#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them all: every bench_* program,
# then every bench/*.bench.sh script.  Extra arguments go to each program
# (for example --benchmark_filter=Transcode).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVER_BUILD_TESTS=OFF -DTALVER_BUILD_BENCH=ON >/dev/null
cmake --build build-bench
export QT_QPA_PLATFORM=offscreen
for program in build-bench/bench/bench_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    # A program with a script of its own runs from that script.
    [ -e "bench/$(basename "$program" | sed 's/^bench_//').bench.sh" ] && continue
    echo "== $(basename "$program")"
    "$program" "$@"
done
for script in bench/*.bench.sh; do
    [ -e "$script" ] || continue
    echo "== $(basename "$script")"
    bash "$script"
done
