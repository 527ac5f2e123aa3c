#!/usr/bin/env bash
# The folder search against `find DIR -iname '*.txt'` on the same tree, in
# one run, on two trees: 100,000 files in 5,000 folders (one in ten
# matching), and a denser one of 30,600 files in 3,373 folders with 6,300
# matching, where the window's own work for each file found weighs most.
# The search runs bare (SearchFiles) and through the real window, as the
# "Найти" button starts it, with the detection of the files found on; the
# window's target is at most twice find's time.  The window, its detection
# catching up after the walk (all files found within a few seconds), the
# bare search and find run in turns for 7 rounds (bench_search.cpp); the
# median and the best round of each are printed.
# Expects build-bench/ from bench/run.sh; the trees are made under /tmp and
# removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${TALVER_BENCH_SEARCH:-build-bench/bench/bench_search}
[ -x "$program" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }

work=$(mktemp -d /tmp/talver-search-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# run_tree NAME FILES FOLDERS [MATCHING]
run_tree() {
    local name=$1 files=$2 folders=$3 tree="$work/$1"
    local matching
    matching=$(python3 bench/make_search_tree.py "$tree" --files "$files" --folders "$folders" ${4:+--matching "$4"})
    echo "-- $name tree: $files files in $folders folders, $matching matching *.txt"
    export TALVER_SEARCH_TREE="$tree" TALVER_SEARCH_LIST="$work/$name-found.txt"
    export TALVER_SEARCH_WINDOW_LIST="$work/$name-window.txt"
    "$program" --benchmark_format=console --benchmark_out="$work/$name.json" --benchmark_out_format=json

    find "$tree" -iname '*.txt' | sort >"$work/$name-find.txt"
    sort "$work/$name-found.txt" >"$work/$name-found-sorted.txt"
    if cmp -s "$work/$name-find.txt" "$work/$name-found-sorted.txt"; then
        echo "search found the same $(wc -l <"$work/$name-found.txt") files as find"
    else
        echo "search and find disagree:" >&2
        diff "$work/$name-find.txt" "$work/$name-found-sorted.txt" | head >&2
        exit 1
    fi
    if cmp -s "$work/$name-found.txt" "$work/$name-window.txt"; then
        echo "the window listed every match, in the search's order"
    else
        echo "the window's list differs from the search's:" >&2
        diff "$work/$name-found.txt" "$work/$name-window.txt" | head >&2
        exit 1
    fi
    python3 - "$work/$name.json" <<'PY'
import json, sys
run = json.load(open(sys.argv[1]))["benchmarks"][0]
for label, kind in (("median of 7", "median"), ("best of 7", "best")):
    search, window, find = (run["%s_%s_ms" % (name, kind)] for name in ("search", "window", "find"))
    print("%s: SearchFiles %.1f ms, find %.1f ms, ratio %.2f; through the window %.1f ms, ratio to find %.2f"
          " (target: at most 2); every file found detected %.0f ms after the walk"
          % (label, search, find, search / find, window, window / find, run["detection_%s_ms" % kind]))
PY
}

run_tree wide 100000 5000
run_tree dense 30600 3373 6300
