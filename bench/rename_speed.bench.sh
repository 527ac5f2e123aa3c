#!/usr/bin/env bash
# talver rename over 100,000 names (folders of 1000 Windows-1251 names) to
# UTF-8 and back, against a shell loop of mv making the same renames, in
# turns (farm-bench); the target is a ratio of at most 0.2.  Expects
# build-bench/ from bench/run.sh.  NAMES=... and RUNS=... change the size.
set -euo pipefail
cd "$(dirname "$0")/.."
talver=$(realpath "${TALVER:-build-bench/src/app/talver}")
[ -x "$talver" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }
names=${NAMES:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
made=$(/usr/bin/python3 bench/make_name_tree.py "$work/tree" "$names" "$work/forward" "$work/back")
echo "$made names (files and their folders)"
mv_loop='while IFS= read -r -d "" old && IFS= read -r -d "" new; do mv -- "$old" "$new"; done'
farm-bench -n "${RUNS:-1}" --warmup 0 --timeout 3600 \
    --vs "bash -c 'cd \"$work/tree\" && $mv_loop < \"$work/forward\" && $mv_loop < \"$work/back\"'" \
    -- sh -c "\"$talver\" rename -f auto -t utf8 -r --no-undo \"$work/tree\" > /dev/null &&
              \"$talver\" rename -f utf8 -t cp1251 -r --no-undo \"$work/tree\" > /dev/null"
# Each command renames every name there and back: the tree must be as made.
/usr/bin/python3 - "$work/tree" "$made" <<'CHECK'
import os, sys
def utf8(name):
    try:
        name.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False
names = [n for _, folders, files in os.walk(sys.argv[1].encode()) for n in folders + files]
back = sum(1 for n in names if not utf8(n))
print(f"{back} of {len(names)} names in Windows-1251 again after both commands ({sys.argv[2]} made)")
sys.exit(0 if back == len(names) == int(sys.argv[2]) else 1)
CHECK
