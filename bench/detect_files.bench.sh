#!/usr/bin/env bash
# talver detect against enca -L ru and uchardet as whole processes over
# 10,000 of the detection benchmark's samples: speed and top-1 accuracy
# (detect_files.py).  Expects build-bench/ from bench/run.sh; the samples
# are made under /tmp, in a folder removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TALVER_BENCH_BUILD:-build-bench}
[ -x "$build/src/app/talver" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }
work=$(mktemp -d /tmp/talver-detect-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Debian's own Python, where python3-chardet (which detect_accuracy.py imports) is installed.
/usr/bin/python3 bench/detect_files.py "$build" "$work"
