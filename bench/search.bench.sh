#!/usr/bin/env bash
# The folder search over 100,000 files in 5,000 folders (one in ten matching
# "*.txt") against `find DIR -iname '*.txt'` on the same tree, in one run.
# Expects build-bench/ from bench/run.sh; the tree is made under /tmp and
# removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${TALVER_BENCH_SEARCH:-build-bench/bench/bench_search}
[ -x "$program" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }

work=$(mktemp -d /tmp/talver-search-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
matching=$(python3 bench/make_search_tree.py "$tree" --files 100000 --folders 5000)
echo "tree: 100000 files in 5000 folders, $matching matching *.txt"

export TALVER_SEARCH_TREE="$tree" TALVER_SEARCH_LIST="$work/found.txt" TALVER_SEARCH_WINDOW_LIST="$work/window.txt"
"$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=console --benchmark_out="$work/result.json" --benchmark_out_format=json

find "$tree" -iname '*.txt' | sort >"$work/find.txt"
sort "$work/found.txt" >"$work/found-sorted.txt"
if cmp -s "$work/find.txt" "$work/found-sorted.txt"; then
    echo "search found the same $(wc -l <"$work/found.txt") files as find"
else
    echo "search and find disagree:" >&2
    diff "$work/find.txt" "$work/found-sorted.txt" | head >&2
    exit 1
fi
if cmp -s "$work/found.txt" "$work/window.txt"; then
    echo "the window listed every match, in the search's order"
else
    echo "the window's list differs from the search's:" >&2
    diff "$work/found.txt" "$work/window.txt" | head >&2
    exit 1
fi
python3 - "$work/result.json" <<'PY'
import json, sys
runs = {b["run_name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
search, window, find = runs["BM_SearchFiles"], runs["BM_SearchThroughWindow"], runs["BM_FindIname"]
print("median: SearchFiles %.1f ms, find %.1f ms, ratio %.2f" % (search, find, search / find))
print("median: through the window %.1f ms, ratio to find %.2f (target: at most 2)" % (window, window / find))
PY
