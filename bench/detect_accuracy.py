#!/usr/bin/python3
"""Top-1 accuracy of the detector against enca, uchardet and chardet, and the
repair ranker on the classic mistakes, on held-out Russian text.

    detect_accuracy.py PROBE

PROBE is the detect_probe program.  The samples come from
make_detect_samples.py (its docstring names the packages); every sample is
given to every detector in each encoding that can carry it, and an answer
outside the five counts as wrong.  enca and uchardet take the files in
batches, chardet runs in this process's pool of workers.
"""
import multiprocessing
import os
import re
import subprocess
import sys
import tempfile

import chardet

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = ["Windows-1251", "CP866", "KOI8-R", "ISO-8859-5", "UTF-8"]
ALIASES = {"CP1251": 0, "WINDOWS1251": 0, "IBM866": 1, "CP866": 1, "KOI8R": 2, "ISO88595": 3, "UTF8": 4}
SETS = [("short", "20 characters"), ("line", "60 characters"), ("long", "60 to 4000 characters")]
BATCH = 2000
OF_THE_FIVE = {0, 2, 3}  # the kinds AsciiOnly, Utf8, Ranked of detector.h


def index_of(name):
    return ALIASES.get(re.sub(r"[^A-Z0-9]", "", (name or "").upper()), -1)


def batched(command, paths):
    answers = {}
    for start in range(0, len(paths), BATCH):
        chunk = paths[start:start + BATCH]
        out = subprocess.run(command + chunk, capture_output=True, text=True).stdout
        for line in out.splitlines():
            path, _, name = line.rpartition(": ")
            answers[path] = index_of(name.strip())
    return [answers.get(p, -1) for p in paths]


def chardet_one(path):
    with open(path, "rb") as f:
        return index_of(chardet.detect(f.read())["encoding"])


def main(probe):
    with tempfile.TemporaryDirectory() as outdir:
        subprocess.run([sys.executable, os.path.join(HERE, "make_detect_samples.py"), outdir], check=True)
        with open(os.path.join(outdir, "manifest.tsv"), encoding="utf-8") as f:
            rows = [line.rstrip("\n").split("\t") for line in f]
        paths = [r[2] for r in rows]
        truth = [int(r[1]) for r in rows]
        sets = [r[0] for r in rows]

        ours = [line.split() for line in subprocess.run(
            [probe, "detect", os.path.join(outdir, "manifest.tsv")], capture_output=True, text=True,
            check=True).stdout.splitlines()]
        # Not Russian, binary, UTF-16 or UTF-32: an answer outside the five.
        answers = {"Тальвер": [int(a[0]) if int(a[2]) in OF_THE_FIVE else -1 for a in ours]}
        confidence = [int(a[1]) for a in ours]
        answers["enca -L ru"] = batched(["enca", "-L", "ru", "-i"], paths)
        answers["uchardet"] = batched(["uchardet"], paths)
        with multiprocessing.Pool(min(6, os.cpu_count() or 1)) as pool:
            answers["chardet"] = pool.map(chardet_one, paths, chunksize=64)

        counts = {name: sum(1 for s in sets if s == name) for name, _ in SETS}
        print("Top-1 on held-out Russian text, each sample in each of the five encodings that carry it")
        print(f"{'':<12}" + "".join(f"{label + ' (' + str(counts[name]) + ')':>30}" for name, label in SETS)
              + f"{'60+ together':>16}")
        for detector, got in answers.items():
            cells = []
            for name, _ in SETS:
                hits = [g == t for g, t, s in zip(got, truth, sets) if s == name]
                cells.append(f"{100.0 * sum(hits) / max(1, len(hits)):>29.2f}%")
            hits = [g == t for g, t, s in zip(got, truth, sets) if s != "short"]
            print(f"{detector:<12}" + "".join(cells) + f"{100.0 * sum(hits) / max(1, len(hits)):>15.2f}%")
        print("\nTop-1 on 20-character samples by the encoding they are in")
        print(f"{'':<12}" + "".join(f"{n:>14}" for n in NAMES))
        for detector, got in answers.items():
            cells = []
            for k in range(5):
                hits = [g == t for g, t, s in zip(got, truth, sets) if s == "short" and t == k]
                cells.append(f"{100.0 * sum(hits) / max(1, len(hits)):>13.2f}%")
            print(f"{detector:<12}" + "".join(cells))

        print("\nТальвер's confidence in its first answer against how often that answer is right (all sets)")
        for low, high in [(99, 100), (90, 98), (70, 89), (50, 69), (0, 49)]:
            hits = [g == t for g, t, c in zip(answers["Тальвер"], truth, confidence) if low <= c <= high]
            right = f"{100.0 * sum(hits) / len(hits):.2f}% right" if hits else "-"
            print(f"  {low:>3}-{high:<3} %: {len(hits):>6} samples, {right}")

        splits = sum(1 for a in ours if int(a[3]) > 0)
        print(f"\nText in one encoding split into runs of several: {splits} of {len(ours)}")

        print("\nRepair ranker: the first suggestion restores the text (samples of 20 or more letters)")
        sys.stdout.flush()
        subprocess.run([probe, "repair", os.path.join(outdir, "texts.tsv")], check=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: detect_accuracy.py PROBE")
    main(sys.argv[1])
