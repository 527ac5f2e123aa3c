#!/usr/bin/env python3
"""RecodeFile as a whole process against dd, and a 4 GiB file in flat memory.

    recode_file.py BUILD WORKDIR      (BUILD: the benchmarks' build folder)

On 256 MiB of Russian text, each pair starts both sides from the same state:
a fresh copy of its input, synced (not timed).  RecodeFile (bench_recode)
re-encodes that copy in place: a temporary file, written, synced and
exchanged for the old one, which goes.  `dd bs=1M conv=fsync` writes over
the same copy a file of the size of the output: the old bytes go as well,
and as many bytes are read, written and synced.

Then a 4 GiB Windows-1251 file is re-encoded to UTF-8 in place in a child,
its peak memory read (VmHWM), and the result compared with glibc iconv's
output as it streams (cmp); each big file is removed as soon as it has
served.  TALVER_RECODE_BIG_MIB sets another size for a quick look.
"""
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process as wp  # noqa: E402

MIB = 256
BIG_MIB = int(os.environ.get("TALVER_RECODE_BIG_MIB", "4096"))  # smaller for a quick look
ROUNDS = 7
TARGET_RATIO = 1.3
TARGET_PEAK_MIB = 32
# The file in each encoding, and the name iconv knows it by.
FILES = {"Windows-1251": ("text-1251.txt", "CP1251"), "KOI8-R": ("text-koi8.txt", "KOI8-R"),
         "UTF-8": ("text-utf8.txt", "UTF-8")}
PAIRS = [("Windows-1251", "KOI8-R"), ("Windows-1251", "UTF-8"), ("UTF-8", "Windows-1251")]


def iconv_to_file(source, target, from_name, to_name):
    with open(target, "wb") as out:
        subprocess.run(["iconv", "-f", from_name, "-t", to_name, source], stdout=out, check=True)


def main(build, work):
    program, text = os.path.join(build, "bench", "bench_recode"), os.path.join(build, "bench", "russian_text")
    path = lambda name: os.path.join(work, name)  # noqa: E731
    subprocess.run([text, str(MIB), path(FILES["Windows-1251"][0])], check=True)
    for charset in ("KOI8-R", "UTF-8"):
        iconv_to_file(path(FILES["Windows-1251"][0]), path(FILES[charset][0]), "CP1251", FILES[charset][1])
    print(f"RecodeFile in place against dd bs=1M conv=fsync writing a file of the output's size over the same "
          f"copy, {MIB} MiB of Russian text, {ROUNDS} rounds alternated; {wp.load()}", flush=True)

    for source, target in PAIRS:
        original, expected, work_file = path(FILES[source][0]), path(FILES[target][0]), path("work.txt")
        fresh = f"cp '{original}' '{work_file}'; sync"
        recode = wp.Side("RecodeFile", [program, source, target, work_file], setup=fresh)
        dd = wp.Side("dd", ["dd", f"if={expected}", f"of={work_file}", "bs=1M", "conv=fsync", "status=none"],
                     setup=fresh)
        ratios = wp.alternate(recode, dd, ROUNDS)
        recode.run()
        same = subprocess.run(["cmp", "-s", work_file, expected]).returncode == 0
        ratio = statistics.median(ratios)
        print(f"  {source} -> {target}: {wp.summary(recode)}; {wp.summary(dd)}")
        print(f"    ratio RecodeFile / dd {ratio:.2f} (min {min(ratios):.2f}, max {max(ratios):.2f}; "
              f"target: at most {TARGET_RATIO}: {'met' if ratio <= TARGET_RATIO else 'NOT MET'}); "
              f"output {'equal to' if same else 'DIFFERENT FROM'} iconv's", flush=True)
        os.remove(work_file)
        if not same:
            return 1
    for name, _ in FILES.values():
        os.remove(path(name))

    big = path("big.txt")
    subprocess.run([text, str(BIG_MIB), big], check=True)
    result = subprocess.run([program, "Windows-1251", "UTF-8", big], capture_output=True, text=True)
    if result.returncode != 0:
        print(f"  {BIG_MIB} MiB: RecodeFile failed: {result.stderr.strip()}")
        return 1
    peak_mib = int(result.stdout.split()[-1]) / 1024
    size = os.path.getsize(big)
    # The original again, from the same seed, for iconv to read from disk
    # (from a pipe it would hold all of it in memory).
    original = path("big-original.txt")
    subprocess.run([text, str(BIG_MIB), original], check=True)
    iconv = subprocess.Popen(["iconv", "-f", "CP1251", "-t", "UTF-8", original], stdout=subprocess.PIPE)
    same = subprocess.run(["cmp", "-s", "-", big], stdin=iconv.stdout).returncode == 0
    iconv.stdout.close()
    same = iconv.wait() == 0 and same
    os.remove(original)
    os.remove(big)
    print(f"  {BIG_MIB} MiB Windows-1251 -> UTF-8 in place, in a child: {size / 2**30:.2f} GiB written, "
          f"peak memory (VmHWM) {peak_mib:.1f} MiB (target: at most {TARGET_PEAK_MIB} MiB: "
          f"{'met' if peak_mib <= TARGET_PEAK_MIB else 'NOT MET'}); "
          f"output {'equal to' if same else 'DIFFERENT FROM'} iconv's")
    return 0 if same else 1


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: recode_file.py BUILD WORKDIR")
    sys.exit(main(sys.argv[1], sys.argv[2]))
