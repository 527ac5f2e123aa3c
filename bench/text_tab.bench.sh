#!/usr/bin/env bash
# The text tab on large texts (bench_text_tab.cpp): "Перевести" on 10 M and
# 50 M characters of short lines, whose time per character must stay flat
# (at most 1.5 times apart), and the open of files around the text tab's
# limit, which must open in under a second.  Expects build-bench/ from
# bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${TALVER_BENCH_TEXT_TAB:-build-bench/bench/bench_text_tab}
[ -x "$program" ] || { echo "build the benchmarks first (bench/run.sh)" >&2; exit 1; }
result=$(mktemp /tmp/talver-text-tab-bench.XXXXXX.json)
trap 'rm -f "$result"' EXIT
"$program" --benchmark_format=console --benchmark_out="$result" --benchmark_out_format=json
python3 - "$result" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ns_per_char(n):
    run = next(b for name, b in runs.items() if name.startswith("BM_Translate/%d/" % n))
    return run["real_time"] * 1e6 / run["chars"]   # real_time in ms
small, large = ns_per_char(10_000_000), ns_per_char(50_000_000)
print("Перевести: %.1f ns a character on 10 M, %.1f on 50 M, ratio %.2f (target: at most 1.5)"
      % (small, large, max(small, large) / min(small, large)))
limit = next(b for name, b in runs.items() if name.startswith("BM_OpenAtLimit"))
print("open at the text tab's limit (%.0f MiB): %.0f ms (target: under 1000)" % (limit["MiB"], limit["real_time"]))
PY
