#!/usr/bin/env python3
"""Cuts held-out Russian text into samples for the detector and repair benchmarks.

    make_detect_samples.py OUTDIR

The text is none of the model's sources (the hunspell-ru dictionary and the
manpages-ru pages): it is what three other Debian packages ship in Russian,

  * fortunes-ru: /usr/share/games/fortunes/ru/*, quotations and jokes;
  * debian-faq-ru: /usr/share/doc/debian/FAQ/debian-faq.ru.txt.gz, prose;
  * dpkg: the Russian messages of /usr/share/locale/ru/LC_MESSAGES/dpkg.mo.

Samples, drawn with a fixed seed:

  * short: 20 characters from the start of a word, spaces collapsed;
  * line: 60 characters the same way;
  * letters: from the start of a word to its 20th letter, spaces collapsed;
  * long: a whole quotation, paragraph or message of 60 to 4000 characters,
    as written.

A sample is Russian text when at least half of its letters are Cyrillic.
Each is written in each of the five encodings that can carry it, as
OUTDIR/<set>/<number>.<encoding index>, and listed in OUTDIR/manifest.tsv
(set, encoding index, path).  OUTDIR/texts.tsv lists the samples of 20 or
more letters and the letters set, one a line (set, text, spaces collapsed),
for the repair benchmark.
"""
import gettext
import glob
import gzip
import os
import random
import re
import sys

ENCODINGS = ["cp1251", "cp866", "koi8_r", "iso8859_5", "utf-8"]  # the order of the encoding table
COUNTS = {"short": 4000, "line": 2000, "long": 1000, "letters": 2000}
LENGTHS = {"short": 20, "line": 60}


def fortunes():
    for path in sorted(glob.glob("/usr/share/games/fortunes/ru/*")):
        if path.endswith(".dat") or os.path.islink(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            yield from f.read().split("\n%\n")


def faq():
    path = "/usr/share/doc/debian/FAQ/debian-faq.ru.txt.gz"
    if os.path.exists(path):
        with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
            yield from re.split(r"\n\s*\n", f.read())


def dpkg_messages():
    path = "/usr/share/locale/ru/LC_MESSAGES/dpkg.mo"
    if os.path.exists(path):
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
        for key in sorted(catalog, key=str):
            if key:
                yield catalog[key]


def russian(text):
    letters = [c for c in text if c.isalpha()]
    cyrillic = [c for c in letters if "\u0400" <= c <= "\u04ff"]
    return len(cyrillic) > 0 and 2 * len(cyrillic) >= len(letters)


def windows(text, length):
    flat = re.sub(r"\s+", " ", text).strip()
    starts = [m.start() for m in re.finditer(r"(?<!\S)\S", flat)]
    taken = -1
    for start in starts:
        if start >= taken and start + length <= len(flat):
            window = flat[start:start + length]
            if russian(window):
                yield window
                taken = start + length


def letter_windows(text, letters):
    flat = re.sub(r"\s+", " ", text).strip()
    starts = [m.start() for m in re.finditer(r"(?<!\S)\S", flat)]
    taken = -1
    for start in starts:
        if start < taken:
            continue
        seen = 0
        for end in range(start, len(flat)):
            seen += flat[end].isalpha()
            if seen == letters:
                window = flat[start:end + 1]
                if russian(window):
                    yield window
                    taken = end + 1
                break


def main(outdir):
    texts = [t.strip("\n") for source in (fortunes(), faq(), dpkg_messages()) for t in source]
    texts = [t for t in texts if "\ufffd" not in t and russian(t)]
    rng = random.Random(20866)
    samples = {}
    for name, length in LENGTHS.items():
        pool = [w for t in texts for w in windows(t, length)]
        samples[name] = rng.sample(pool, min(COUNTS[name], len(pool)))
    pool = [t for t in texts if 60 <= len(t) <= 4000]
    samples["long"] = rng.sample(pool, min(COUNTS["long"], len(pool)))
    pool = [w for t in texts for w in letter_windows(t, 20)]
    repairs = rng.sample(pool, min(COUNTS["letters"], len(pool)))

    with open(os.path.join(outdir, "manifest.tsv"), "w", encoding="utf-8") as manifest, \
            open(os.path.join(outdir, "texts.tsv"), "w", encoding="utf-8") as listed:
        for name, chosen in samples.items():
            os.makedirs(os.path.join(outdir, name), exist_ok=True)
            for number, text in enumerate(chosen):
                for index, codec in enumerate(ENCODINGS):
                    try:
                        data = text.encode(codec)
                    except UnicodeEncodeError:
                        continue
                    path = os.path.join(outdir, name, f"{number:05d}.{index}")
                    with open(path, "wb") as f:
                        f.write(data)
                    manifest.write(f"{name}\t{index}\t{path}\n")
                if sum(c.isalpha() for c in text) >= 20:
                    flat = re.sub(r"\s+", " ", text).strip()
                    listed.write(f"{name}\t{flat}\n")
        for text in repairs:
            listed.write(f"letters\t{text}\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_detect_samples.py OUTDIR")
    main(sys.argv[1])
