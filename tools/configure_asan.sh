#!/usr/bin/env bash
# Configures build-asan, which tools/sanitize.sh and tools/fuzz.sh share:
# clang with AddressSanitizer and UBSan, the tests and the libFuzzer
# targets, so that the libraries are compiled once for both.  -O1 with line
# tables only: stack traces keep their lines, and the build takes a third
# less time than at -O2 -g.  Warnings are errors in the GCC builds
# (tools/test.sh under CI); clang's own further ones are shown here, not
# fatal.  Debian's own Python (the test profile installs it), which any user
# can run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DTALVER_BUILD_TESTS=ON -DTALVER_BUILD_FUZZ=ON -DTALVER_WERROR=OFF \
    -DTALVER_SANITIZE=address,undefined -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
