#!/usr/bin/env python3
"""Checks that every text the command line writes through Tr() has its
English in src/cli/english_texts.inc, with the same %1 %2 ..., and that the
table holds no text the sources no longer write.

Usage: check_english.py SOURCE_ROOT [--missing]  (--missing prints the
texts without English as table rows to fill in)."""
import pathlib
import re
import sys

LITERAL = r'"(?:[^"\\]|\\.)*"'
LITERALS = rf'(?:{LITERAL}\s*)+'


def unquote(literals):
    """The bytes of concatenated C string literals, as text."""
    text = ""
    for literal in re.findall(LITERAL, literals):
        body = literal[1:-1]
        text += re.sub(r'\\(x[0-9A-Fa-f]{2}|.)', lambda m: {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}.get(
            m.group(1), m.group(0)), body)
    return text


def written(root):
    """Every text the sources hand Tr(), by where."""
    texts = {}
    files = sorted((root / "src" / "cli").glob("*.cpp")) + [root / "src" / "app" / "main.cpp"]
    for path in files:
        source = path.read_text(encoding="utf-8")
        arrays = {m.group(1): unquote(m.group(2))
                  for m in re.finditer(rf'const char (k\w+)\[\]\s*=\s*({LITERALS});', source)}
        for m in re.finditer(rf'\bTr\(\s*({LITERALS}|k\w+)\s*\)', source):
            argument = m.group(1)
            text = arrays.get(argument) if argument.startswith("k") else unquote(argument)
            if text is None:
                sys.exit(f"{path}: Tr({argument}) names no text of the file")
            texts.setdefault(text, path.name)
    return texts


def table(root):
    rows = {}
    source = (root / "src" / "cli" / "english_texts.inc").read_text(encoding="utf-8")
    for m in re.finditer(rf'\{{\s*({LITERALS}),\s*({LITERALS})\}},', source):
        rows[unquote(m.group(1))] = unquote(m.group(2))
    return rows


def main():
    root = pathlib.Path(sys.argv[1])
    texts, rows = written(root), table(root)
    if "--missing" in sys.argv:
        for text in texts:
            if text not in rows:
                print("{" + '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", '\\n"\n "') + '", "",},')
        return
    failures = []
    for text, where in texts.items():
        if text not in rows:
            failures.append(f"{where}: no English for {text!r}")
        elif sorted(re.findall(r"%\d", text)) != sorted(re.findall(r"%\d", rows[text])):
            failures.append(f"{where}: the English of {text!r} has other places: {rows[text]!r}")
    for text in rows:
        if text not in texts:
            failures.append(f"english_texts.inc: {text!r} is written nowhere")
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
