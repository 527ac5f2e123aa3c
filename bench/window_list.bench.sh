#!/usr/bin/env bash
# The file list's walks and the batch through the real window
# (bench_window_list.cpp): the Delete and Ctrl+A walks over 32,767 entries,
# each under 2 s; a batch of 10,000 small files through the window against
# the same RecodeFile calls without it, at most 1.5 times as long, and with
# the undo journal against without it, at most 1.5 times as long too; and
# 10,000 dropped files all detected within a few seconds, beside a plain
# loop reading the same files; and the wait of a key press posted every
# 10 ms while a batch runs (10,000 files; 20 small files and one of 300 MB),
# at most 50 ms at every moment.
# Expects build-bench/ from bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${TALVER_BENCH_WINDOW_LIST:-build-bench/bench/bench_window_list}
[ -x "$program" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }
result=$(mktemp /tmp/talver-window-list-bench.XXXXXX.json)
trap 'rm -f "$result"' EXIT
"$program" --benchmark_format=console --benchmark_out="$result" --benchmark_out_format=json
python3 - "$result" <<'PY'
import json, sys
runs = {b["run_name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
print("Delete walk over 32,767 entries: %.0f ms (target: under 500)" % runs["BM_DeleteWalk"]["real_time"])
print("Ctrl+A walk over 32,767 entries: %.0f ms (target: under 500)" % runs["BM_CtrlAWalk"]["real_time"])
batch = runs["BM_BatchWindowAgainstBare"]
print("batch of 10,000 files, in turns: through the window %.0f ms, bare RecodeFile loop %.0f ms, ratio %.2f"
      " (target: at most 1.5)" % (batch["window_ms"], batch["bare_ms"], batch["ratio"]))
journal = runs["BM_BatchJournalOnAgainstOff"]
for kind in ("median", "best"):
    on, off = journal["on_%s_ms" % kind], journal["off_%s_ms" % kind]
    print("batch of 10,000 files through the window, %s of 4 in turns: with the undo journal %.0f ms, without"
          " %.0f ms, ratio %.2f (target: at most 1.5)" % (kind, on, off, on / off))
detect = runs["BM_DetectDroppedFiles"]
for kind in ("median", "best"):
    detected, plain = detect["detected_%s_ms" % kind], detect["plain_%s_ms" % kind]
    print("10,000 dropped files, %s of 7 in turns: all detected %.0f ms after the drop began (the drop itself"
          " %.0f ms, median), a plain loop reading them %.0f ms (target: a few seconds)"
          % (kind, detected, detect["drop_median_ms"], plain))
for name, what in (("BM_KeyLatencyDuringBatch", "a batch of 10,000 files"),
                   ("BM_KeyLatencyDuringLargeFile", "a batch holding a file of 300 MB")):
    run = runs[name]
    print("key press during %s: %d presses, wait p50 %.1f ms, p90 %.1f, p99 %.1f, max %.1f (target: max under 50)"
          % (what, run["presses"], run["p50_ms"], run["p90_ms"], run["p99_ms"], run["max_ms"]))
print("progress bar moves inside the 300 MB file: %d" % runs["BM_KeyLatencyDuringLargeFile"]["moves_inside"])
PY
