#!/usr/bin/env python3
"""Checks the library search paths (DT_RUNPATH, DT_RPATH) of the programs a
build makes and of the ones it installs.

An empty entry in such a path is the current folder: a program run from the
build tree would load, say, a libgcc_s.so.1 from wherever it is started.
Relative entries other than $ORIGIN are the same fault.  The installed
programs carry no search path at all: no library of this project is
installed, and Qt is the system's.

Usage: check_runpath.py CMAKE BUILD_DIR  (installs BUILD_DIR into a
temporary folder with CMAKE); prints each offence and exits 1 if any.
"""
import os
import re
import stat
import subprocess
import sys
import tempfile

PATH_ENTRY = re.compile(r"\((RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[(.*)\]")


def programs(folder):
    for top, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if d not in ("CMakeFiles", "Testing")]
        for name in sorted(names):
            path = os.path.join(top, name)
            # Regular files only: the tests' homes hold sockets and FIFOs.
            # A file of a test running meanwhile may be gone by now.
            try:
                if not stat.S_ISREG(os.lstat(path).st_mode) or not os.access(path, os.X_OK):
                    continue
                with open(path, "rb") as f:
                    head = f.read(4)
            except FileNotFoundError:
                continue
            if head == b"\x7fELF":
                yield path


def search_paths(path):
    shown = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    return PATH_ENTRY.findall(shown)


def offences(folder, installed):
    found = []
    count = 0
    for path in programs(folder):
        count += 1
        for kind, value in search_paths(path):
            if installed:
                found.append(f"{path}: installed with {kind} [{value}]")
                continue
            for entry in value.split(":"):
                if entry == "" or not (entry.startswith("/") or entry.startswith("$ORIGIN")):
                    found.append(f"{path}: {kind} [{value}] holds the entry '{entry}', the current folder")
                    break
    if count == 0:
        found.append(f"{folder}: no program found")
    return found


def main(cmake, build):
    found = offences(build, installed=False)
    with tempfile.TemporaryDirectory() as temp:
        # Each folder's install script on its own: `cmake --install` would
        # also write its manifest into the build folder, which whoever runs
        # the suite may not write.
        prefix = os.path.join(temp, "prefix")
        scripts = sorted(os.path.join(top, "cmake_install.cmake") for top, _, names in os.walk(build)
                         if "cmake_install.cmake" in names and top != build)
        driver = os.path.join(temp, "install.cmake")
        with open(driver, "w", encoding="utf-8") as f:
            f.write("set(CMAKE_INSTALL_LOCAL_ONLY ON)\n")
            f.writelines(f'include("{script}")\n' for script in scripts)
        subprocess.run([cmake, f"-DCMAKE_INSTALL_PREFIX={prefix}", "-P", driver], check=True,
                       stdout=subprocess.DEVNULL)
        found += offences(prefix, installed=True)
    for offence in found:
        print(offence)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
