#!/usr/bin/env bash
# RecodeFile as a whole process against dd conv=fsync on 256 MiB of Russian
# text, and a 4 GiB file re-encoded in flat memory (recode_file.py).  Expects
# build-bench/ from bench/run.sh; needs about 12 GB free under /tmp for a
# while, in a folder removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TALVER_BENCH_BUILD:-build-bench}
[ -x "$build/bench/bench_recode" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }
work=$(mktemp -d /tmp/talver-recode-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 bench/recode_file.py "$build" "$work"
