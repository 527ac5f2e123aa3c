#!/usr/bin/env python3
"""Writes the Russian text model of the detector and the repair ranker.

    gen_russian_model.py OUTPUT.cpp
    gen_russian_model.py --symbols OUTPUT   the symbol of every BMP code point, one byte each,
                                            for the test that the C++ side reads characters alike

Counts, in Russian text that Debian ships, how often each kind of character
follows each other kind, and writes the costs of those steps as C++ tables:

  * the hunspell-ru dictionary (/usr/share/hunspell/ru_RU.dic), each word
    once, between spaces: every letter pair Russian words hold;
  * the manpages-ru pages (/usr/share/man/ru/), their running text with the
    roff markup taken out: letter pairs across inflections and words, where
    punctuation and Latin command names stand, and letter case in context.

A character is one of the symbols of src/encoding/russian_model.h: one of
the 33 Russian letters with case folded, or a class (space, ASCII mark,
typographic mark, Latin letter, other Cyrillic letter, box drawing, other
symbol, control).  A cost is -4 * log2 P in quarter bits, rounded.

Neither source holds pseudographics, so the steps into and out of box
drawing (the frames and tables of DOS-era CP866 text) take fixed costs
stated below instead of counted ones.
"""
import collections
import gzip
import math
import os
import re
import subprocess
import sys

DICTIONARY = "/usr/share/hunspell/ru_RU.dic"
MAN_ROOT = "/usr/share/man/ru"
# The pages of character set tables list every character of a code page
# (koi8-r(7) its box drawing, cp1251(7) its Serbian letters): tables, not text.
CHARSET_TABLE_PAGE = re.compile(r"^(iso_8859-\d+|cp125\d|koi8-.|armscii-8|ascii)\.7\.gz$")

LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюяё"
CLASSES = ["Space", "AsciiMark", "Typographic", "Latin", "OtherCyrillic", "Box", "OtherSymbol", "Control"]
SYMBOLS = [f"'{c}'" for c in LETTERS] + CLASSES
SPACE, ASCII_MARK, TYPOGRAPHIC, LATIN, OTHER_CYRILLIC, BOX, OTHER_SYMBOL, CONTROL = range(33, 41)
COUNT = 41
TYPOGRAPHIC_MARKS = "«»—–…“”„‚‘’№•·°‹›"

# Pseudographics, in bits: a frame line runs on in one character (═════),
# turns at a corner into another, meets spaces and line ends at its sides,
# and stands beside a letter only now and then.  Text of another encoding
# read as CP866 shows box drawing too, but a new character at every step.
BOX_AFTER_SAME_BOX = 1.0
BOX_AFTER_OTHER_BOX = 9.0
BOX_BESIDE_SPACE = 6.0
BOX_BESIDE_MARK = 8.0
BOX_BESIDE_LETTER = 11.0
# Smoothing: a step never seen takes its share of this many pseudo-counts,
# spread by how often its second symbol occurs at all.
SMOOTHING = 4.0
# A symbol never seen in either source (other Cyrillic letters, symbols,
# controls) occurs at least this often among characters.
UNSEEN_FREQUENCY = {OTHER_CYRILLIC: 2e-5, OTHER_SYMBOL: 2e-5, CONTROL: 1e-7, BOX: 1e-6}


def symbol(ch):
    o = ord(ch)
    lower = ch.lower()
    if len(lower) == 1 and lower in LETTERS and 0x400 <= o < 0x460:
        return LETTERS.index(lower)
    if ch in " \t\n\r\f\v\u00a0":
        return SPACE
    if o < 0x20 or 0x7F <= o < 0xA0:
        return CONTROL
    if o < 0x80 and "a" <= lower <= "z":
        return LATIN
    if o < 0x80:
        return ASCII_MARK
    if ch in TYPOGRAPHIC_MARKS:
        return TYPOGRAPHIC
    if 0x400 <= o < 0x530:
        return OTHER_CYRILLIC
    if 0x2500 <= o <= 0x25A0:
        return BOX
    return OTHER_SYMBOL


# Letter case of a character for the case table: 0 lower-case Russian
# letter, 1 upper-case, 2 anything else.
def case(ch):
    if symbol(ch) >= 33:
        return 2
    return 0 if ch == ch.lower() else 1


ROFF_NAMED = {"em": "—", "en": "–", "lq": "“", "rq": "”", "Fo": "«", "Fc": "»", "aq": "'", "dq": '"',
              "bu": "•", "co": "©", "oq": "‘", "cq": "’", "ha": "^", "ti": "~", "mu": "×", "hy": "-",
              "ga": "`", "aa": "´", "Aq": "'"}
ROFF_ESCAPE = re.compile(r"\\(?:\((..)|\[([^\]]*)\]|\*\((..)|\*\[[^\]]*\]|\*.|f\(..|f\[[^\]]*\]|f.|s[-+]?\d+"
                         r"|[nk]\(..|[nk].|(-)|(e)|(\\)|(.))")


