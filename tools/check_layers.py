#!/usr/bin/env python3
"""Checks that every #include "..." respects the layers of src/.

encoding <- files <- dialogs <- window, and files <- cli; app (the program's
main) on top of all: a library includes its own headers and those of the
layers below it, as "<layer>/<name>.h".  A header that its
own library includes by its bare name is private to that library; nothing
outside includes it by path.  Everything else in the tree (tests, benchmarks,
fuzz targets, tools) includes public headers by path, and bare names only
from its own folder, or, in a folder whose CMakeLists.txt links
talver_encoding_internals, the private headers of src/encoding.  A header
CMake makes from src/NAME.h.in (the version) is included by its bare name
from any layer.

Inside src/files each folder is one concept and includes only those before it
in FILES_ORDER, so the library's own layers hold as well as those of src/.

Usage: check_layers.py [ROOT]; prints each offence and exits 1 if any.
"""
import os
import re
import sys

# Each layer, and what it may include.
BELOW = {
    "encoding": {"encoding"},
    "files": {"encoding", "files"},
    "dialogs": {"encoding", "files", "dialogs"},
    "window": {"encoding", "files", "dialogs", "window"},
    "cli": {"encoding", "files", "cli"},
    "app": {"encoding", "files", "dialogs", "window", "cli", "app"},
}
LAYERS = list(BELOW)
# The folders of src/files, each on (some of) the ones before it.
FILES_ORDER = ["failure", "paths", "search", "state", "rewrite", "text", "journal", "detect", "names", "batch"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(folder):
    for top, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(top, name)


def includes(path):
    with open(path, encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def links_internals(folder):
    cmake = os.path.join(folder, "CMakeLists.txt")
    if not os.path.exists(cmake):
        return False
    with open(cmake, encoding="utf-8") as f:
        return "talver_encoding_internals" in f.read()


def files_offences(src):
    folder = os.path.join(src, "files")
    offences = []
    for path in sources(folder):
        rel = os.path.relpath(path, folder).split(os.sep)
        if len(rel) != 2 or rel[0] not in FILES_ORDER:
            offences.append(f"{path}: not in one of the folders of src/files ({', '.join(FILES_ORDER)})")
            continue
        rank = FILES_ORDER.index(rel[0])
        for inc in includes(path):
            parts = inc.split("/")
            if parts[0] != "files":
                continue
            if len(parts) != 3 or parts[1] not in FILES_ORDER:
                offences.append(f"{path}: \"{inc}\" names no folder of src/files")
            elif FILES_ORDER.index(parts[1]) > rank:
                offences.append(f"{path}: \"{inc}\" is after {rel[0]} in the order of src/files")
    return offences


def main(root):
    src = os.path.join(root, "src")
    private = {}
    for layer in LAYERS:
        folder = os.path.join(src, layer)
        private[layer] = {inc for path in sources(folder) for inc in includes(path)
                          if "/" not in inc and os.path.exists(os.path.join(folder, inc))}

    # Headers CMake makes from src/NAME.in, for every layer.
    generated = {name[:-3] for name in os.listdir(src) if name.endswith(".h.in")}

    offences = files_offences(src)
    for layer in LAYERS:
        folder = os.path.join(src, layer)
        for path in sources(folder):
            for inc in includes(path):
                if "/" not in inc:
                    if not os.path.exists(os.path.join(folder, inc)) and inc not in generated:
                        offences.append(f"{path}: \"{inc}\" is not a header of this folder")
                    continue
                target = inc.split("/", 1)[0]
                if target not in BELOW[layer]:
                    offences.append(f"{path}: \"{inc}\" is above this layer ({layer})")
                elif target == layer and os.path.basename(inc) in private[layer]:
                    offences.append(f"{path}: \"{inc}\" is private; include it by its bare name")

    for outside in ("tests", "bench", "fuzz", "tools"):
        for path in sources(os.path.join(root, outside)):
            folder = os.path.dirname(path)
            for inc in includes(path):
                if "/" not in inc:
                    if inc.endswith(".moc") or os.path.exists(os.path.join(folder, inc)):
                        continue  # Qt's moc output, made in the build folder
                    if inc in private["encoding"] and links_internals(folder):
                        continue
                    offences.append(f"{path}: \"{inc}\" is neither beside it nor a header its folder may use")
                    continue
                layer, _, name = inc.partition("/")
                if layer in LAYERS and name in private[layer]:
                    offences.append(f"{path}: \"{inc}\" is private to src/{layer}")
                elif layer in LAYERS and not os.path.exists(os.path.join(src, inc)):
                    offences.append(f"{path}: \"{inc}\" does not exist")

    for offence in offences:
        print(offence)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
