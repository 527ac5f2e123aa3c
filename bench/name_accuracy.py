#!/usr/bin/env python3
"""Top-1 accuracy of file-name detection on names made from held-out Russian words.

    name_accuracy.py PROBE

Words come from fortunes-ru (/usr/share/games/fortunes/ru/*), none of the
model's sources.  A name is file-name-like: 1 to 4 words joined by a space,
'_' or '-', in lower case, capitalised or (rarely) upper case, sometimes with
a number, usually with an extension.  Each name is written in each of the
five encodings, and as UTF-8 read as Windows-1251 or CP866 and written
again; it is read alone, and in folders of 10 names of one encoding.

Top-1: the name is read as its encoding and gives back its text (UTF-8 names
are left as they are, double-encoded names undone).  Fixed seed.
"""
import glob
import os
import random
import re
import subprocess
import sys

ENCODINGS = ["cp1251", "cp866", "koi8_r", "iso8859_5", "utf-8"]
NAMES = ["Windows-1251", "CP866", "KOI8-R", "ISO-8859-5", "UTF-8"]
EXTENSIONS = [".txt", ".doc", ".docx", ".pdf", ".jpg", ".mp3", ".avi", ".xls", ".zip", ".rtf", "", ""]
ALONE = 4000      # names read alone, per encoding
FOLDERS = 2000    # folders of 10, per encoding


def words():
    found = []
    for path in sorted(glob.glob("/usr/share/games/fortunes/ru/*")):
        if path.endswith(".dat") or os.path.islink(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            found += re.findall(r"[а-яё]{2,}", f.read().lower())
    if not found:
        sys.exit("fortunes-ru is not installed (tools/deps.sh bench)")
    return found


def make_name(rng, vocabulary):
    parts = [rng.choice(vocabulary) for _ in range(rng.randint(1, 4))]
    style = rng.random()
    if style < 0.45:
        parts[0] = parts[0].capitalize()
    elif style < 0.55:
        parts = [p.capitalize() for p in parts]
    elif style < 0.6:
        parts = [p.upper() for p in parts]
    name = rng.choice([" ", " ", "_", "-"]).join(parts)
    if rng.random() < 0.3:
        name += rng.choice([" ", "_", " (", "-"]) + str(rng.randint(1, 2024))
        if name.endswith(")") is False and " (" in name[-6:]:
            name += ")"
    ext = rng.choice(EXTENSIONS)
    if ext and parts[0].isupper():
        ext = ext.upper()
    return name + ext


def letters(text):
    return len(re.findall(r"[А-яЁё]", text))


def variants(text):
    """(label, bytes, expected kind, expected source) for one text."""
    out = []
    for index, codec in enumerate(ENCODINGS):
        out.append((NAMES[index], text.encode(codec), "utf8" if index == 4 else "legacy", index))
    utf8 = text.encode("utf-8")
    for index in (0, 1):
        try:
            seen = utf8.decode(ENCODINGS[index])
        except UnicodeDecodeError:  # Windows-1251 has no 0x98: a misreading that loses it cannot be undone
            continue
        out.append(("UTF-8 read as " + NAMES[index], seen.encode("utf-8"), "double", index))
    return out


def probe(program, groups):
    lines = "".join(f"{g}\t{name.hex()}\n" for g, names in enumerate(groups) for name in names)
    result = subprocess.run([program], input=lines.encode(), capture_output=True, check=True)
    return [line.split("\t") for line in result.stdout.decode().splitlines()]


def main(program):
    rng = random.Random(27)
    vocabulary = words()
    rows = {}  # (label, setting) -> [right, total]

    def run(setting, groups, meta):
        readings = probe(program, [[b for b, *_ in g] for g in groups])
        flat = [m for g in meta for m in g]
        for (label, kind, source, text, bucket), (got_kind, got_source, got_text) in zip(flat, readings):
            right = got_kind == kind and (kind == "utf8" or int(got_source) == source) and \
                bytes.fromhex(got_text).decode() == text
            for key in ((label, setting, "all"), (label, setting, bucket)):
                cell = rows.setdefault(key, [0, 0])
                cell[0] += right
                cell[1] += 1

    texts = [make_name(rng, vocabulary) for _ in range(ALONE)]
    labels = [v[0] for v in variants("ы")]
    for label_index, label in enumerate(labels):
        groups, meta = [], []
        for text in texts:
            v = [x for x in variants(text) if x[0] == label]
            if v:
                groups.append([(v[0][1],)])
                meta.append([(label, v[0][2], v[0][3], text, "≥8 letters" if letters(text) >= 8 else "<8 letters")])
        run("alone", groups, meta)
        groups, meta = [], []
        for _ in range(FOLDERS):
            folder = [make_name(rng, vocabulary) for _ in range(10)]
            vs = [[x for x in variants(t) if x[0] == label] for t in folder]
            pairs = [(t, v[0]) for t, v in zip(folder, vs) if v]
            groups.append([(v[1],) for _, v in pairs])
            meta.append([(label, v[2], v[3], t, "≥8 letters" if letters(t) >= 8 else "<8 letters") for t, v in pairs])
        run("folder of 10", groups, meta)

    print(f"{'names in':<28} {'read':<13} {'letters':<11} {'top-1':>8} {'names':>7}")
    for (label, setting, bucket), (right, total) in rows.items():
        print(f"{label:<28} {setting:<13} {bucket:<11} {100.0 * right / total:7.2f}% {total:7d}")
    for setting, bucket, target in (("alone", "≥8 letters", 97.0), ("folder of 10", "all", 99.9)):
        cells = [rows[k] for k in rows if k[1] == setting and k[2] == bucket]
        right, total = sum(c[0] for c in cells), sum(c[1] for c in cells)
        worst = min(100.0 * c[0] / c[1] for c in cells)
        print(f"{setting}, {bucket}: {100.0 * right / total:.2f}% of {total} over all, worst encoding "
              f"{worst:.2f}% (target {target}%)")


if __name__ == "__main__":
    main(sys.argv[1])
