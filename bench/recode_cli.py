#!/usr/bin/env python3
"""talver recode over 10,000 small files, whole processes alternated:

  1. with its undo journal against without it (--no-undo): target at most 1.5x;
  2. against a shell loop of `iconv -f CP1251 -t KOI8-R f > f.tmp && mv f.tmp f`: target at least 5x as fast;
  3. against GNU recode on the same files, given all at once (`recode cp1251/..koi8-r`: recode's
     plain cp1251 takes the text for MS-DOS line ends and drops every CR, so the charset is named
     without that surface to give the same bytes).

    recode_cli.py BUILD WORKDIR      (BUILD: the benchmarks' build folder)

The files are Windows-1251 Russian text of 200 bytes to 2 KiB, 100 folders of
100.  Before every run, untimed, the tree is copied afresh from a pristine
one, the journal emptied and the disk synced, so each run re-encodes every
file from the same start.  Figures are medians of the runs and of the
round-by-round ratios.  Every command's tree must end byte for byte alike.
"""
import hashlib
import os
import random
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process as wp  # noqa: E402

FILES, FOLDERS = 10000, 100
TARGET_JOURNAL = 1.5
TARGET_ICONV = 5.0


def make_tree(text_tool, pristine):
    """10,000 files cut from one stream of Russian text at line ends."""
    stream = subprocess.run([text_tool, "16"], stdout=subprocess.PIPE, check=True).stdout
    lines = stream.split(b"\r\n")
    chooser = random.Random(1251)
    at = 0
    for number in range(FILES):
        folder = os.path.join(pristine, f"d{number % FOLDERS:03d}")
        os.makedirs(folder, exist_ok=True)
        size, piece = chooser.randrange(200, 2048), []
        while sum(len(line) + 2 for line in piece) < size:
            piece.append(lines[at % len(lines)])
            at += 1
        with open(os.path.join(folder, f"f{number:05d}.txt"), "wb") as out:
            out.write(b"\r\n".join(piece) + b"\r\n")


def digest(tree):
    sha = hashlib.sha256()
    for top, folders, names in sorted(os.walk(tree)):
        folders.sort()
        for name in sorted(names):
            with open(os.path.join(top, name), "rb") as f:
                sha.update(name.encode() + b"\0" + f.read())
    return sha.hexdigest()


def main(build, work):
    talver = os.path.join(build, "src", "app", "talver")
    pristine, tree, state = (os.path.join(work, name) for name in ("pristine", "tree", "state"))
    make_tree(os.path.join(build, "bench", "russian_text"), pristine)
    os.environ["HOME"] = state
    os.environ["XDG_STATE_HOME"] = state
    fresh = f"rm -rf '{tree}' '{state}/talver/journal' && cp -a '{pristine}' '{tree}' && sync"
    recode = [talver, "recode", "-f", "cp1251", "-t", "koi8-r", "-r", tree]
    loop = (f"find '{tree}' -name '*.txt' | while read -r f; do "
            f"iconv -f CP1251 -t KOI8-R \"$f\" > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"; done")
    gnu = f"find '{tree}' -name '*.txt' -print0 | xargs -0 recode cp1251/..koi8-r"
    print(f"talver recode over {FILES} files of 200 bytes to 2 KiB in {FOLDERS} folders, Windows-1251 to KOI8-R, "
          f"whole processes alternated, the tree copied afresh and synced before each run; {wp.load()}", flush=True)

    comparisons = [
        ("journal on against off", wp.Side("talver recode", recode, setup=fresh),
         wp.Side("talver recode --no-undo", recode + ["--no-undo"], setup=fresh), 7, "at most", TARGET_JOURNAL),
        ("against a shell loop of iconv and mv", wp.Side("talver recode", recode, setup=fresh),
         wp.Side("iconv loop", loop, setup=fresh), 3, "as fast", TARGET_ICONV),
        ("against GNU recode", wp.Side("talver recode", recode, setup=fresh),
         wp.Side("recode cp1251/..koi8-r", gnu, setup=fresh), 5, None, None),
    ]
    digests, failed = {}, False
    for title, a, b, rounds, kind, target in comparisons:
        ratios = wp.alternate(a, b, rounds)
        ratio = statistics.median(ratios)
        print(f"  {title}: {wp.summary(a)}; {wp.summary(b)}")
        if kind == "at most":
            met = ratio <= target
            print(f"    ratio {ratio:.2f} (round by round {min(ratios):.2f} to {max(ratios):.2f}; "
                  f"target: at most {target:g}: {'met' if met else 'NOT MET'})", flush=True)
        else:
            speedup = 1 / ratio
            line = f"    talver {speedup:.2f}x as fast (round by round {1 / max(ratios):.2f} to {1 / min(ratios):.2f}"
            if target:
                line += f"; target: at least {target:g}x: {'met' if speedup >= target else 'NOT MET'}"
            print(line + ")", flush=True)
        # The tree as B's last run left it, and as A leaves it.
        digests[b.label] = digest(tree)
        a.run()
        digests[a.label + " (" + title + ")"] = digest(tree)
    if len(set(digests.values())) != 1:
        print("  the trees differ: " + ", ".join(f"{label} {value[:12]}" for label, value in digests.items()))
        failed = True
    else:
        print(f"  every command left the same {FILES} files")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: recode_cli.py BUILD WORKDIR")
    sys.exit(main(sys.argv[1], sys.argv[2]))
