#!/usr/bin/env bash
# talver convert against iconv as whole processes on 256 MiB of Russian text
# (convert_cli.py), then --translit and -c against plain convert on text
# with typography going into KOI8-R (translit_cli.py).  Expects build-bench/ from bench/run.sh; the files are
# made under /tmp, in a folder removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TALVER_BENCH_BUILD:-build-bench}
[ -x "$build/src/app/talver" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }
work=$(mktemp -d /tmp/talver-convert-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 bench/convert_cli.py "$build" "$work"
python3 bench/translit_cli.py "$build" "$work"
