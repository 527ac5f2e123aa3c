#!/usr/bin/env python3
"""Makes a tree of Windows-1251 file names for rename_speed.bench.sh.

    make_name_tree.py ROOT COUNT FORWARD BACK

ROOT/<folder>/<file>: COUNT names in all, folders of 1000 files, each name
from fortunes-ru words (none of the model's sources) with a number to keep
it unique.  FORWARD and BACK get the renames a shell loop of mv makes, old
and new path NUL-separated, files before their folders: FORWARD to UTF-8,
BACK to Windows-1251 again.
"""
import glob
import os
import random
import re
import sys


def words():
    found = []
    for path in sorted(glob.glob("/usr/share/games/fortunes/ru/*")):
        if path.endswith(".dat") or os.path.islink(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            found += re.findall(r"[а-яё]{3,}", f.read().lower())
    if not found:
        sys.exit("fortunes-ru is not installed (tools/deps.sh bench)")
    return found


def main(root, count, forward, back):
    rng = random.Random(27)
    vocabulary = words()
    per_folder = 1000
    folders = max(1, count // (per_folder + 1))
    os.makedirs(root)
    moves = []  # (old, new) as text, files first
    folder_moves = []
    made = 0
    for f in range(folders):
        folder = f"{rng.choice(vocabulary).capitalize()} {f}"
        os.mkdir(os.path.join(root.encode(), folder.encode("cp1251")))
        for i in range(per_folder):
            name = f"{rng.choice(vocabulary).capitalize()} {rng.choice(vocabulary)} {i}.txt"
            path = os.path.join(root.encode(), folder.encode("cp1251"), name.encode("cp1251"))
            os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o644))
            moves.append((folder, name))
            made += 1
        folder_moves.append(folder)
        made += 1
    with open(forward, "wb") as out:
        for folder, name in moves:
            out.write(f"{folder}/".encode("cp1251") + name.encode("cp1251") + b"\0" +
                      f"{folder}/".encode("cp1251") + name.encode() + b"\0")
        for folder in folder_moves:
            out.write(folder.encode("cp1251") + b"\0" + folder.encode() + b"\0")
    with open(back, "wb") as out:
        for folder, name in moves:
            out.write(f"{folder}/".encode() + name.encode() + b"\0" + f"{folder}/".encode() + name.encode("cp1251") + b"\0")
        for folder in folder_moves:
            out.write(folder.encode() + b"\0" + folder.encode("cp1251") + b"\0")
    print(made)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4])
