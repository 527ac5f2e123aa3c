#!/usr/bin/env bash
# Top-1 accuracy of file-name detection, one name alone and folders of 10,
# on names made from fortunes-ru words.  Expects build-bench/ from bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
probe=${TALVER_NAME_PROBE:-build-bench/bench/name_probe}
[ -x "$probe" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }
/usr/bin/python3 bench/name_accuracy.py "$probe"
