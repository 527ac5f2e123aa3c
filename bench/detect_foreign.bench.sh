#!/usr/bin/env bash
# What the detector makes of text in none of the five (French, German and
# Spanish manual pages in cp1252 and Latin-1, UTF-16 and UTF-32, random
# bytes, broken UTF-8): the kinds, and how often it is sure of one of the
# five.  Expects build-bench/ from bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
probe=${TALVER_DETECT_PROBE:-build-bench/bench/detect_probe}
[ -x "$probe" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }
/usr/bin/python3 bench/detect_foreign.py "$probe"
