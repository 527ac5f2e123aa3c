#!/usr/bin/env python3
"""Makes a folder tree for the search benchmarks.

    make_search_tree.py DIR [--files N] [--folders M] [--matching K]

M folders (DIR itself is the first) in a ten-way tree, N empty files spread
evenly over them; one file in ten matches "*.txt" (or K of them, spread
evenly), a third of those in upper case ("F12.TXT") as DOS-era files often
are.  Prints the number of matching files.  DIR must not exist yet.
"""
import argparse
import os


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--folders", type=int, default=5_000)
    parser.add_argument("--matching", type=int, default=None)
    args = parser.parse_args()

    folders = [args.dir]
    os.makedirs(args.dir)
    for i in range(1, args.folders):
        path = os.path.join(folders[(i - 1) // 10], "d%04d" % i)
        os.mkdir(path)
        folders.append(path)

    matching = 0
    for k in range(args.files):
        folder = folders[k % args.folders]
        if (k % 10 == 0 if args.matching is None
                else k * args.matching // args.files != (k + 1) * args.matching // args.files):
            name = "F%d.TXT" % k if (k // 10) % 3 == 0 else "f%d.txt" % k
            matching += 1
        else:
            name = "f%d.dat" % k
        os.close(os.open(os.path.join(folder, name), os.O_CREAT | os.O_WRONLY, 0o644))
    print(matching)


if __name__ == "__main__":
    main()
