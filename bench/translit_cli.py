#!/usr/bin/env python3
"""talver convert --translit and -c against plain talver convert, whole
processes alternated, on Russian text with typography (« » — № …) going
into KOI8-R, which lacks it.

    translit_cli.py BUILD WORKDIR      (BUILD: the benchmarks' build folder)

The plain convert that runs through the same text is --replace: strict, it
would stop at the first «.  Each side writes into a file of its own in
WORKDIR, removed before each run (not timed).  Figures are medians of the
runs and of the round-by-round ratios; peak memory is GNU time's maximum
resident set.
"""
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process as wp  # noqa: E402

MIB = 128
ROUNDS = 7
TARGET_RATIO = 1.2
TARGET_PEAK_MIB = 32
# The typography a Russian text holds, put into the generated text.
TYPOGRAPHY = [(" - ", " — "), ("(см.", "«см."), ("выше)", "выше»"), ("N5", "№ 5"), ("2024", "2024…"),
              ("Эхо", "„Эхо“")]


def make_text(build, work):
    """MIB MiB of UTF-8 text with typography, and the same in Windows-1251."""
    plain, utf8 = os.path.join(work, "plain-1251.txt"), os.path.join(work, "typography-utf8.txt")
    subprocess.run([os.path.join(build, "bench", "russian_text"), str(MIB), plain], check=True)
    with open(plain, "rb") as src, open(utf8, "wb") as out:
        # Line by line, so that no word is cut between two reads.
        for line in src:
            text = line.decode("cp1251")
            for old, new in TYPOGRAPHY:
                text = text.replace(old, new)
            out.write(text.encode("utf-8"))
    cp1251 = os.path.join(work, "typography-1251.txt")
    with open(cp1251, "wb") as out:
        subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP1251", utf8], stdout=out, check=True)
    os.remove(plain)
    return {"utf8": utf8, "cp1251": cp1251}


def main(build, work):
    talver = os.path.join(build, "src", "app", "talver")
    inputs = make_text(build, work)
    print(f"talver convert --translit and -c against plain convert (--replace), whole processes, {MIB} MiB "
          f"of Russian text with typography into KOI8-R, {ROUNDS} rounds alternated; {wp.load()}", flush=True)
    for source, path in inputs.items():
        plain_out = os.path.join(work, "out-plain")
        plain = wp.Side("plain", [talver, "convert", "-f", source, "-t", "koi8-r", "--replace", path],
                        stdout=plain_out, setup=f"rm -f '{plain_out}'")
        for option in ("--translit", "-c"):
            ours = os.path.join(work, "out-option")
            side = wp.Side(option, [talver, "convert", "-f", source, "-t", "koi8-r", option, path], stdout=ours,
                           setup=f"rm -f '{ours}'")
            ratios = wp.alternate(side, plain, ROUNDS)
            ratio = statistics.median(ratios)
            peak = statistics.median(side.peaks) / 1024
            met = ratio <= TARGET_RATIO and peak <= TARGET_PEAK_MIB
            print(f"  {source} -> koi8-r {option}: {wp.summary(side)}; {wp.summary(plain)}")
            print(f"    {ratio:.2f}x the time of plain convert (round by round {min(ratios):.2f} to "
                  f"{max(ratios):.2f}; target: at most {TARGET_RATIO:g}x with a peak of at most "
                  f"{TARGET_PEAK_MIB} MiB: {'met' if met else 'NOT MET'})", flush=True)
            plain.seconds.clear(), plain.peaks.clear()
            os.remove(ours)
        os.remove(plain_out)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: translit_cli.py BUILD WORKDIR")
    sys.exit(main(sys.argv[1], sys.argv[2]))
