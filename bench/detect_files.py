#!/usr/bin/python3
"""talver detect against enca -L ru and uchardet over the same 10,000 files.

    detect_files.py BUILD WORKDIR      (BUILD: the benchmarks' build folder)

The files are the detection benchmark's held-out samples (make_detect_samples.py:
quotations, prose and messages none of the model was built from, each in
every encoding of the five that carries it), 10,000 of them drawn with a
fixed seed.  Each command is one whole process given all 10,000 paths, as a
user would run it over a folder; talver runs in turn with each peer, and the
figures are medians of the runs and of the round-by-round ratios.  Top-1
accuracy is read from the same runs' output: an answer outside the five,
or none, counts as wrong.
"""
import os
import random
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process as wp  # noqa: E402
from detect_accuracy import SETS, index_of  # noqa: E402

FILES = 10000
ROUNDS = 15


def talver_answer(text):
    """The encoding in a line of talver detect ("Похоже на KOI8-R (уверенность 98 %)", "Уже в UTF-8")."""
    if text.startswith("Уже в UTF-8"):
        return index_of("UTF-8")
    found = re.match(r"Похоже на (\S+)", text)
    return index_of(found.group(1)) if found else -1


def answers(output_path, read):
    got = {}
    with open(output_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            path, _, text = line.rstrip("\n").rpartition(": ")
            got[path] = read(text.strip())
    return got


def main(build, work):
    talver = os.path.join(build, "src", "app", "talver")
    samples = os.path.join(work, "samples")
    os.makedirs(samples)
    subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_detect_samples.py"),
                    samples], check=True)
    with open(os.path.join(samples, "manifest.tsv"), encoding="utf-8") as f:
        rows = random.Random(FILES).sample([line.rstrip("\n").split("\t") for line in f], FILES)
    paths = [row[2] for row in rows]
    print(f"talver detect against enca -L ru and uchardet, one process over {FILES} files each, {ROUNDS} rounds "
          f"alternated; {wp.load()}", flush=True)

    commands = {"talver detect": ([talver, "detect"], talver_answer),
                "enca -L ru": (["enca", "-L", "ru", "-i"], index_of), "uchardet": (["uchardet"], index_of)}
    out = {name: os.path.join(work, f"out-{number}") for number, name in enumerate(commands)}
    ours = None
    for peer in ("enca -L ru", "uchardet"):
        a = wp.Side("talver detect", commands["talver detect"][0] + paths, stdout=out["talver detect"])
        b = wp.Side(peer, commands[peer][0] + paths, stdout=out[peer], allow_failure=True)
        ratios = wp.alternate(a, b, ROUNDS)
        speedup = 1 / statistics.median(ratios)
        print(f"  {wp.summary(a)}; {wp.summary(b)}")
        print(f"    talver {speedup:.2f}x as fast as {peer} (round by round {1 / max(ratios):.2f} to "
              f"{1 / min(ratios):.2f}; target: faster: {'met' if speedup > 1 else 'NOT MET'})", flush=True)
        ours = ours or a

    truth = {row[2]: int(row[1]) for row in rows}
    sets = {row[2]: row[0] for row in rows}
    print("  Top-1 accuracy on the same files (" +
          ", ".join(f"{name}: {sum(1 for p in paths if sets[p] == name)} of {label}" for name, label in SETS) + ")")
    scores = {}
    for name, (_, read) in commands.items():
        got = answers(out[name], read)
        hits = [got.get(p, -1) == truth[p] for p in paths]
        scores[name] = sum(hits) / len(hits)
        by_set = "; ".join(f"{set_name} {100.0 * statistics.mean(h for h, p in zip(hits, paths) if sets[p] == set_name):.2f}%"
                           for set_name, _ in SETS)
        print(f"    {name:<14} {100.0 * scores[name]:6.2f}% ({by_set})")
    best_peer = max(v for k, v in scores.items() if k != "talver detect")
    print(f"    talver detect more accurate than both: {'met' if scores['talver detect'] > best_peer else 'NOT MET'}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: detect_files.py BUILD WORKDIR")
    sys.exit(main(sys.argv[1], sys.argv[2]))
