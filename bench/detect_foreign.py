#!/usr/bin/python3
"""What the detector makes of text that is in none of the five: French,
German and Spanish from Debian's manual pages (manpages-fr, manpages-de,
manpages-es) in cp1252 and Latin-1, Russian text in UTF-16 and UTF-32 with
and without a byte order mark, random bytes, and invalid UTF-8.

    detect_foreign.py PROBE

PROBE is the detect_probe program.  For each set: how many samples, the
kinds the detector gives them, and how many it names one of the five for
at more than 50 % (for the European text, the count that must be 0).
"""
import collections
import glob
import gzip
import os
import random
import re
import subprocess
import sys
import tempfile
import unicodedata

KINDS = ["Только ASCII", "Двоичный", "UTF-8", "одна из пяти", "не русский", "UTF-16", "UTF-32"]
RANKED, UTF8 = 3, 2
PER_LANGUAGE = 1500
LENGTHS = [20, 60, 400, 4000]


# groff's accented letters (\('e, \(`a, \(:u, \(,c, \(~n, \(ss), as the French
# and Spanish pages write most of theirs.
ACCENTS = {"'": "\u0301", "`": "\u0300", "^": "\u0302", ":": "\u0308", ",": "\u0327", "~": "\u0303"}


def accented(match):
    mark, letter = match.group(1), match.group(2)
    if mark == "s":
        return "ß" if letter == "s" else match.group(0)
    return unicodedata.normalize("NFC", letter + ACCENTS[mark])


def roff_text(path):
    """The running text of a manual page, its roff requests and escapes taken out."""
    with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
        lines = []
        for line in f:
            line = re.sub(r"\\\((['`^:,~]|s)([A-Za-z])", accented, line)
            if line.startswith((".", "'")):
                line = re.sub(r"^[.'][A-Za-z]+\s*", "", line)
            line = re.sub(r"\\f[BIRP]|\\f\(..|\\\(..|\\[&\-e|^]|\\s[-+]?\d", "", line)
            lines.append(line)
    return "".join(lines)


def european(language):
    texts = []
    for path in sorted(glob.glob(f"/usr/share/man/{language}/man*/*.gz")):
        text = roff_text(path)
        if re.search(r"[^\x00-\x7f]", text):
            texts.append(text)
    return texts


def russian():
    texts = []
    for path in sorted(glob.glob("/usr/share/games/fortunes/ru/*")):
        if path.endswith(".dat") or os.path.islink(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            texts += [t.strip() for t in f.read().split("\n%\n") if len(t.strip()) >= 20]
    return texts


def pieces(texts, rng, count):
    """Pieces of the texts that hold a letter above ASCII, of the lengths above."""
    out = []
    while len(out) < count and texts:
        text = rng.choice(texts)
        length = rng.choice(LENGTHS)
        if len(text) <= length:
            piece = text
        else:
            at = rng.randrange(0, len(text) - length)
            piece = text[at:at + length]
        if re.search(r"[^\x00-\x7f]", piece):
            out.append(piece)
    return out


def valid_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def samples(rng):
    sets = collections.OrderedDict()
    for language in ["fr", "de", "es"]:
        texts = european(language)
        chosen = pieces(texts, rng, PER_LANGUAGE)
        for codec in ["cp1252", "latin-1"]:
            # A few of the Spanish pages are themselves UTF-8 read as
            # Latin-1 ("Ã³rdenes"): written back, they are UTF-8 text.
            sets[f"{language} {codec}"] = [b for b in (p.encode(codec, errors="ignore") for p in chosen)
                                           if not valid_utf8(b) or b.isascii()]
    ru = pieces(russian(), rng, 1000)
    sets["UTF-16 LE with mark"] = [b"\xff\xfe" + t.encode("utf-16-le") for t in ru]
    sets["UTF-16 BE with mark"] = [b"\xfe\xff" + t.encode("utf-16-be") for t in ru]
    sets["UTF-16 LE without mark"] = [t.encode("utf-16-le") for t in ru]
    sets["UTF-16 BE without mark"] = [t.encode("utf-16-be") for t in ru]
    sets["UTF-32 LE without mark"] = [t.encode("utf-32-le") for t in ru]
    sets["random bytes"] = [bytes(rng.randrange(256) for _ in range(rng.choice(LENGTHS))) for _ in range(1000)]
    sets["random bytes above 0x7F"] = [bytes(rng.randrange(128, 256) for _ in range(rng.choice(LENGTHS)))
                                       for _ in range(1000)]
    invalid = []
    for t in ru:
        b = bytearray(t.encode("utf-8"))
        for _ in range(max(1, len(b) // 20)):
            b[rng.randrange(len(b))] = rng.randrange(128, 256)
        invalid.append(bytes(b))
    sets["UTF-8 with every 20th byte broken"] = invalid
    return sets


def main(probe):
    rng = random.Random(1252)
    sets = samples(rng)
    with tempfile.TemporaryDirectory() as outdir:
        rows = []
        for name, items in sets.items():
            for i, data in enumerate(items):
                path = os.path.join(outdir, f"{len(rows)}")
                with open(path, "wb") as f:
                    f.write(data)
                rows.append((name, path))
        manifest = os.path.join(outdir, "manifest.tsv")
        with open(manifest, "w", encoding="utf-8") as f:
            for name, path in rows:
                f.write(f"x\t0\t{path}\n")
        out = subprocess.run([probe, "detect", manifest], capture_output=True, text=True, check=True).stdout
        answers = [tuple(int(x) for x in line.split()) for line in out.splitlines()]
    print("Text in none of the five: the kinds the detector gives, and its sure answers of one of the five")
    print(f"{'':<36}{'samples':>8}  {'> 50 % for one of the five':>28}  kinds")
    for name in sets:
        got = [a for (n, _), a in zip(rows, answers) if n == name]
        kinds = collections.Counter("повреждённый UTF-8" if kind == RANKED and best == 4 else KINDS[kind]
                                    for best, _, kind in got)
        # A sure answer of one of the five: a single-byte one ranked above
        # 50 %, or valid UTF-8 (always 100 %).
        sure = sum(1 for best, c, kind in got if (kind == RANKED and best != 4 and c > 50) or kind == UTF8)
        print(f"{name:<36}{len(got):>8}  {sure:>28}  " + ", ".join(f"{k} {v}" for k, v in kinds.most_common()))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: detect_foreign.py PROBE")
    main(sys.argv[1])
