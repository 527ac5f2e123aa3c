#!/usr/bin/env bash
# talver recode over 10,000 small files: its undo journal on against off,
# against a shell loop of iconv and mv, and against GNU recode, as whole
# processes (recode_cli.py).  Expects build-bench/ from bench/run.sh; the
# files are made under /tmp, in a folder removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TALVER_BENCH_BUILD:-build-bench}
[ -x "$build/src/app/talver" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }
work=$(mktemp -d /tmp/talver-recode-cli-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 bench/recode_cli.py "$build" "$work"
