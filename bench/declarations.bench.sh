#!/usr/bin/env bash
# Declaration handling against plain recoding, in the same run: 2,000 web
# pages in Windows-1251 (8 KiB each, a meta charset in the head) re-encoded
# to UTF-8 with their declarations rewritten, against the same with them
# kept (talver recode --declarations=keep), first in memory through the
# conversion itself (declarations_probe), then as whole talver recode runs
# over a fresh copy of the pages each (farm-bench; the copy is in both).
# Target: within 1.05x.  Expects build-bench/ from bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TALVER_BENCH_BUILD:-build-bench}
[ -x "$build/bench/declarations_probe" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }
"$build/bench/declarations_probe"
talver=$PWD/$build/src/app/talver
work=$(mktemp -d /tmp/talver-declarations-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_STATE_HOME="$work/home/state"
mkdir -p "$HOME" "$work/seed"
/usr/bin/python3 - "$work/seed" <<'PY'
import sys
line = "<p>Съешь же ещё этих мягких французских булок, да выпей чаю.</p>\n"
body = line * (8000 // len(line))
for i in range(2000):
    page = ('<!DOCTYPE html>\n<html><head><meta charset="windows-1251"><title>Страница %d</title></head>\n'
            '<body>\n%s</body></html>\n' % (i, body))
    with open(f"{sys.argv[1]}/page{i:04}.html", "wb") as f:
        f.write(page.encode("cp1251"))
PY
run() { echo "rm -rf '$work/tree' && cp -r '$work/seed' '$work/tree' && exec '$talver' recode -f windows-1251 -t utf-8 --no-undo -r $1 '$work/tree' >/dev/null"; }
farm-bench -n 11 --timeout 600 --vs "sh -c \"$(run --declarations=keep)\"" -- sh -c "$(run '')"
