#!/usr/bin/env bash
# Top-1 accuracy of the detector on held-out Russian text (fortunes-ru,
# debian-faq-ru, dpkg's Russian messages) side by side with enca -L ru,
# uchardet and chardet, and how often the repair ranker's first suggestion
# restores each classic mistake.  Expects build-bench/ from bench/run.sh;
# the samples are made in a temporary folder and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
probe=${TALVER_DETECT_PROBE:-build-bench/bench/detect_probe}
[ -x "$probe" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }
# Debian's own Python, where python3-chardet is installed.
/usr/bin/python3 bench/detect_accuracy.py "$probe"