def roff_escape(match):
    named = match.group(1) or match.group(2) or match.group(3)
    if named is not None:
        return ROFF_NAMED.get(named, "")
    if match.group(4):
        return "-"
    if match.group(5) or match.group(6):
        return "\\"
    rest = match.group(7)
    return " " if rest in (" ", "~") else ""


# The text a reader of the page sees: requests dropped, except the words
# they carry (headings, bold lines), escapes replaced by their characters.
def man_text(source):
    lines = []
    for line in source.splitlines():
        if line.startswith((".\\\"", "'\\\"", '.\\"')):
            continue
        if line.startswith((".", "'")):
            parts = line.split(None, 1)
            if len(parts) < 2:
                continue
            line = parts[1].replace('"', "")
        lines.append(ROFF_ESCAPE.sub(roff_escape, line))
    return "\n".join(lines)


def package_version(name):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def count(text, pairs, cases, unigrams):
    prev_symbol, prev_case = SPACE, 2
    for ch in text:
        s = symbol(ch)
        pairs[prev_symbol * COUNT + s] += 1
        unigrams[s] += 1
        if s < 33:
            cases[prev_case * 2 + case(ch)] += 1
        prev_symbol, prev_case = s, case(ch)


def main(output):
    pairs = collections.Counter()
    cases = collections.Counter()
    unigrams = collections.Counter()

    with open(DICTIONARY, encoding="utf-8") as f:
        words = [line.split("/", 1)[0].strip() for line in f.read().splitlines()[1:]]
    count(" " + " ".join(w for w in words if w) + " ", pairs, cases, unigrams)

    pages = []
    for top, _, names in os.walk(MAN_ROOT):
        pages += [os.path.join(top, n) for n in names if n.endswith(".gz") and not CHARSET_TABLE_PAGE.match(n)]
    for path in sorted(pages):
        with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
            count(man_text(f.read()) + "\n", pairs, cases, unigrams)

    total = sum(unigrams.values())
    frequency = [max(unigrams[s] / total, UNSEEN_FREQUENCY.get(s, 0.0), 1e-7) for s in range(COUNT)]
    norm = sum(frequency)
    frequency = [f / norm for f in frequency]

    def bits_to_cost(bits):
        return min(255, max(0, round(4 * bits)))

    cost = [[0] * COUNT for _ in range(COUNT)]
    for a in range(COUNT):
        row = sum(pairs[a * COUNT + b] for b in range(COUNT))
        for b in range(COUNT):
            p = (pairs[a * COUNT + b] + SMOOTHING * frequency[b]) / (row + SMOOTHING)
            cost[a][b] = bits_to_cost(-math.log2(p))

    for other in range(COUNT):
        if other == BOX:
            continue
        bits = (BOX_BESIDE_LETTER if other < 33 else BOX_BESIDE_SPACE if other == SPACE
                else BOX_BESIDE_MARK)
        cost[BOX][other] = bits_to_cost(bits)
        cost[other][BOX] = bits_to_cost(bits)
    cost[BOX][BOX] = bits_to_cost(BOX_AFTER_OTHER_BOX)

    case_cost = []
    for prev in range(3):
        row = cases[prev * 2] + cases[prev * 2 + 1]
        case_cost.append([bits_to_cost(-math.log2((cases[prev * 2 + c] + 0.5) / (row + 1.0))) for c in range(2)])

    out = [
        "// Generated by tools/gen_russian_model.py; do not edit by hand.",
        f"// Counted in hunspell-ru {package_version('hunspell-ru')} (ru_RU.dic) and "
        f"manpages-ru {package_version('manpages-ru')} ({len(pages)} pages).",
        "",
        '#include "russian_model_data.h"',
        "",
        "namespace talver::russian_model {",
        "",
        "// kPairCost[a][b]: the cost of symbol b right after symbol a, in quarter bits.",
        f"const std::uint8_t kPairCost[kSymbolCount][kSymbolCount] = {{",
    ]
    for a in range(COUNT):
        out.append("    {" + ", ".join(f"{c:3d}" for c in cost[a]) + f"}},  // after {SYMBOLS[a]}")
    out.append("};")
    out.append("")
    out.append("// kCaseCost[p][c]: the cost of a Russian letter's case c (0 lower, 1 upper)")
    out.append("// after a character of case p (0 lower-case letter, 1 upper-case, 2 other).")
    out.append("const std::uint8_t kCaseCost[3][2] = {")
    for prev in range(3):
        out.append("    {" + ", ".join(f"{c:3d}" for c in case_cost[prev]) + "},")
    out.append("};")
    out.append("")
    out.append("// The cost of a box drawing character right after the same one.")
    out.append(f"const std::uint8_t kBoxRunCost = {bits_to_cost(BOX_AFTER_SAME_BOX)};")
    out.append("")
    out.append("}  // namespace talver::russian_model")
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--symbols":
        with open(sys.argv[2], "wb") as f:
            f.write(bytes(symbol(chr(c)) if not 0xD800 <= c < 0xE000 else OTHER_SYMBOL for c in range(0x10000)))
    elif len(sys.argv) == 2:
        main(sys.argv[1])
    else:
        sys.exit("usage: gen_russian_model.py OUTPUT.cpp | --symbols OUTPUT")
