#!/usr/bin/env python3
"""talver convert against iconv, whole processes alternated, on 256 MiB of Russian text.

    convert_cli.py BUILD WORKDIR      (BUILD: the benchmarks' build folder)

Each command reads the same file and writes its standard output into a
file of its own in WORKDIR, as `talver convert -f A -t B in > out` does; the
output file is removed before each run (not timed), so no run truncates
another's pages.  Figures are medians of the runs and of the round-by-round
ratios; peak memory is GNU time's maximum resident set.  The two outputs
must be byte for byte the same.
"""
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process as wp  # noqa: E402

MIB = 256
ROUNDS = 7
TARGET_SPEEDUP = 3.0
TARGET_PEAK_MIB = 32
# talver's name and iconv's for each encoding, and the input in it.
ENCODINGS = {"cp1251": ("CP1251", "text-1251.txt"), "koi8-r": ("KOI8-R", None), "utf-8": ("UTF-8", "text-utf8.txt")}
PAIRS = [("cp1251", "koi8-r"), ("cp1251", "utf-8"), ("utf-8", "cp1251")]


def main(build, work):
    talver, text = os.path.join(build, "src", "app", "talver"), os.path.join(build, "bench", "russian_text")
    path = lambda name: os.path.join(work, name)  # noqa: E731
    subprocess.run([text, str(MIB), path("text-1251.txt")], check=True)
    with open(path("text-utf8.txt"), "wb") as out:
        subprocess.run(["iconv", "-f", "CP1251", "-t", "UTF-8", path("text-1251.txt")], stdout=out, check=True)
    print(f"talver convert against iconv, whole processes, {MIB} MiB of Russian text, {ROUNDS} rounds "
          f"alternated, output to a file; {wp.load()}", flush=True)
    failed = False
    for source, target in PAIRS:
        input_path = path(ENCODINGS[source][1])
        ours, theirs = path("out-talver"), path("out-iconv")
        a = wp.Side("talver", [talver, "convert", "-f", source, "-t", target, input_path], stdout=ours,
                    setup=f"rm -f '{ours}'")
        b = wp.Side("iconv", ["iconv", "-f", ENCODINGS[source][0], "-t", ENCODINGS[target][0], input_path],
                    stdout=theirs, setup=f"rm -f '{theirs}'")
        ratios = wp.alternate(a, b, ROUNDS)
        speedup = 1 / statistics.median(ratios)
        peak = statistics.median(a.peaks) / 1024
        same = subprocess.run(["cmp", "-s", ours, theirs]).returncode == 0
        met = speedup >= TARGET_SPEEDUP and peak <= TARGET_PEAK_MIB
        print(f"  {source} -> {target}: {wp.summary(a)}; {wp.summary(b)}")
        print(f"    talver {speedup:.2f}x as fast as iconv (round by round {1 / max(ratios):.2f} to "
              f"{1 / min(ratios):.2f}; target: at least {TARGET_SPEEDUP:g}x with a peak of at most "
              f"{TARGET_PEAK_MIB} MiB: {'met' if met else 'NOT MET'}); output "
              f"{'equal to' if same else 'DIFFERENT FROM'} iconv's", flush=True)
        failed = failed or not same
        os.remove(ours)
        os.remove(theirs)
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: convert_cli.py BUILD WORKDIR")
    sys.exit(main(sys.argv[1], sys.argv[2]))
